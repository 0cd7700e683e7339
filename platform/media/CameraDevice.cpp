/*
 * Wraps one handle to a camera driver opened by name and talks to it only through DeviceIoControl.
 * Each request is packed as little-endian 32-bit fields with CByteWriter, and each answer is read
 * back with CByteReader, limited to the bytes the driver returned. Open must succeed first: until
 * it does, every call answers false, nullopt or an empty list. TakeFrame reads a frame header,
 * then the frame in pieces, and starts over when the driver reports that the frame was replaced.
 */
#include "media/CameraDevice.h"

#include <algorithm>

#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/Files.h"
#include "core/LastError.h"
#include "devices/CameraProtocol.h"

CCameraDevice::~CCameraDevice() { Close(); }

bool CCameraDevice::Open(const std::wstring& name)
{
    // Closing first means a second Open drops the earlier handle rather than holding two.
    Close();
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    // Close has already run, so a failed Open leaves the device closed, with CreateFile's error
    // still the last error.
    if (h == INVALID_HANDLE_VALUE) return false;
    m_hDriver = h;
    return true;
}

void CCameraDevice::Close()
{
    // A null handle means closed, so Close can be called any number of times.
    if (m_hDriver) CloseHandle(m_hDriver);
    m_hDriver = nullptr;
}

bool CCameraDevice::SetProperty(LONG nProperty, LONG nValue, LONG nFlags)
{
    if (!m_hDriver) return false;
    CByteWriter in;
    // The request is 12 bytes: property, value, flags. Negative LONGs are sent as their
    // two's-complement bits.
    in.WriteU32LE(DWORD(nProperty));
    in.WriteU32LE(DWORD(nValue));
    in.WriteU32LE(DWORD(nFlags));
    std::vector<BYTE> bytes = in.Release();
    DWORD cb = 0;
    return DeviceIoControl(m_hDriver, IOCTL_CAMERA_SET_PROPERTY, bytes.data(), DWORD(bytes.size()), nullptr, 0, &cb,
                           nullptr) != FALSE;
}

bool CCameraDevice::GetProperty(LONG nProperty, LONG* pnValue, LONG* pnFlags)
{
    if (!m_hDriver) return false;
    CByteWriter in;
    in.WriteU32LE(DWORD(nProperty));
    std::vector<BYTE> bytes = in.Release();
    BYTE answer[8] = {};
    DWORD cb = 0;
    if (!DeviceIoControl(m_hDriver, IOCTL_CAMERA_GET_PROPERTY, bytes.data(), DWORD(bytes.size()), answer, sizeof answer,
                         &cb, nullptr))
        return false;
    // The reader sees only the cb bytes returned, so a reply shorter than 8 bytes leaves a read
    // empty and the call fails.
    CByteReader out(std::span<const BYTE>(answer, cb));
    auto nValue = out.ReadI32LE();
    auto nFlags = out.ReadI32LE();
    if (!nValue || !nFlags) return false;
    // Either out pointer may be null to skip that value.
    if (pnValue) *pnValue = *nValue;
    if (pnFlags) *pnFlags = *nFlags;
    return true;
}

std::optional<CameraFormat> CCameraDevice::Format()
{
    if (!m_hDriver) return std::nullopt;
    BYTE answer[16] = {};
    DWORD cb = 0;
    if (!DeviceIoControl(m_hDriver, IOCTL_CAMERA_GET_FORMAT, nullptr, 0, answer, sizeof answer, &cb, nullptr))
        return std::nullopt;
    CByteReader out(std::span<const BYTE>(answer, cb));
    auto w = out.ReadU32LE(), h = out.ReadU32LE(), bits = out.ReadU32LE(), sensor = out.ReadU32LE();
    // Reply fields are width, height, bits, sensor. For example, 640×480 at 8 bits is accepted,
    // while 0×480, 9000×480 or 16 bits gives nullopt.
    if (!w || !h || !bits || !sensor || *w == 0 || *h == 0 || *w > 8192 || *h > 8192 || *bits != 8) return std::nullopt;
    return CameraFormat{int(*w), int(*h), int(*bits), int(*sensor)};
}

