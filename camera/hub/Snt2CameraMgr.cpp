/*
 * Adapts three model groups to the camera manager interface: the Snt2 family with its wet, V5 and
 * KT6K variants, the Snt221 and the RWVV. Each Init loads a pipeline library through LoadPipeline,
 * and the family's InitCameraFunctions binds the entry points it needs, using the shared face and
 * finger group helpers. OpenCamera starts capture of one kind into a window rectangle and records
 * the kind, window and flags. Capture, DecodeToBmp and CloseCamera then branch on that recorded
 * kind, so they return 0 or do nothing until an open succeeds. One kind is open at a time: a
 * different kind is refused until CloseCamera sets the kind back to 0. The Snt2 family can reverse
 * a finger image's rows after capture and remembers doing so, so that DecodeToBmp can hand the
 * pipeline the original row order.
 */
#include "Snt2CameraMgr.h"

#include <cstring>
#include <new>

#include "UtilBase.h"
#include "core/Clock.h"

namespace {
// The face group every family binds; CalFocus, GetGrayImageSize,
// YUVtoGrayImage and GetFocusImage_face2 are looked up, and required only
// where bFocusRequired says so.
bool BindFaceGroup(PipelineTable& t, HMODULE h, bool bEnvironment, bool bFocusRequired, bool bFocus2)
{
    // The && chain stops at the first missing export, so every later slot in the chain stays null
    // and bOk is false.
    bool bOk = (BIND_PIPE(t, h, GetFaceSize)) && (BIND_PIPE(t, h, StartCapture_face)) &&
               (BIND_PIPE(t, h, StopCapture_face)) && (BIND_PIPE(t, h, StartCheck_face)) &&
               (BIND_PIPE(t, h, StopCheck_face)) && (BIND_PIPE(t, h, GetDestSize_face)) && (BIND_PIPE(t, h, DecodeFace)) &&
               (BIND_PIPE(t, h, GetFacePreviewSize)) && (BIND_PIPE(t, h, GetFocusImage_face));
    // The environment bind comes first in the expression, so it runs even when an earlier bind has
    // already failed.
    if (bEnvironment) bOk = (BIND_PIPE(t, h, SetFacialEnvironment)) && bOk;
    // These optional lookups run in every case, so a family that does not require them still gets
    // them when the library exports them.
    const bool bFocus = BIND_PIPE(t, h, CalFocus);
    const bool bGrey = BIND_PIPE(t, h, GetGrayImageSize);
    t.pYUVtoGrayImage = GetProcAddress(h, "YUVtoGrayImage");
    if (bFocus2) BIND_PIPE(t, h, GetFocusImage_face2);
    // Only a family that requires focus fails on a missing focus entry. Snt221 passes true, so a
    // library without CalFocus cannot load there. Snt2 passes false and loads without it.
    if (bFocusRequired && (!bFocus || !bGrey || t.pYUVtoGrayImage == nullptr)) return false;
    return bOk;
}

// With bFull the four extra entries are needed: the callback capture start and the three sensor
// setters. Snt221 passes false, so its setter slots stay null and SetFingerSensorParam returns a
// mask of 0.
bool BindFingerGroup(PipelineTable& t, HMODULE h, bool bFull)
{
    bool bOk = (BIND_PIPE(t, h, GetFingerSize)) && (BIND_PIPE(t, h, StartCapture_finger)) &&
               (BIND_PIPE(t, h, StopCapture_finger)) && (BIND_PIPE(t, h, StartCheck_finger)) &&
               (BIND_PIPE(t, h, StopCheck_finger)) && (BIND_PIPE(t, h, GetDestSize_finger)) &&
               (BIND_PIPE(t, h, DecodeFinger)) && (BIND_PIPE(t, h, CalibrateSensor)) &&
               (BIND_PIPE(t, h, GetFingerPreviewSize));
    // A basic group that failed is not extended, and a group that was not asked to be full stops
    // here with its result.
    if (!bOk || !bFull) return bOk;
    return (BIND_PIPE(t, h, StartCapture_finger2)) && (BIND_PIPE(t, h, SetGain_finger)) &&
           (BIND_PIPE(t, h, SetExposure_finger)) && (BIND_PIPE(t, h, SetDetect_finger));
}

struct Place {
    int nLeft, nTop, nWidth, nHeight;
};
// Turns edge coordinates into an origin and a size. For left 10, top 20, right 110, bottom 80 this
// gives 10, 20, 100, 60.
Place PlaceOf(const RECT& rc) { return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}; }
}

