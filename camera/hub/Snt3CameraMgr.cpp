/*
 * Loads a pipeline library of the CamPipe3 family, binds its entry points into m_table, and sends
 * each later call to the face, finger or MRZ entry points by the kind now open. OpenCamera records
 * m_hWnd, m_nOpenKind and m_uOpenFlags, and Capture, DecodeToBmp and CloseCamera branch on them,
 * so only one kind runs at a time. The face, barcode and passport kinds share the face graph, told
 * apart by a mode of 0, 1 or 2. CloseCamera stops the graph, resets that state and clears the
 * callback, which lets a new kind be opened.
 */
#include "Snt3CameraMgr.h"

#include <algorithm>

#include "UtilBase.h"
#include "core/Clock.h"

CSnt3CameraMgr::~CSnt3CameraMgr() { Exit(); }

int CSnt3CameraMgr::Init()
{
    // A loaded module means an earlier Init already loaded the library, so a second call returns 1
    // and does not load it again.
    if (m_hModule) return 1;
    return LoadPipeline(L"CamPipe3.dll", L"CSnt3CameraMgr:: LoadLibrary CamPipe3.dll FALSE");
}

// The V4 and V5 managers differ from the base only in the log prefix and library name passed to
// InitLogged.
int CSnt3V4CameraMgr::Init() { return InitLogged(L"CSnt3V4CameraMgr", L"CamPipe3V4.dll"); }

int CSnt3V5CameraMgr::Init() { return InitLogged(L"CSnt3V5CameraMgr", L"CamPipe3V5.dll"); }

bool CSnt3CameraMgr::InitCameraFunctions()
{
    PipelineTable& t = m_table;
    HMODULE h = m_hModule;
    // The DirectShow pair is required, and binding stops at once if either is missing.
    if (!(BIND_PIPE(t, h, InitDirectShow)) || !(BIND_PIPE(t, h, ExitDirectShow))) return false;
    // The whole face group is looked up before its required part is judged.
    const bool bFace[] = {BIND_PIPE(t, h, GetFaceSize),        BIND_PIPE(t, h, StartCapture_face),
                          BIND_PIPE(t, h, StopCapture_face),   BIND_PIPE(t, h, StartCheck_face),
                          BIND_PIPE(t, h, StopCheck_face),     BIND_PIPE(t, h, GetDestSize_face),
                          BIND_PIPE(t, h, DecodeFace),         BIND_PIPE(t, h, GetFacePreviewSize),
                          BIND_PIPE(t, h, GetFocusImage_face), BIND_PIPE(t, h, SetFacialEnvironment)};
    // These four are bound but their results are never checked, so they are optional; Capture
    // tests pGetFocusImage_face2 for null before it uses it.
    BIND_PIPE(t, h, CalFocus);
    BIND_PIPE(t, h, GetGrayImageSize);
    // This entry is stored straight from GetProcAddress, so it is null when the library does not
    // export it.
    t.pYUVtoGrayImage = GetProcAddress(h, "YUVtoGrayImage");
    BIND_PIPE(t, h, GetFocusImage_face2);
    // A missing face entry fails the bind, with a log line, only after the optional entries were
    // tried.
    for (bool b : bFace) {
        if (!b) {
            RetailMsg(L"CSnt3CameraMgr::InitCameraFunctions...................FALSE");
            return false;
        }
    }
    // Every finger entry point is required; the || chain stops at the first missing one, so the
    // entries after it stay unbound.
    if (!(BIND_PIPE(t, h, GetFingerSize)) || !(BIND_PIPE(t, h, StartCapture_finger)) ||
        !(BIND_PIPE(t, h, StopCapture_finger)) || !(BIND_PIPE(t, h, StartCheck_finger)) ||
        !(BIND_PIPE(t, h, StopCheck_finger)) || !(BIND_PIPE(t, h, GetDestSize_finger)) ||
        !(BIND_PIPE(t, h, DecodeFinger)) || !(BIND_PIPE(t, h, CalibrateSensor)) ||
        !(BIND_PIPE(t, h, GetFingerPreviewSize)) || !(BIND_PIPE(t, h, StartCapture_finger2)) ||
        !(BIND_PIPE(t, h, SetGain_finger)) || !(BIND_PIPE(t, h, SetExposure_finger)) ||
        !(BIND_PIPE(t, h, SetDetect_finger)) || !(BIND_PIPE(t, h, CalibrateSensor2)))
        return false;
    // The MRZ group is also required; && stops at the first missing entry.
    return (BIND_PIPE(t, h, GetmrzSize)) && (BIND_PIPE(t, h, StartCapture_mrz2)) && (BIND_PIPE(t, h, StopCapture_mrz)) &&
           (BIND_PIPE(t, h, StartCheck_mrz)) && (BIND_PIPE(t, h, StopCheck_mrz)) && (BIND_PIPE(t, h, GetDestSize_mrz)) &&
           (BIND_PIPE(t, h, Decodemrz)) && (BIND_PIPE(t, h, SetKac9619Reg_mrz));
}

