// The capture source's line to the terminal's camera driver (opened by its
// legacy name, "CAM1:"): properties, the selected sensor's format, frames.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/WinTypes.h"

struct CameraFormat {
    int nWidth = 0;
    int nHeight = 0;
    int nBitsPerPixel = 0;
    int nSensor = 0;
};

class CCameraDevice
{
public:
    CCameraDevice() = default;
    ~CCameraDevice();
    CCameraDevice(const CCameraDevice&) = delete;
    CCameraDevice& operator=(const CCameraDevice&) = delete;

    // False (with the last error set) when no driver answers to the name.
    bool Open(const std::wstring& name);
    void Close();
    bool IsOpen() const { return m_hDriver != nullptr; }

    bool SetProperty(LONG nProperty, LONG nValue, LONG nFlags);
    bool GetProperty(LONG nProperty, LONG* pnValue, LONG* pnFlags);
    std::optional<CameraFormat> Format();
    // The frame sizes the selected sensor line offers (as formats of 8 bits),
    // the current one first; empty when the driver does not say.
    std::vector<CameraFormat> FormatsOffered();
    // Switches the selected line to the sensor of that frame size.
    bool UseFormat(int nWidth, int nHeight);
    // Takes a new frame into the buffer; the byte count taken, or nullopt
    // when the driver fails. A frame larger than the buffer is cut to it.
    // With cbExpected set, a frame of any other size (the driver switched to
    // another sensor) is not read: 0 bytes are taken.
    std::optional<size_t> TakeFrame(std::span<BYTE> buffer, size_t cbExpected = 0);

private:
    HANDLE m_hDriver = nullptr;
};