// -- CSnt2CameraMgr and its variants -------------------------------------

int CSnt2CameraMgr::Init()
{
    RetailMsg(L"CSnt2CameraMgr:s");
    // A manager that already has a library answers 1 and loads nothing. A null failure log means a
    // failed load is not logged.
    if (m_hModule) return 1;
    return LoadPipeline(PipelineFile(), nullptr);
}

int CSnt2WetCameraMgr::Init()
{
    if (m_hModule) return 1;
    return LoadPipeline(PipelineFile(), nullptr);
}

int CSnt2V5CameraMgr::Init()
{
    RetailMsg(L"CSnt2V5CameraMgr::s");
    if (m_hModule) return 1;
    return LoadPipeline(PipelineFile(), nullptr);
}

int CKT6KCameraMgr::Init()
{
    RetailMsg(L"CKT6KCameraMgr::Init.....................start");
    if (m_hModule) return 1;
    return LoadPipeline(PipelineFile(), nullptr);
}

// Snt2 needs the set-up pair, the face group without the environment setter and without required
// focus entries, the full finger group and CalibrateSensor2. GetFocusImage_face2 is only looked
// up.
bool CSnt2CameraMgr::InitCameraFunctions()
{
    PipelineTable& t = m_table;
    HMODULE h = m_hModule;
    if (!(BIND_PIPE(t, h, InitDirectShow)) || !(BIND_PIPE(t, h, ExitDirectShow))) return false;
    if (!BindFaceGroup(t, h, false, false, true)) return false;
    return BindFingerGroup(t, h, true) && (BIND_PIPE(t, h, CalibrateSensor2));
}

// The size, width and height come from GetFingerSize only when no positive size is recorded yet,
// and a failed check leaves the method false.
bool CSnt2CameraMgr::FillFingerRecord()
{
    if (m_nFingerSize <= 0) {
        if (m_hModule == nullptr) return false;
        m_table.pGetFingerSize(&m_nFingerSize, &m_nFingerWidth, &m_nFingerHeight);
    }
    // The record may also come from a size query: its rows must fit its size.
    return m_nFingerSize > 0 && m_nFingerWidth > 0 && m_nFingerHeight > 0 &&
           int64_t(m_nFingerWidth) * m_nFingerHeight <= m_nFingerSize;
}

// Reverses the order of the rows in place through a work image. With a height of 3, row 0 receives
// source row 2, row 1 stays and row 2 receives row 0. The result is 1, or 0 with the caller's
// image untouched.
int CSnt2CameraMgr::FlipFinger(BYTE* pImage, int nSize)
{
    if (pImage == nullptr || !FillFingerRecord()) return 0;
    const size_t cbRow = size_t(m_nFingerWidth);
    const size_t cbImage = cbRow * size_t(m_nFingerHeight);
    // The caller's buffer must hold the whole image the rows are taken from.
    if (nSize < 0 || size_t(nSize) < cbImage) return 0;
    std::vector<BYTE> work;
    try {
        work.resize(cbImage);
    } catch (const std::bad_alloc&) {
        return 0;  // no work image: nothing turned
    }
    // The rows are read from the caller's image and written to the work image, so no source row is
    // overwritten before it is read.
    for (int i = 0; i < m_nFingerHeight; ++i)
        std::memcpy(work.data() + size_t(i) * cbRow, pImage + size_t(m_nFingerHeight - 1 - i) * cbRow, cbRow);
    // The whole work image goes back in one copy, only after every row has been placed.
    std::memcpy(pImage, work.data(), cbImage);
    return 1;
}

