// The video capture source: named through a property bag ("VCapName", the
// driver's legacy name such as "CAM1:"), it streams the selected sensor's
// 8-bit frames from one output pin on its own thread while the graph runs,
// about fifteen a second on the terminal's clock, and passes the camera
// control properties to the driver. A setting written from outside the
// streaming thread brings the next frame at once.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media/BaseFilter.h"
#include "media/CameraDevice.h"

// Test support: how many streaming capture sources of this process have a
// setting, written from outside their streaming thread, that no delivered
// frame shows yet. A test that moves the virtual clock on its own holds it
// while this is not 0, as a real sensor answers within a frame of real
// time, far less than any wait a program gives it.
long CaptureSettingsAwaitingFrame();

class CVideoCaptureSource;

class CCaptureOutputPin final : public CBaseOutputPin
{
public:
    explicit CCaptureOutputPin(CVideoCaptureSource* pSource);
    HRESULT CheckMediaType(const CMediaType* pType) override;
    HRESULT GetMediaType(int nPosition, CMediaType* pType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
    // The agreed frame size picks the sensor on a line that offers several.
    HRESULT CompleteConnect(IPin* pReceivePin) override;

    using CBaseOutputPin::Deliver;
    using CBaseOutputPin::GetDeliveryBuffer;

private:
    CVideoCaptureSource* m_pSource;
};

class CVideoCaptureSource final : public CBaseFilter, public IPersistPropertyBag, public IAMCameraControl
{
public:
    CVideoCaptureSource();
    virtual ~CVideoCaptureSource();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT GetClassID(CLSID* pClassId) override { return CBaseFilter::GetClassID(pClassId); }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_output : nullptr; }
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // IPersistPropertyBag
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMCameraControl: written to the driver as they come
    HRESULT GetRange(LONG nProperty, LONG* pnMin, LONG* pnMax, LONG* pnSteppingDelta, LONG* pnDefault,
                     LONG* pnCapsFlags) override;
    HRESULT Set(LONG nProperty, LONG nValue, LONG nFlags) override;
    HRESULT Get(LONG nProperty, LONG* pnValue, LONG* pnFlags) override;

    const CameraFormat& Format() const { return m_format; }
    // Every frame size the selected sensor line offers, the current one first.
    const std::vector<CameraFormat>& FormatsOffered() const { return m_formats; }
    // Streams the line's sensor of that size from now on.
    bool UseFormat(const CameraFormat& format);
    bool IsLoaded() const { return m_bLoaded; }
    // Frames delivered since the graph last ran.
    long FramesDelivered() const { return m_nDelivered.load(); }
    // Frames taken from the driver since the graph last ran, delivered or
    // not: once it has grown by two, a frame taken before any change made
    // meanwhile (another sensor selected) has been dealt with.
    long FramesTaken() const { return m_nTaken.load(); }

    // The time between frames on the terminal's clock.
    static constexpr DWORD FRAME_INTERVAL_MS = 66;

private:
    void StartStreaming();
    void StopStreaming();
    void SetAwaitingFrame(bool bAwaiting);
    void Stream();

    CCaptureOutputPin m_output;
    CCameraDevice m_device;
    CameraFormat m_format;
    std::vector<CameraFormat> m_formats;
    bool m_bLoaded = false;
    HANDLE m_hStop = nullptr;
    // Set (and counted) when a setting is written from outside the streaming thread.
    HANDLE m_hSettingWritten = nullptr;
    std::atomic<unsigned> m_nSettingsWritten{0};
    std::atomic<bool> m_bStreaming{false};
    std::atomic<bool> m_bAwaitingFrame{false};
    std::thread m_thread;
    std::atomic<long> m_nDelivered{0};
    std::atomic<long> m_nTaken{0};
};
