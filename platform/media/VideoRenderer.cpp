/*
 * Implements the video renderer filter and its single input pin. The pin accepts only uncompressed
 * RGB video up to 8192 pixels each way. It passes each sample its base class accepts to Render,
 * which converts the picture to top-down rows of three bytes a pixel, keeps the raw bytes for
 * GetCurrentImage and hands the frame to the presenter. The IVideoWindow calls store owner,
 * visibility and placement under m_windowLock and then call PlaceWindow. Presenter calls are made
 * after the lock is released, working from snapshots taken under it.
 */
#include "media/VideoRenderer.h"

#include <cstdlib>
#include <cstring>

namespace {
// Bytes of one row of a DIB: rows are padded to whole 32-bit words.
size_t DibStride(LONG nWidth, WORD nBits) { return ((size_t(nWidth) * nBits + 31) / 32) * 4; }

// Each subtype is accepted only with its own bit count, and RGB565 and RGB555 both need 16 bits,
// so a 24-bit header labelled RGB565 is refused.
bool IsRgbSubtype(const GUID& subtype, WORD nBits)
{
    return (subtype == MEDIASUBTYPE_RGB8 && nBits == 8) || (subtype == MEDIASUBTYPE_RGB565 && nBits == 16) ||
           (subtype == MEDIASUBTYPE_RGB555 && nBits == 16) || (subtype == MEDIASUBTYPE_RGB24 && nBits == 24) ||
           (subtype == MEDIASUBTYPE_RGB32 && nBits == 32);
}

// Widens a 5-bit channel to 8 bits by repeating its top bits in the low ones: 0 stays 0, 31 gives
// 248 | 7 = 255, and 16 gives 128 | 4 = 132.
BYTE Expand5(unsigned n) { return BYTE((n << 3) | (n >> 2)); }
// The same for a 6-bit channel: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
BYTE Expand6(unsigned n) { return BYTE((n << 2) | (n >> 4)); }
}