// Returns the decoded size. For an unsupported kind, or for a face on a model without a face
// camera, the zeroed record is still written and 0 comes back.
int CSnt2CameraMgr::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo)
{
    if (m_hModule == nullptr || pInfo == nullptr) return 0;
    const PipelineTable& t = m_table;
    CAM_SIZE_INFO info{};
    if (nKind == CAM_KIND_FINGER) {
        t.pGetFingerPreviewSize(&info.previewWidth, &info.previewHeight);
        t.pGetFingerSize(&info.rawSize, &info.rawWidth, &info.rawHeight);
        // The first finger query also fills the record that FillFingerRecord relies on, so a later
        // flip needs no second size call.
        if (m_nFingerSize == 0) {
            m_nFingerSize = info.rawSize;
            m_nFingerWidth = info.rawWidth;
            m_nFingerHeight = info.rawHeight;
        }
        t.pGetDestSize_finger(&info.decodedSize);
    } else if (nKind == CAM_KIND_FACE && HasFaceCamera()) {
        t.pGetFacePreviewSize(&info.previewWidth, &info.previewHeight, 0);
        t.pGetFaceSize(&info.rawSize, &info.rawWidth, &info.rawHeight, 0);
        t.pGetDestSize_face(&info.decodedSize);
    }
    *pInfo = info;
    return info.decodedSize;
}

int CKT6KCameraMgr::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo)
{
    if (nKind != CAM_KIND_FINGER) {
        RetailMsg(L"CKT6KCameraMgr::GetSizeInfo only finger supported");
        return 0;
    }
    return CSnt2CameraMgr::GetSizeInfo(nKind, pInfo);
}

int CSnt2CameraMgr::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    if (nKind == 0 || hWnd == nullptr || pRect == nullptr) return 0;
    // Opening the kind that is already open answers 1 and does not restart the pipeline.
    if (nKind == m_nOpenKind) return 1;
    // A different kind while one is open, or a manager without a library, is refused.
    if (m_nOpenKind != 0 || m_hModule == nullptr) return 0;
    const Place p = PlaceOf(*pRect);
    HRESULT hr;
    if (nKind == CAM_KIND_FINGER) {
        // FingerCallback() yields null when an MRZ callback was set last, so the finger pipeline
        // never gets a callback made for the other kind.
        hr = m_table.pStartCapture_finger2(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, FALSE, FingerCallback());
        // A failed start drops the callback, so the caller must set one again before the next
        // open.
        if (hr < 0) ClearCallback();
    } else if (nKind == CAM_KIND_FACE && HasFaceCamera()) {
        // Bit 2 of the open flags becomes the last argument, as 1 or 0.
        hr = m_table.pStartCapture_face(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, 0, (uFlags & 2) ? 1 : 0);
    } else {
        return 0;
    }
    // A negative HRESULT leaves the kind at 0 and nothing recorded. The flags are kept for
    // Capture: in the V5 variant, bit 1 chooses the focus image.
    if (hr < 0) return 0;
    m_hWnd = hWnd;
    m_nOpenKind = nKind;
    m_uOpenFlags = uFlags;
    return 1;
}

int CKT6KCameraMgr::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    if (nKind != CAM_KIND_FINGER) {
        RetailMsg(L"CKT6KCameraMgr::GetSizeInfo(): only finger supported");
        return 0;
    }
    return CSnt2CameraMgr::OpenCamera(nKind, hWnd, pRect, uFlags);
}

void CSnt2CameraMgr::CloseCamera()
{
    // The pipeline is stopped only when a library is loaded, but the recorded state and the
    // callback are reset in either case.
    if (m_hModule) {
        if (m_nOpenKind == CAM_KIND_FINGER) m_table.pStopCapture_finger(0);
        else if (m_nOpenKind == CAM_KIND_FACE) m_table.pStopCapture_face(0);
    }
    m_hWnd = nullptr;
    m_nOpenKind = 0;
    m_uOpenFlags = 0;
    ClearCallback();
}