// Returns decodedSize, or 0 with pInfo left untouched when there is no module or pInfo is null;
// kinds with no case here stay all zero and return 0.
int CSnt3CameraMgr::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo)
{
    if (m_hModule == nullptr || pInfo == nullptr) return 0;
    const PipelineTable& t = m_table;
    CAM_SIZE_INFO info{};
    // The mode index the face entry points take: face 0, barcode 1, passport 2, and -1 for any
    // other kind.
    int nType = nKind == CAM_KIND_FACE ? 0 : nKind == CAM_KIND_BARCODE ? 1 : nKind == CAM_KIND_PASSPORT ? 2 : -1;
    if (nKind == CAM_KIND_FINGER) t.pGetFingerPreviewSize(&info.previewWidth, &info.previewHeight);
    else if (nType >= 0) t.pGetFacePreviewSize(&info.previewWidth, &info.previewHeight, nType);
    if (nKind == CAM_KIND_FINGER) t.pGetFingerSize(&info.rawSize, &info.rawWidth, &info.rawHeight);
    else if (nType >= 0) t.pGetFaceSize(&info.rawSize, &info.rawWidth, &info.rawHeight, nType);
    else if (nKind == CAM_KIND_MRZ) t.pGetmrzSize(&info.rawSize, &info.rawWidth, &info.rawHeight);
    if (nKind == CAM_KIND_FINGER) {
        t.pGetDestSize_finger(&info.decodedSize);
    } else if (nKind == CAM_KIND_FACE) {
        // The pipeline answers by the mode of the face graph that runs; the
        // face kind always decodes the full frame, so a buffer sized while a
        // strip runs must still hold it.
        int nRaw = 0, nWidth = 0, nHeight = 0;
        t.pGetFaceSize(&nRaw, &nWidth, &nHeight, 0);
        t.pGetDestSize_face(&info.decodedSize);
        // While the barcode strip runs, GetDestSize_face reports the strip's size; the full 1600 x
        // 1200 frame is 1920000 raw bytes, times 3 gives 5760000, and max keeps that.
        info.decodedSize = std::max(info.decodedSize, nRaw * 3);
    } else if (nType > 0) {
        int nRaw = 0, nWidth = 0, nHeight = 0;
        t.pGetFaceSize(&nRaw, &nWidth, &nHeight, nType);
        // A strip decodes to 3 bytes per raw byte, e.g. 640000 raw bytes give 1920000.
        info.decodedSize = nRaw * 3;
    } else if (nKind == CAM_KIND_MRZ) {
        t.pGetDestSize_mrz(&info.decodedSize);
    }
    *pInfo = info;
    // pInfo is written only after every query, so callers never see a partly filled struct.
    return info.decodedSize;
}

int CSnt3CameraMgr::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    // Calling again with the kind already open returns 1 and does not restart the graph or record
    // the new window or flags.
    if (nKind == 0 || hWnd == nullptr || pRect == nullptr) return 0;
    if (nKind == m_nOpenKind) return 1;
    // A different kind while one is open is refused; CloseCamera must come first.
    if (m_nOpenKind != 0 || m_hModule == nullptr) return 0;
    const RECT rc = *pRect;
    const int nLeft = rc.left, nTop = rc.top, nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
    const PipelineTable& t = m_table;
    HRESULT hr;
    switch (nKind) {
    case CAM_KIND_FINGER:
        // The finger graph starts with the finger callback; on failure the callback is cleared so
        // it does not stay set for a later open.
        hr = t.pStartCapture_finger2(hWnd, nLeft, nTop, nWidth, nHeight, FALSE, FingerCallback());
        if (hr < 0) {
            ClearCallback();
            return 0;
        }
        break;
    // Face mode 0 gets bit 0x2 of uFlags as its last argument, passed as 1 or 0.
    case CAM_KIND_FACE: hr = t.pStartCapture_face(hWnd, nLeft, nTop, nWidth, nHeight, 0, (uFlags & 2) ? 1 : 0); break;
    case CAM_KIND_BARCODE: hr = t.pStartCapture_face(hWnd, nLeft, nTop, nWidth, nHeight, 1, 0); break;
    case CAM_KIND_PASSPORT: hr = t.pStartCapture_face(hWnd, nLeft, nTop, nWidth, nHeight, 2, 0); break;
    case CAM_KIND_MRZ:
        // The MRZ graph gets its own callback; Capture has no MRZ case, so its frames reach the
        // program only through that callback.
        hr = t.pStartCapture_mrz2(hWnd, nLeft, nTop, nWidth, nHeight, 0, MrzCallback());
        if (hr < 0) {
            ClearCallback();
            return 0;
        }
        break;
    default: return 0;
    }
    // The face-graph kinds have no check of their own and fail here; state is recorded only after
    // a start succeeds.
    if (hr < 0) return 0;
    m_hWnd = hWnd;
    m_nOpenKind = nKind;
    // Capture reads bit 0x1 of these flags to choose the focus still for the face kind.
    m_uOpenFlags = uFlags;
    return 1;
}