// The pin keeps a plain pointer to the filter that contains it and uses it in Receive to hand each
// sample on.
CRendererInputPin::CRendererInputPin(CVideoRenderer* pRenderer) : CBaseInputPin(pRenderer, L"In"), m_pRenderer(pRenderer) {}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pType)
{
    if (pType == nullptr) return E_POINTER;
    const VIDEOINFOHEADER* pInfo = pType->VideoInfo();
    // The format block must be a VIDEOINFOHEADER, so a video type without one is refused, as is
    // any other major type.
    if (!IsEqualGUID(*pType->Type(), MEDIATYPE_Video) || pInfo == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& header = pInfo->bmiHeader;
    if (!IsRgbSubtype(*pType->Subtype(), header.biBitCount)) return VFW_E_TYPE_NOT_ACCEPTED;
    // Width must be 1 to 8192. Height may be negative for a top-down picture, so it is checked
    // from -8192 to 8192 with zero excluded.
    if (header.biWidth < 1 || header.biHeight == 0 || header.biWidth > 8192 || header.biHeight > 8192 ||
        header.biHeight < -8192)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CRendererInputPin::Receive(IMediaSample* pSample)
{
    // The base class screens the sample first. Any result but S_OK, including a success code such
    // as S_FALSE, is passed back and the sample is not drawn.
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    return m_pRenderer->Render(pSample);
}

CVideoRenderer::CVideoRenderer() : CBaseFilter(L"Video Renderer", CLSID_VideoRenderer), m_input(this) {}

CVideoRenderer::~CVideoRenderer()
{
    // Asks the presenter to hide the picture of the current owner, if an owner was ever given.
    if (m_hOwner) FramePresenter().Hide(m_hOwner);
}

HRESULT CVideoRenderer::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    // The two window interfaces are answered here with a cast to each base, so the caller gets the
    // matching vtable. Every other IID, IUnknown included, goes to the filter base.
    if (riid == IID_IVideoWindow) {
        *ppv = static_cast<IVideoWindow*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IBasicVideo) {
        *ppv = static_cast<IBasicVideo*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseFilter::QueryInterface(riid, ppv);
}

HRESULT CVideoRenderer::Stop() { return CBaseFilter::Stop(); }

HRESULT CVideoRenderer::Render(IMediaSample* pSample)
{
    const CMediaType& type = m_input.CurrentMediaType();
    const VIDEOINFOHEADER* pInfo = type.VideoInfo();
    // Without a connected type there is no geometry to read the sample with.
    if (pInfo == nullptr) return VFW_E_NOT_CONNECTED;
    const BITMAPINFOHEADER& header = pInfo->bmiHeader;
    const LONG nWidth = header.biWidth;
    // Rows are counted from the absolute height; the sign only chooses the row order below.
    const LONG nHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Source rows are padded to 32 bits: 5 pixels of 24 bits take 15 bytes but are stored in 16.
    const size_t cbStride = DibStride(nWidth, header.biBitCount);
    const size_t cbImage = cbStride * size_t(nHeight);
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // A sample that claims less than a whole picture is not shown.
    if (pData == nullptr || pSample->GetActualDataLength() < LONG(cbImage) || pSample->GetSize() < LONG(cbImage))
        return S_OK;

    PresentedFrame frame;
    frame.nWidth = int(nWidth);
    frame.nHeight = int(nHeight);
    // The output is tightly packed, three bytes a pixel, top row first, whatever the input depth;
    // a 4 x 4 picture takes 48 bytes.
    frame.pixels.resize(size_t(nWidth) * size_t(nHeight) * 3);
    const GUID& subtype = *type.Subtype();
    for (LONG y = 0; y < nHeight; ++y) {
        // A positive height is a bottom-up picture: its first row is the bottom one.
        const LONG nSourceRow = header.biHeight > 0 ? nHeight - 1 - y : y;
        // For a 2-row bottom-up picture, output row 0 reads source row 1.
        const BYTE* pRow = pData + size_t(nSourceRow) * cbStride;
        BYTE* pOut = frame.pixels.data() + size_t(y) * size_t(nWidth) * 3;
        for (LONG x = 0; x < nWidth; ++x, pOut += 3) {
            if (subtype == MEDIASUBTYPE_RGB8) {
                // An 8-bit pixel is used as a grey level for all three bytes; no palette is read.
                pOut[0] = pOut[1] = pOut[2] = pRow[x];
            } else if (subtype == MEDIASUBTYPE_RGB565) {
                // Pixels are little-endian 16-bit words. The lowest five bits go to the first
                // output byte, the same byte a 24-bit source supplies first, so the output keeps
                // the DIB byte order.
                const unsigned w = unsigned(pRow[2 * x]) | unsigned(pRow[2 * x + 1]) << 8;
                pOut[0] = Expand5(w & 31);
                pOut[1] = Expand6((w >> 5) & 63);
                pOut[2] = Expand5((w >> 11) & 31);
            } else if (subtype == MEDIASUBTYPE_RGB555) {
                // 5-5-5 uses bits 0 to 14; the top bit is ignored.
                const unsigned w = unsigned(pRow[2 * x]) | unsigned(pRow[2 * x + 1]) << 8;
                pOut[0] = Expand5(w & 31);
                pOut[1] = Expand5((w >> 5) & 31);
                pOut[2] = Expand5((w >> 10) & 31);
            } else {
                // 24- and 32-bit pixels copy their first three bytes unchanged, so the fourth byte
                // of a 32-bit pixel is dropped.
                const size_t nBytes = header.biBitCount / 8;
                std::memcpy(pOut, pRow + size_t(x) * nBytes, 3);
            }
        }
    }
    {
        std::lock_guard lock(m_windowLock);
        // The raw sample bytes are kept before the owner check, so GetCurrentImage works even when
        // no window was ever given.
        m_lastImage.assign(pData, pData + cbImage);
        if (m_hOwner == nullptr) return S_OK;  // no window to show it in
        frame.hOwner = m_hOwner;
        frame.bVisible = m_bVisible;
        // Until SetWindowPosition is called, the frame is placed at the origin at the video's own
        // size.
        frame.rcPlace = m_bPlaced ? m_rcPlace : RECT{0, 0, nWidth, nHeight};
    }
    // The presenter works on the local frame copy after the lock is released, so it runs without
    // m_windowLock held.
    FramePresenter().Present(frame);
    return S_OK;
}

HRESULT CVideoRenderer::put_Owner(OAHWND hOwner)
{
    HWND hOld;
    {
        std::lock_guard lock(m_windowLock);
        // The old owner is read and the new one stored in one locked step, so Render sees either
        // the old owner or the new one.
        hOld = m_hOwner;
        m_hOwner = reinterpret_cast<HWND>(hOwner);
    }
    // Only a real change of owner hides the old picture; giving the same handle again keeps it.
    // With a null new owner, PlaceWindow does nothing.
    if (hOld && hOld != reinterpret_cast<HWND>(hOwner)) FramePresenter().Hide(hOld);
    PlaceWindow();
    return S_OK;
}

HRESULT CVideoRenderer::get_Owner(OAHWND* phOwner)
{
    if (phOwner == nullptr) return E_POINTER;
    std::lock_guard lock(m_windowLock);
    *phOwner = reinterpret_cast<OAHWND>(m_hOwner);
    return S_OK;
}

HRESULT CVideoRenderer::put_WindowStyle(LONG nStyle)
{
    std::lock_guard lock(m_windowLock);
    m_nStyle = nStyle;
    return S_OK;
}

HRESULT CVideoRenderer::get_WindowStyle(LONG* pnStyle)
{
    if (pnStyle == nullptr) return E_POINTER;
    std::lock_guard lock(m_windowLock);
    *pnStyle = m_nStyle;
    return S_OK;
}

HRESULT CVideoRenderer::put_Visible(LONG bVisible)
{
    HWND hOwner;
    {
        std::lock_guard lock(m_windowLock);
        // Any value other than OAFALSE counts as visible.
        m_bVisible = bVisible != OAFALSE;
        hOwner = m_hOwner;
    }
    // Hiding goes straight to the presenter. Showing goes through PlaceWindow, which passes the
    // stored placement and visibility and does nothing without an owner.
    if (bVisible == OAFALSE && hOwner) FramePresenter().Hide(hOwner);
    else PlaceWindow();
    return S_OK;
}

HRESULT CVideoRenderer::get_Visible(LONG* pbVisible)
{
    if (pbVisible == nullptr) return E_POINTER;
    std::lock_guard lock(m_windowLock);
    *pbVisible = m_bVisible ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight)
{
    // Zero sizes are allowed. The rectangle is stored as corners, so (10, 20, 100, 80) becomes
    // left 10, top 20, right 110, bottom 100.
    if (nWidth < 0 || nHeight < 0) return E_INVALIDARG;
    {
        std::lock_guard lock(m_windowLock);
        m_rcPlace = RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
        // Nothing here clears m_bPlaced again, so the explicit placement is kept from now on.
        m_bPlaced = true;
    }
    PlaceWindow();
    return S_OK;
}

HRESULT CVideoRenderer::GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight)
{
    if (!pnLeft || !pnTop || !pnWidth || !pnHeight) return E_POINTER;
    // Reports the stored rectangle, which stays all zero until SetWindowPosition has been called.
    std::lock_guard lock(m_windowLock);
    *pnLeft = m_rcPlace.left;
    *pnTop = m_rcPlace.top;
    *pnWidth = m_rcPlace.right - m_rcPlace.left;
    *pnHeight = m_rcPlace.bottom - m_rcPlace.top;
    return S_OK;
}

HRESULT CVideoRenderer::put_MessageDrain(OAHWND) { return S_OK; }

void CVideoRenderer::PlaceWindow()
{
    HWND hOwner;
    RECT rcPlace;
    bool bVisible;
    {
        std::lock_guard lock(m_windowLock);
        // Without an owner there is no window to place, so nothing is sent.
        if (m_hOwner == nullptr) return;
        hOwner = m_hOwner;
        bVisible = m_bVisible;
        rcPlace = m_rcPlace;
        if (!m_bPlaced) {
            // Until it is placed the window has the video's own size.
            const VIDEOINFOHEADER* pInfo = m_input.CurrentMediaType().VideoInfo();
            // A top-down type has a negative height, so its absolute value is used; with no
            // connected type the rectangle is empty.
            const LONG nHeight = pInfo ? std::abs(pInfo->bmiHeader.biHeight) : 0;
            rcPlace = RECT{0, 0, pInfo ? pInfo->bmiHeader.biWidth : 0, nHeight};
        }
    }
    // The presenter gets a snapshot, so its work runs without m_windowLock held.
    FramePresenter().Place(hOwner, rcPlace, bVisible);
}

HRESULT CVideoRenderer::get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame)
{
    if (pAvgTimePerFrame == nullptr) return E_POINTER;
    const VIDEOINFOHEADER* pInfo = m_input.CurrentMediaType().VideoInfo();
    if (pInfo == nullptr) return VFW_E_NOT_CONNECTED;
    *pAvgTimePerFrame = double(pInfo->AvgTimePerFrame) / 1e7;
    return S_OK;
}