int CSnt2CameraMgr::CaptureFace(void* pBuffer, int nSize, unsigned int)
{
    // StopCheck_face runs whatever StartCheck_face returned, and any nonzero result counts as
    // success.
    const int r = m_table.pStartCheck_face(pBuffer, nSize);
    m_table.pStopCheck_face();
    return r != 0 ? 1 : 0;
}

int CSnt2V5CameraMgr::CaptureFace(void* pBuffer, int nSize, unsigned int uImageCode)
{
    const PipelineTable& t = m_table;
    // With a nonzero image code and GetFocusImage_face2 bound, the second focus call is used. For
    // that call, 0 means success.
    if (uImageCode != 0 && t.pGetFocusImage_face2) {
        const int r = t.pGetFocusImage_face2(pBuffer, nSize, uImageCode);
        t.pStopCheck_face();
        return r == 0 ? 1 : 0;
    }
    // Bit 1 of the flags given at open chooses the focus image over the plain check.
    const int r = (m_uOpenFlags & 1) ? t.pGetFocusImage_face(pBuffer, nSize) : t.pStartCheck_face(pBuffer, nSize);
    t.pStopCheck_face();
    return r != 0 ? 1 : 0;
}

int CSnt2CameraMgr::Capture(void* pBuffer, int nSize, unsigned int uImageCode)
{
    if (m_hModule == nullptr) return 0;
    int nResult = 0;
    if (m_nOpenKind == CAM_KIND_FINGER) {
        const int r = m_table.pStartCheck_finger(pBuffer, nSize);
        m_table.pStopCheck_finger();
        nResult = r != 0 ? 1 : 0;
    } else if (m_nOpenKind == CAM_KIND_FACE) {
        nResult = CaptureFace(pBuffer, nSize, uImageCode);
    }
    // The flag is reset on every capture, so a decode after an unflipped capture goes straight to
    // the pipeline.
    m_bFlipped = false;
    // Only a successful finger capture asked for CAM_IMAGE_FLIP is flipped. When the flip fails,
    // the capture returns 0 and the flag stays false.
    if (nResult == 1 && (uImageCode & CAM_IMAGE_FLIP) && m_nOpenKind == CAM_KIND_FINGER) {
        nResult = FlipFinger(static_cast<BYTE*>(pBuffer), nSize);
        m_bFlipped = nResult == 1;
    }
    return nResult;
}

int CSnt2CameraMgr::DecodeToBmp(const void* pRaw, void* pDecoded)
{
    if (m_hModule == nullptr) return 0;
    if (m_nOpenKind == CAM_KIND_FACE) return m_table.pDecodeFace(pRaw, pDecoded);
    if (m_nOpenKind != CAM_KIND_FINGER) return 0;
    // A flipped capture is not decoded as stored: the rows are flipped back on a copy first.
    if (!m_bFlipped) return m_table.pDecodeFinger(pRaw, pDecoded);
    // The pipeline decodes its own row order: the flip is undone on a copy.
    if (pRaw == nullptr || !FillFingerRecord()) return 0;
    std::vector<BYTE> copy;
    try {
        // Exactly m_nFingerSize bytes are copied from pRaw, the size that FillFingerRecord has
        // just confirmed.
        copy.assign(static_cast<const BYTE*>(pRaw), static_cast<const BYTE*>(pRaw) + m_nFingerSize);
    } catch (const std::bad_alloc&) {
        return 0;  // no copy to turn back: nothing decoded
    }
    // Reversing the rows a second time restores the pipeline's own order, because the reversal
    // undoes itself.
    if (!FlipFinger(copy.data(), int(copy.size()))) return 0;
    return m_table.pDecodeFinger(copy.data(), pDecoded);
}