void CSnt3CameraMgr::CloseCamera()
{
    // Without a module nothing is stopped, but the state below is still reset and the callback
    // cleared.
    if (m_hModule) {
        switch (m_nOpenKind) {
        case CAM_KIND_FINGER: m_table.pStopCapture_finger(0); break;
        case CAM_KIND_FACE:
        case CAM_KIND_BARCODE:
        case CAM_KIND_PASSPORT: m_table.pStopCapture_face(0); break;
        case CAM_KIND_MRZ: m_table.pStopCapture_mrz(0); break;
        default: break;
        }
    }
    m_hWnd = nullptr;
    m_nOpenKind = 0;
    m_uOpenFlags = 0;
    ClearCallback();
}

// Each branch stops the check after reading; the finger, barcode and passport branches, and the
// face branch's ordinary path, return 1 on a nonzero result.
int CSnt3CameraMgr::Capture(void* pBuffer, int nSize, unsigned int uImageCode)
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
        // When GetFocusImage_face2 is unbound, the image code is ignored and the face kind takes
        // the ordinary path below.
        if (uImageCode != 0 && t.pGetFocusImage_face2) {
            const int r = t.pGetFocusImage_face2(pBuffer, nSize, uImageCode);
            t.pStopCheck_face();
            // This entry point reports success with 0, the opposite of the others.
            return r == 0 ? 1 : 0;
        }
        // The copy's own result: a capture that copied nothing took nothing.
        const int r = (m_uOpenFlags & 1) ? t.pGetFocusImage_face(pBuffer, nSize) : t.pStartCheck_face(pBuffer, nSize);
        t.pStopCheck_face();
        return r != 0 ? 1 : 0;
    }
    case CAM_KIND_BARCODE:
    case CAM_KIND_PASSPORT: {
        const int r = t.pStartCheck_face(pBuffer, nSize);
        t.pStopCheck_face();
        return r != 0 ? 1 : 0;
    }
    // MRZ and no open kind both return 0.
    default: return 0;
    }
}

int CSnt3CameraMgr::DecodeToBmp(const void* pRaw, void* pDecoded)
{
    if (m_hModule == nullptr) return 0;
    // The decoder is picked by the open kind, so decoding must come before CloseCamera; once the
    // camera is closed this returns 0.
    switch (m_nOpenKind) {
    case CAM_KIND_FINGER: return m_table.pDecodeFinger(pRaw, pDecoded);
    case CAM_KIND_FACE:
    case CAM_KIND_BARCODE:
    case CAM_KIND_PASSPORT: return m_table.pDecodeFace(pRaw, pDecoded);
    case CAM_KIND_MRZ: return m_table.pDecodemrz(pRaw, pDecoded);
    default: return 0;
    }
}

int CSnt3CameraMgr::SetFacialBacklightMode(int nOn)
{
    if (m_hModule == nullptr) return 0;
    // Any nonzero nOn is passed on as 1.
    return m_table.pSetFacialEnvironment(nOn ? 1 : 0);
}

int CSnt3CameraMgr::CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    if (m_hModule == nullptr) return 0;
    RetailMsg(L"CSnt3CameraMgr::CalibrateFingerCamera...................");
    // The finger capture is stopped 100 ms after calibration, so no finger graph is left running;
    // the calibration result is returned as it is.
    const int r = m_table.pCalibrateSensor(hWnd, nLeft, nTop, nWidth, nHeight);
    Sleep(100);
    m_table.pStopCapture_finger(0);
    return r;
}

int CSnt3CameraMgr::CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam)
{
    if (m_hModule == nullptr) return 0;
    RetailMsg(L"CSnt3CameraMgr::CalibrateFingerCamera2...................");
    // This follows the same steps as CalibrateFingerCamera, with pParam passed through to
    // CalibrateSensor2.
    const int r = m_table.pCalibrateSensor2(hWnd, nLeft, nTop, nWidth, nHeight, pParam);
    Sleep(100);
    m_table.pStopCapture_finger(0);
    return r;
}

int CSnt3CameraMgr::SetMrzParam(int nValue)
{
    // Only the bound entry is checked, not the module or the open kind; the entry's own result is
    // returned.
    if (m_table.pSetKac9619Reg_mrz == nullptr) return 0;
    RetailMsg(L"CSnt3CameraMgr::SetMrzParam...............");
    return m_table.pSetKac9619Reg_mrz(nValue);
}