std::vector<CameraFormat> CCameraDevice::FormatsOffered()
{
    std::vector<CameraFormat> formats;
    if (!m_hDriver) return formats;
    // The reply holds a 32-bit count, then at most eight width/height pairs.
    BYTE answer[4 + 8 * 8] = {};
    DWORD cb = 0;
    if (!DeviceIoControl(m_hDriver, IOCTL_CAMERA_ENUM_FORMATS, nullptr, 0, answer, sizeof answer, &cb, nullptr))
        return formats;
    // cb is clamped to the buffer so the reader never runs past it.
    CByteReader out(std::span<const BYTE>(answer, std::min<DWORD>(cb, sizeof answer)));
    auto count = out.ReadU32LE();
    for (uint32_t i = 0; count && i < *count; ++i) {
        auto w = out.ReadU32LE(), h = out.ReadU32LE();
        // A count of 10 stops after the eighth pair, because the ninth read finds no bytes.
        if (!w || !h) break;  // fewer sizes than the count claims: the ones read stand
        // A bad pair is skipped, but the pairs after it are still read.
        if (*w == 0 || *h == 0 || *w > 8192 || *h > 8192) continue;
        // The driver's list gives no bit depth or sensor, so 8 bits and sensor 0 are filled in.
        formats.push_back(CameraFormat{int(*w), int(*h), 8, 0});
    }
    return formats;
}

bool CCameraDevice::UseFormat(int nWidth, int nHeight)
{
    if (!m_hDriver) return false;
    CByteWriter in;
    in.WriteU32LE(DWORD(nWidth));
    in.WriteU32LE(DWORD(nHeight));
    std::vector<BYTE> bytes = in.Release();
    DWORD cb = 0;
    return DeviceIoControl(m_hDriver, IOCTL_CAMERA_SET_FORMAT, bytes.data(), DWORD(bytes.size()), nullptr, 0, &cb,
                           nullptr) != FALSE;
}

std::optional<size_t> CCameraDevice::TakeFrame(std::span<BYTE> buffer, size_t cbExpected)
{
    if (!m_hDriver) return std::nullopt;
    // A frame replaced by a newer one while it was read (another reader on
    // the driver) is taken again.
    for (int nAttempt = 0; nAttempt < 3; ++nAttempt) {
        BYTE header[16] = {};
        DWORD cb = 0;
        if (!DeviceIoControl(m_hDriver, IOCTL_CAMERA_CAPTURE, nullptr, 0, header, sizeof header, &cb, nullptr))
            return std::nullopt;
        // The header holds the frame number at offset 0 and the frame size at offset 12. The 8
        // bytes between are skipped.
        CByteReader in(std::span<const BYTE>(header, cb));
        auto nFrame = in.ReadU32LE();
        in.Skip(8);
        auto cbFrame = in.ReadU32LE();
        if (!nFrame || !cbFrame) return std::nullopt;
        // A size mismatch returns 0 rather than nullopt, so the caller can tell "other sensor"
        // from failure.
        if (cbExpected != 0 && *cbFrame != cbExpected) return size_t(0);
        // For example, a 5000-byte frame with a 4096-byte buffer reads only 4096 bytes.
        const size_t cbWanted = std::min<size_t>(*cbFrame, buffer.size());
        size_t cbDone = 0;
        bool bReplaced = false;
        while (cbDone < cbWanted) {
            CByteWriter request;
            // Each request names the frame and the offset, so each piece lands at buffer + cbDone.
            request.WriteU32LE(*nFrame);
            request.WriteU32LE(DWORD(cbDone));
            std::vector<BYTE> bytes = request.Release();
            const DWORD cbPiece = DWORD(std::min<size_t>(cbWanted - cbDone, CAMERA_READ_PIECE_BYTES));
            DWORD cbGot = 0;
            if (!DeviceIoControl(m_hDriver, IOCTL_CAMERA_READ_FRAME, bytes.data(), DWORD(bytes.size()),
                                 buffer.data() + cbDone, cbPiece, &cbGot, nullptr)) {
                // This error ends the piece loop, and the next attempt starts over from a fresh
                // header.
                if (GetLastError() == ERROR_INVALID_DATA) {
                    bReplaced = true;
                    break;
                }
                return std::nullopt;
            }
            // Without this check, a reply of zero bytes would repeat the same request forever.
            if (cbGot == 0) return std::nullopt;
            cbDone += cbGot;
        }
        if (!bReplaced) return cbDone;
    }
    // Reached only when three frames in a row were replaced.
    return std::nullopt;
}