int CSnt2CameraMgr::CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    if (m_hModule == nullptr) return 0;
    RetailMsg(L"CSnt2CameraMgr::CalibrateFingerCamera...................");
    // A pipeline result of 1 is reported as 0, and any other value passes through. The finger
    // capture is stopped 100 ms after the calibration in either case.
    const int r = m_table.pCalibrateSensor(hWnd, nLeft, nTop, nWidth, nHeight);
    Sleep(100);
    m_table.pStopCapture_finger(0);
    return r == 1 ? 0 : r;
}

int CSnt2CameraMgr::CalibrateWithRecord(const WCHAR* pszLog, HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                                        CAM_CALIB_PARAM* pParam)
{
    if (m_hModule == nullptr) return 0;
    RetailMsg(L"%s", pszLog);
    CAM_CALIB_PARAM own{};
    // When the caller gives no record, a zeroed local one is passed, so the pipeline always
    // receives a record. Its result is returned as is, without the 1-to-0 mapping.
    const int r = m_table.pCalibrateSensor2(hWnd, nLeft, nTop, nWidth, nHeight, pParam ? pParam : &own);
    Sleep(100);
    m_table.pStopCapture_finger(0);
    return r;
}

int CSnt2WetCameraMgr::CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    // Calibrates without a caller record, through the same path as CalibrateFingerCamera2.
    return CalibrateWithRecord(L"CSnt2WetCameraMgr::CalibrateFingerCamera...................", hWnd, nLeft, nTop,
                               nWidth, nHeight, nullptr);
}

int CSnt2WetCameraMgr::CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                                              CAM_CALIB_PARAM* pParam)
{
    // Without a record of the caller's the calibration still runs, on the
    // manager's own: 0 is "no error" and must never stand for "not done".
    return CalibrateWithRecord(L"CSnt2WetCameraMgr::CalibrateFingerCamera2...................", hWnd, nLeft, nTop,
                               nWidth, nHeight, pParam);
}

int CSnt2V5CameraMgr::CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    return CalibrateWithRecord(L"CSnt2WetCameraMgr::CalibrateFingerCamera...................", hWnd, nLeft, nTop,
                               nWidth, nHeight, nullptr);
}

int CKT6KCameraMgr::CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    return CalibrateWithRecord(L"CSnt2WetCameraMgr::CalibrateFingerCamera...................", hWnd, nLeft, nTop,
                               nWidth, nHeight, nullptr);
}

// -- CSnt221CameraMgr -------------------------------------------------------

int CSnt221CameraMgr::Init() { return InitLogged(L"CSnt221CameraMgr", L"CamPipe221.dll"); }

// Snt221 needs the face group with the environment setter and the focus entries, the basic finger
// group and every iris entry. A missing entry in any of these fails the load.
bool CSnt221CameraMgr::InitCameraFunctions()
{
    PipelineTable& t = m_table;
    HMODULE h = m_hModule;
    if (!(BIND_PIPE(t, h, InitDirectShow)) || !(BIND_PIPE(t, h, ExitDirectShow))) return false;
    if (!BindFaceGroup(t, h, true, true, false) || !BindFingerGroup(t, h, false)) return false;
    return (BIND_PIPE(t, h, GetIrisSize)) && (BIND_PIPE(t, h, StartCapture_iris)) && (BIND_PIPE(t, h, StopCapture_iris)) &&
           (BIND_PIPE(t, h, StartCheck_iris)) && (BIND_PIPE(t, h, GetFocusImage_iris)) &&
           (BIND_PIPE(t, h, StopCheck_iris)) && (BIND_PIPE(t, h, GetDestSize_iris)) && (BIND_PIPE(t, h, DecodeIris)) &&
           (BIND_PIPE(t, h, OpenLed_iris)) && (BIND_PIPE(t, h, CloseLed_iris)) && (BIND_PIPE(t, h, Motor_iris)) &&
           (BIND_PIPE(t, h, ResetMotor_iris)) && (BIND_PIPE(t, h, Stop_Motor_iris));
}

