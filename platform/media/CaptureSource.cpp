#include "media/CaptureSource.h"

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/Sync.h"

CCaptureOutputPin::CCaptureOutputPin(CVideoCaptureSource* pSource) : CBaseOutputPin(pSource, L"Capture"), m_pSource(pSource) {}

HRESULT CCaptureOutputPin::GetMediaType(int nPosition, CMediaType* pType)
{
    if (pType == nullptr) return E_POINTER;
    if (nPosition < 0) return E_INVALIDARG;
    const auto& formats = m_pSource->FormatsOffered();
    if (!m_pSource->IsLoaded() || size_t(nPosition) >= formats.size()) return VFW_S_NO_MORE_ITEMS;
    const CameraFormat& format = formats[size_t(nPosition)];
    FillVideoType(pType, MEDIASUBTYPE_RGB8, format.nWidth, format.nHeight, 8);
    return S_OK;
}

HRESULT CCaptureOutputPin::CompleteConnect(IPin* pReceivePin)
{
    const VIDEOINFOHEADER* pInfo = m_mt.VideoInfo();
    if (pInfo == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    const CameraFormat& current = m_pSource->Format();
    if (pInfo->bmiHeader.biWidth != current.nWidth || pInfo->bmiHeader.biHeight != current.nHeight) {
        CameraFormat wanted = current;
        wanted.nWidth = pInfo->bmiHeader.biWidth;
        wanted.nHeight = pInfo->bmiHeader.biHeight;
        if (!m_pSource->UseFormat(wanted)) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CCaptureOutputPin::CheckMediaType(const CMediaType* pType)
{
    if (pType == nullptr) return E_POINTER;
    if (!m_pSource->IsLoaded()) return VFW_E_NOT_CONNECTED;
    const VIDEOINFOHEADER* pInfo = pType->VideoInfo();
    if (!IsEqualGUID(*pType->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pType->Subtype(), MEDIASUBTYPE_RGB8) || !pInfo)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (pInfo->bmiHeader.biBitCount != 8) return VFW_E_TYPE_NOT_ACCEPTED;
    for (const CameraFormat& format : m_pSource->FormatsOffered())
        if (pInfo->bmiHeader.biWidth == format.nWidth && pInfo->bmiHeader.biHeight == format.nHeight) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCaptureOutputPin::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    const CameraFormat& format = m_pSource->Format();
    ALLOCATOR_PROPERTIES want = *pRequest;
    want.cBuffers = std::max<LONG>(want.cBuffers, 2);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(format.nWidth * format.nHeight));
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAllocator->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < LONG(format.nWidth * format.nHeight) || actual.cBuffers < 1) return E_FAIL;
    return S_OK;
}

namespace {
// The source whose streaming thread this is, if any.
thread_local const CVideoCaptureSource* t_pStreaming = nullptr;
// Streaming sources with a setting that no delivered frame shows yet.
std::atomic<long> s_nAwaitingFrame{0};
}

long CaptureSettingsAwaitingFrame() { return s_nAwaitingFrame.load(); }

void CVideoCaptureSource::SetAwaitingFrame(bool bAwaiting)
{
    if (m_bAwaitingFrame.exchange(bAwaiting) != bAwaiting) s_nAwaitingFrame += bAwaiting ? 1 : -1;
}

CVideoCaptureSource::CVideoCaptureSource() : CBaseFilter(L"Video Capture", CLSID_VideoCapture), m_output(this)
{
    m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hSettingWritten = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

CVideoCaptureSource::~CVideoCaptureSource()
{
    StopStreaming();
    if (m_hStop) CloseHandle(m_hStop);
    if (m_hSettingWritten) CloseHandle(m_hSettingWritten);
}

HRESULT CVideoCaptureSource::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IPersistPropertyBag) {
        *ppv = static_cast<IPersistPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IAMCameraControl) {
        *ppv = static_cast<IAMCameraControl*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseFilter::QueryInterface(riid, ppv);
}

HRESULT CVideoCaptureSource::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    if (pPropBag == nullptr) return E_POINTER;
    std::lock_guard lock(m_filterLock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    HRESULT hr = pPropBag->Read(L"VCapName", &name, pErrorLog);
    if (FAILED(hr)) return hr;
    if (name.vt != VT_BSTR || name.bstrVal == nullptr) {
        VariantClear(&name);
        return E_INVALIDARG;
    }
    const std::wstring driver(name.bstrVal);
    VariantClear(&name);
    if (!m_device.Open(driver)) return HRESULT_FROM_WIN32(GetLastError());
    auto format = m_device.Format();
    if (!format) {
        m_device.Close();
        return E_FAIL;
    }
    m_format = *format;
    m_formats = m_device.FormatsOffered();
    // A driver that lists no sizes still streams its current one.
    if (m_formats.empty() || m_formats.front().nWidth != m_format.nWidth || m_formats.front().nHeight != m_format.nHeight)
        m_formats.insert(m_formats.begin(), m_format);
    m_bLoaded = true;
    return S_OK;
}

bool CVideoCaptureSource::UseFormat(const CameraFormat& format)
{
    if (!m_device.UseFormat(format.nWidth, format.nHeight)) return false;
    m_format.nWidth = format.nWidth;
    m_format.nHeight = format.nHeight;
    return true;
}

HRESULT CVideoCaptureSource::GetRange(LONG, LONG*, LONG*, LONG*, LONG*, LONG*) { return E_NOTIMPL; }

HRESULT CVideoCaptureSource::Set(LONG nProperty, LONG nValue, LONG nFlags)
{
    if (!m_device.IsOpen()) return E_FAIL;
    if (!m_device.SetProperty(nProperty, nValue, nFlags)) {
        const DWORD dwError = GetLastError();
        return dwError == ERROR_INVALID_PARAMETER ? E_INVALIDARG : HRESULT_FROM_WIN32(dwError);
    }
    // The sensor's next frame follows a setting as soon as it is written,
    // rather than a frame interval later: a caller that gives the sensor a
    // fixed time to follow (the finger calibration) then has its whole time
    // for the frame to reach it, however busy the host. A filter adjusting
    // the sensor from its own frames (on the streaming thread) keeps the
    // pace of the frames.
    if (t_pStreaming != this) {
        ++m_nSettingsWritten;
        if (m_bStreaming) {
            SetAwaitingFrame(true);
            if (!m_bStreaming) SetAwaitingFrame(false);  // the stream ended meanwhile
        }
        SetEvent(m_hSettingWritten);
    }
    return S_OK;
}

HRESULT CVideoCaptureSource::Get(LONG nProperty, LONG* pnValue, LONG* pnFlags)
{
    if (pnValue == nullptr || pnFlags == nullptr) return E_POINTER;
    if (!m_device.IsOpen()) return E_FAIL;
    if (!m_device.GetProperty(nProperty, pnValue, pnFlags)) {
        const DWORD dwError = GetLastError();
        return dwError == ERROR_INVALID_PARAMETER ? E_INVALIDARG : HRESULT_FROM_WIN32(dwError);
    }
    return S_OK;
}

HRESULT CVideoCaptureSource::Run(REFERENCE_TIME tStart)
{
    std::lock_guard lock(m_filterLock);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (SUCCEEDED(hr) && m_output.IsConnected()) StartStreaming();
    return hr;
}

HRESULT CVideoCaptureSource::Pause()
{
    // A capture source delivers nothing while paused.
    StopStreaming();
    return CBaseFilter::Pause();
}

HRESULT CVideoCaptureSource::Stop()
{
    // The thread goes before the allocator is decommitted under it.
    StopStreaming();
    return CBaseFilter::Stop();
}

void CVideoCaptureSource::StartStreaming()
{
    if (m_thread.joinable()) return;
    ResetEvent(m_hStop);
    ResetEvent(m_hSettingWritten);
    m_nDelivered = 0;
    m_nTaken = 0;
    AddRef();  // the thread holds the filter while it runs
    m_bStreaming = true;
    m_thread = std::thread([this] {
        Stream();
        m_bStreaming = false;
        SetAwaitingFrame(false);
        Release();
    });
}

void CVideoCaptureSource::StopStreaming()
{
    if (!m_thread.joinable()) return;
    SetEvent(m_hStop);
    // A callback on the streaming thread may stop its own graph: the thread
    // then ends by itself once it returns.
    if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
    else m_thread.join();
}

void CVideoCaptureSource::Stream()
{
    t_pStreaming = this;
    REFERENCE_TIME tNext = 0;
    bool bRetaken = false;
    for (;;) {
        const HANDLE waits[2] = {m_hStop, m_hSettingWritten};
        const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, FRAME_INTERVAL_MS);
        if (dwWait != WAIT_TIMEOUT && dwWait != WAIT_OBJECT_0 + 1) return;
        const unsigned nSettingsBefore = m_nSettingsWritten.load();
        CComPtr<IMediaSample> pSample;
        if (FAILED(m_output.GetDeliveryBuffer(&pSample))) return;
        BYTE* pBuffer = nullptr;
        pSample->GetPointer(&pBuffer);
        const size_t cbFormat = size_t(m_format.nWidth) * size_t(m_format.nHeight);
        auto cbFrame = m_device.TakeFrame(std::span<BYTE>(pBuffer, size_t(pSample->GetSize())), cbFormat);
        if (!cbFrame) {
            // The camera went away: the graph learns it as an aborted stream.
            NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(GetLastError()), 0);
            return;
        }
        ++m_nTaken;
        // A frame of another sensor (another graph selected it) does not fit
        // the type this pin agreed on: it is not delivered as one of ours,
        // and no frame of ours can show a setting until the sensor is back.
        if (*cbFrame != cbFormat) {
            if (m_nSettingsWritten.load() == nSettingsBefore) SetAwaitingFrame(false);
            continue;
        }
        // A frame taken while a setting was written may show the sensor from
        // before it: the next one, taken at once, is delivered instead (only
        // once in a row, so that a stream of settings still lets frames by).
        if (m_nSettingsWritten.load() != nSettingsBefore && !bRetaken) {
            bRetaken = true;
            continue;
        }
        bRetaken = false;
        pSample->SetActualDataLength(LONG(*cbFrame));
        REFERENCE_TIME tStart = tNext, tStop = tNext + REFERENCE_TIME(FRAME_INTERVAL_MS) * 10000;
        tNext = tStop;
        pSample->SetTime(&tStart, &tStop);
        pSample->SetSyncPoint(TRUE);
        if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) return;
        if (SUCCEEDED(m_output.Deliver(pSample))) ++m_nDelivered;
        // Passed on, or refused downstream: either way the settings so far
        // have had their frame.
        if (m_nSettingsWritten.load() == nSettingsBefore) SetAwaitingFrame(false);
    }
}