HRESULT CVideoRenderer::GetVideoSize(LONG* pnWidth, LONG* pnHeight)
{
    if (pnWidth == nullptr || pnHeight == nullptr) return E_POINTER;
    const VIDEOINFOHEADER* pInfo = m_input.CurrentMediaType().VideoInfo();
    if (pInfo == nullptr) return VFW_E_NOT_CONNECTED;
    *pnWidth = pInfo->bmiHeader.biWidth;
    *pnHeight = pInfo->bmiHeader.biHeight < 0 ? -pInfo->bmiHeader.biHeight : pInfo->bmiHeader.biHeight;
    return S_OK;
}

HRESULT CVideoRenderer::GetCurrentImage(LONG* pcbSize, LONG* pImage)
{
    if (pcbSize == nullptr) return E_POINTER;
    const VIDEOINFOHEADER* pInfo = m_input.CurrentMediaType().VideoInfo();
    if (pInfo == nullptr) return VFW_E_NOT_CONNECTED;
    // The type is read before the lock; the lock covers only the stored image.
    std::lock_guard lock(m_windowLock);
    if (m_lastImage.empty()) return E_UNEXPECTED;
    const size_t cbAll = sizeof(BITMAPINFOHEADER) + m_lastImage.size();
    // Callers ask twice. With a null image they get the size needed, which is the header plus the
    // raw image; a 4 x 4 RGB24 frame needs the header plus 48 bytes.
    if (pImage == nullptr) {
        *pcbSize = LONG(cbAll);
        return S_OK;
    }
    // A buffer smaller than that is refused and left untouched.
    if (*pcbSize < LONG(cbAll)) return E_OUTOFMEMORY;
    BYTE* pOut = reinterpret_cast<BYTE*>(pImage);
    // The header comes from the connected type. The bytes follow exactly as the last sample
    // carried them, with its stride and row order.
    std::memcpy(pOut, &pInfo->bmiHeader, sizeof(BITMAPINFOHEADER));
    std::memcpy(pOut + sizeof(BITMAPINFOHEADER), m_lastImage.data(), m_lastImage.size());
    *pcbSize = LONG(cbAll);
    return S_OK;
}