// Neither the finger nor the face query fills the flip record here. For an iris kind the preview
// size is set to the raw width and height.
int CSnt221CameraMgr::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo)
{
    if (m_hModule == nullptr || pInfo == nullptr) return 0;
    const PipelineTable& t = m_table;
    CAM_SIZE_INFO info{};
    if (nKind == CAM_KIND_FINGER) {
        t.pGetFingerPreviewSize(&info.previewWidth, &info.previewHeight);
        t.pGetFingerSize(&info.rawSize, &info.rawWidth, &info.rawHeight);
        t.pGetDestSize_finger(&info.decodedSize);
    } else if (nKind == CAM_KIND_FACE) {
        t.pGetFacePreviewSize(&info.previewWidth, &info.previewHeight, 0);
        t.pGetFaceSize(&info.rawSize, &info.rawWidth, &info.rawHeight, 0);
        t.pGetDestSize_face(&info.decodedSize);
    } else if (nKind == CAM_KIND_IRIS_LEFT || nKind == CAM_KIND_IRIS_RIGHT) {
        t.pGetIrisSize(&info.rawSize, &info.rawWidth, &info.rawHeight);
        info.previewWidth = info.rawWidth;
        info.previewHeight = info.rawHeight;
        t.pGetDestSize_iris(&info.decodedSize);
    }
    *pInfo = info;
    return info.decodedSize;
}

int CSnt221CameraMgr::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    if (nKind == 0 || hWnd == nullptr || pRect == nullptr) return 0;
    if (nKind == m_nOpenKind) return 1;
    if (m_nOpenKind != 0 || m_hModule == nullptr) return 0;
    const Place p = PlaceOf(*pRect);
    HRESULT hr;
    switch (nKind) {
    // The finger starts without a callback, through the basic capture start.
    case CAM_KIND_FINGER: hr = m_table.pStartCapture_finger(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, FALSE); break;
    case CAM_KIND_FACE:
        hr = m_table.pStartCapture_face(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, 0, (uFlags & 2) ? 1 : 0);
        break;
    // Both iris kinds go through one start call, and its last argument picks the side: 0 for left,
    // 1 for right.
    case CAM_KIND_IRIS_LEFT: hr = m_table.pStartCapture_iris(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, 0); break;
    case CAM_KIND_IRIS_RIGHT: hr = m_table.pStartCapture_iris(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, 1); break;
    default: return 0;
    }
    if (hr < 0) return 0;
    m_hWnd = hWnd;
    m_nOpenKind = nKind;
    m_uOpenFlags = uFlags;
    return 1;
}

void CSnt221CameraMgr::CloseCamera()
{
    if (m_hModule) {
        if (m_nOpenKind == CAM_KIND_FINGER) m_table.pStopCapture_finger(0);
        else if (m_nOpenKind == CAM_KIND_FACE) m_table.pStopCapture_face(0);
        else if (m_nOpenKind == CAM_KIND_IRIS_LEFT || m_nOpenKind == CAM_KIND_IRIS_RIGHT) m_table.pStopCapture_iris(0);
    }
    m_hWnd = nullptr;
    m_nOpenKind = 0;
    m_uOpenFlags = 0;
}

// The image code is ignored. Each branch runs its stop call after the check and reports any
// nonzero check result as 1.
int CSnt221CameraMgr::Capture(void* pBuffer, int nSize, unsigned int)
{
    if (m_hModule == nullptr) return 0;
    const PipelineTable& t = m_table;
    switch (m_nOpenKind) {
    case CAM_KIND_FINGER: {
        const int r = t.pStartCheck_finger(pBuffer, nSize);
        t.pStopCheck_finger();
        return r != 0 ? 1 : 0;
    }
    case CAM_KIND_FACE: {
        // Bit 1 of the open flags chooses the focus image, as in the V5 face capture.
        const int r = (m_uOpenFlags & 1) ? t.pGetFocusImage_face(pBuffer, nSize) : t.pStartCheck_face(pBuffer, nSize);
        t.pStopCheck_face();
        return r != 0 ? 1 : 0;
    }
    case CAM_KIND_IRIS_LEFT:
    case CAM_KIND_IRIS_RIGHT: {
        // The focus call takes no buffer: after it the focused frame is
        // still to be copied, or a capture would report an image it never took.
        if (m_uOpenFlags & 1) t.pGetFocusImage_iris();
        const int r = t.pStartCheck_iris(pBuffer, nSize);
        t.pStopCheck_iris();
        return r != 0 ? 1 : 0;
    }
    default: return 0;
    }
}

int CSnt221CameraMgr::DecodeToBmp(const void* pRaw, void* pDecoded)
{
    if (m_hModule == nullptr) return 0;
    // Each kind decodes through its own pipeline call, and nothing open means 0.
    switch (m_nOpenKind) {
    case CAM_KIND_FINGER: return m_table.pDecodeFinger(pRaw, pDecoded);
    case CAM_KIND_FACE: return m_table.pDecodeFace(pRaw, pDecoded);
    case CAM_KIND_IRIS_LEFT:
    case CAM_KIND_IRIS_RIGHT: return m_table.pDecodeIris(pRaw, pDecoded);
    default: return 0;
    }
}

int CSnt221CameraMgr::CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    if (m_hModule == nullptr) return 0;
    RetailMsg(L"CSnt221CameraMgr::CalibrateFingerCamera...................");
    // The calibration result is returned as the pipeline gives it, after the 100 ms wait and the
    // stop of the finger capture.
    const int r = m_table.pCalibrateSensor(hWnd, nLeft, nTop, nWidth, nHeight);
    Sleep(100);
    m_table.pStopCapture_finger(0);
    return r;
}

// -- CRWVVCameraMgr ---------------------------------------------------------

int CRWVVCameraMgr::Init() { return InitLogged(L"CRWVVCameraMgr", L"CamPipeRWVV.dll"); }

// RWVV needs the face group with the environment setter, without required focus entries, and the
// full finger group.
bool CRWVVCameraMgr::InitCameraFunctions()
{
    PipelineTable& t = m_table;
    HMODULE h = m_hModule;
    if (!(BIND_PIPE(t, h, InitDirectShow)) || !(BIND_PIPE(t, h, ExitDirectShow))) return false;
    return BindFaceGroup(t, h, true, false, false) && BindFingerGroup(t, h, true);
}

int CRWVVCameraMgr::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo)
{
    RetailMsg(L"CRWVVCameraMgr::GetSizeInfo.....................start");
    if (m_hModule == nullptr || pInfo == nullptr) return 0;
    const PipelineTable& t = m_table;
    CAM_SIZE_INFO info{};
    if (nKind == CAM_KIND_FINGER) {
        t.pGetFingerPreviewSize(&info.previewWidth, &info.previewHeight);
        t.pGetFingerSize(&info.rawSize, &info.rawWidth, &info.rawHeight);
        t.pGetDestSize_finger(&info.decodedSize);
    } else if (nKind == CAM_KIND_FACE) {
        t.pGetFacePreviewSize(&info.previewWidth, &info.previewHeight, 0);
        t.pGetFaceSize(&info.rawSize, &info.rawWidth, &info.rawHeight, 0);
        t.pGetDestSize_face(&info.decodedSize);
    } else if (nKind == CAM_KIND_BARCODE) {
        t.pGetFacePreviewSize(&info.previewWidth, &info.previewHeight, 1);
        t.pGetFaceSize(&info.rawSize, &info.rawWidth, &info.rawHeight, 1);
        // Its decoded size is three times the raw size, so a raw size of 100000 gives 300000.
        info.decodedSize = info.rawSize * 3;
    }
    *pInfo = info;
    RetailMsg(L"CRWVVCameraMgr::GetSizeInfo.....................end");
    return info.decodedSize;
}

int CRWVVCameraMgr::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    RetailMsg(L"CRWVVCameraMgr::OpenCamera.....................start");
    if (nKind == 0 || hWnd == nullptr || pRect == nullptr) return 0;
    if (nKind == m_nOpenKind) return 1;
    if (m_nOpenKind != 0 || m_hModule == nullptr) return 0;
    const Place p = PlaceOf(*pRect);
    HRESULT hr;
    switch (nKind) {
    case CAM_KIND_FINGER:
        hr = m_table.pStartCapture_finger2(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, FALSE, FingerCallback());
        if (hr < 0) ClearCallback();
        break;
    case CAM_KIND_FACE:
        hr = m_table.pStartCapture_face(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, 0, (uFlags & 2) ? 1 : 0);
        break;
    // The barcode starts the face pipeline with 1 as the sixth argument and 0 as the last,
    // whatever the open flags say.
    case CAM_KIND_BARCODE: hr = m_table.pStartCapture_face(hWnd, p.nLeft, p.nTop, p.nWidth, p.nHeight, 1, 0); break;
    default: return 0;
    }
    if (hr < 0) return 0;
    m_hWnd = hWnd;
    m_nOpenKind = nKind;
    m_uOpenFlags = uFlags;
    RetailMsg(L"CRWVVCameraMgr::OpenCamera.....................end");
    return 1;
}

void CRWVVCameraMgr::CloseCamera()
{
    RetailMsg(L"CRWVVCameraMgr::CloseCamera.....................start");
    if (m_hModule) {
        if (m_nOpenKind == CAM_KIND_FINGER) m_table.pStopCapture_finger(0);
        else if (m_nOpenKind == CAM_KIND_FACE || m_nOpenKind == CAM_KIND_BARCODE) m_table.pStopCapture_face(0);
    }
    m_hWnd = nullptr;
    m_nOpenKind = 0;
    m_uOpenFlags = 0;
    ClearCallback();
    RetailMsg(L"CRWVVCameraMgr::CloseCamera.....................end");
}

int CRWVVCameraMgr::Capture(void* pBuffer, int nSize, unsigned int)
{
    RetailMsg(L"CRWVVCameraMgr::Capture.....................start");
    if (m_hModule == nullptr) return 0;
    const PipelineTable& t = m_table;
    int r = 0;
    if (m_nOpenKind == CAM_KIND_FINGER) {
        r = t.pStartCheck_finger(pBuffer, nSize);
        t.pStopCheck_finger();
    } else if (m_nOpenKind == CAM_KIND_FACE) {
        r = (m_uOpenFlags & 1) ? t.pGetFocusImage_face(pBuffer, nSize) : t.pStartCheck_face(pBuffer, nSize);
        t.pStopCheck_face();
    } else if (m_nOpenKind == CAM_KIND_BARCODE) {
        r = t.pStartCheck_face(pBuffer, nSize);
        t.pStopCheck_face();
    }
    RetailMsg(L"CRWVVCameraMgr::Capture.....................end");
    // Any nonzero check result becomes 1. With no kind open, r stays 0.
    return r != 0 ? 1 : 0;
}

int CRWVVCameraMgr::DecodeToBmp(const void* pRaw, void* pDecoded)
{
    if (m_hModule == nullptr) return 0;
    if (m_nOpenKind == CAM_KIND_FINGER) return m_table.pDecodeFinger(pRaw, pDecoded);
    // Barcode images decode through DecodeFace, the same as face images.
    if (m_nOpenKind == CAM_KIND_FACE || m_nOpenKind == CAM_KIND_BARCODE) return m_table.pDecodeFace(pRaw, pDecoded);
    return 0;
}

int CRWVVCameraMgr::SetFacialBacklightMode(int nOn)
{
    RetailMsg(L"CRWVVCameraMgr::SetFacialBacklightMode...................OK");
    if (m_hModule == nullptr) return 0;
    // Any nonzero value is passed as 1. The OK line is logged before the library check, so it also
    // appears when 0 is returned.
    return m_table.pSetFacialEnvironment(nOn ? 1 : 0);
}
