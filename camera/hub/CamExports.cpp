// The CAM_ family: each export checks for the manager and forwards to it.
#include <new>

#include "CamHub.h"
#include "CamHubApp.h"
#include "Snt2CameraMgr.h"
#include "Snt3CameraMgr.h"
#include "UtilBase.h"
#include "core/Sync.h"

namespace {
// A calibration that cannot be made (no manager, or the bracketing
// calibration on a model that does not offer it): the calibration result
// "Invalid Input Parameters".
constexpr int CALIB_NOT_OFFERED = -5;

// Returns the app's manager without taking ownership. It is null before the first successful
// CAM_CameraInit and after CAM_CameraExit, which is why the exports check it first.
CCameraMgr* Manager() { return TheApp().m_pCameraMgr.get(); }

// The framework's application box: modal, OK only, on the calling thread.
void ShowFactoryMessage(const WCHAR* pszText) { AfxMessageBoxEx(pszText, L"CamHub", MB_OK, 0); }

// The event another process holds while it keeps a camera kind for itself.
const WCHAR* GuardEventName(int nKind)
{
    // Only the six listed kinds have a guard event. Any other kind yields null and is never
    // treated as held.
    switch (nKind) {
    case CAM_KIND_FINGER: return L"FingerOpenedSignEvent";
    case CAM_KIND_FACE: return L"FaceOpenedSignEvent";
    case CAM_KIND_IRIS_LEFT: return L"IrisLeftOpenedSignEvent";
    case CAM_KIND_IRIS_RIGHT: return L"IrisRightOpenedSignEvent";
    case CAM_KIND_BARCODE: return L"BarcodeOpenedSignEvent";
    case CAM_KIND_PASSPORT: return L"PassportOpenedSignEvent";
    default: return nullptr;
    }
}

// Asks only whether the named event exists, since OpenEvent fails when it does not. The handle is
// closed at once, so nothing is kept open here.
bool IsKindHeldElsewhere(int nKind)
{
    const WCHAR* pszName = GuardEventName(nKind);
    if (pszName == nullptr) return false;
    HANDLE hEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, pszName);
    if (hEvent == nullptr) return false;
    CloseHandle(hEvent);
    return true;
}
}

extern "C" {

int CAM_CameraInit(void) noexcept
{
    CCamHubApp& app = TheApp();
    // A second init keeps the existing manager and reports success without loading anything.
    if (app.m_pCameraMgr) return 1;
    // Model code 0 stops here, before any manager is created.
    if (app.m_nModelCode == 0) {
        ShowFactoryMessage(L"Unknown camera version");
        return 0;
    }
    // The unique_ptr owns the new manager until it is moved into the app, so every failure return
    // below destroys it.
    std::unique_ptr<CCameraMgr> pMgr(CreateCameraMgr(app.m_nModelCode));
    if (!pMgr) {
        ShowFactoryMessage(L"Out of memory when creating CameraMgr");
        return 0;
    }
    if (!pMgr->Init()) {
        // The manager goes with its failure, so the next call tries again
        // instead of answering 1 over a manager without a pipeline.
        ShowFactoryMessage(L"Init CameraMgr error");
        return 0;
    }
    // Only a manager whose Init succeeded becomes visible to the other exports.
    app.m_pCameraMgr = std::move(pMgr);
    return 1;
}

int CAM_CameraExit(void) noexcept
{
    CCamHubApp& app = TheApp();
    // Returns 0 when there is nothing to exit. Otherwise, resetting the pointer destroys the
    // manager.
    if (!app.m_pCameraMgr) return 0;
    app.m_pCameraMgr.reset();
    return 1;
}

int CAM_GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr || pInfo == nullptr) return 0;
    // The manager's result is returned unchanged. The pipeline managers return the decoded size,
    // and 0 for a kind they do not size.
    return pMgr->GetSizeInfo(nKind, pInfo);
}

int CAM_OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) noexcept
{
    CCameraMgr* pMgr = Manager();
    // A kind whose guard event exists in another process is refused before the manager is asked.
    if (pMgr == nullptr || IsKindHeldElsewhere(nKind)) return 0;
    return pMgr->OpenCamera(nKind, hWnd, pRect, uFlags);
}

void CAM_CloseCamera(void) noexcept
{
    if (CCameraMgr* pMgr = Manager()) pMgr->CloseCamera();
}

int CAM_Capture(void* pBuffer, int nSize) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return 0;
    const BYTE nModel = TheApp().m_nModelCode;
    // The flip is requested only for models 1 and 2 with the finger camera open. Model 1 with the
    // finger open passes CAM_IMAGE_FLIP, and model 2 with the face open passes 0.
    const unsigned int uCode = (nModel == 1 || nModel == 2) && pMgr->OpenKind() == CAM_KIND_FINGER ? CAM_IMAGE_FLIP : 0;
    return pMgr->Capture(pBuffer, nSize, uCode);
}

int CAM_CaptureImage(void* pBuffer, int nSize, unsigned int uImageCode) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return 0;
    // Unlike CAM_Capture, this passes the caller's image code as given, with no flip added.
    return pMgr->Capture(pBuffer, nSize, uImageCode);
}

int CAM_DecodeToBmp(const void* pRaw, void* pDecoded) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return 0;
    return pMgr->DecodeToBmp(pRaw, pDecoded);
}

void CAM_SetFacialBacklightMode(int) noexcept {}

int CAM_CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return CALIB_NOT_OFFERED;  // 0 would be "no error"
    return pMgr->CalibrateFingerCamera(hWnd, nLeft, nTop, nWidth, nHeight);
}

int CAM_CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return CALIB_NOT_OFFERED;
    // The casts match CreateCameraMgr, which builds a CSnt3CameraMgr for code 5 and a
    // CSnt2WetCameraMgr for code 2.
    switch (TheApp().m_nModelCode) {
    case 5: return static_cast<CSnt3CameraMgr*>(pMgr)->CalibrateFingerCamera2(hWnd, nLeft, nTop, nWidth, nHeight, pParam);
    case 2: return static_cast<CSnt2WetCameraMgr*>(pMgr)->CalibrateFingerCamera2(hWnd, nLeft, nTop, nWidth, nHeight, pParam);
    // 0 would read as a calibration without error; the caller learns that
    // none was made.
    default: return CALIB_NOT_OFFERED;
    }
}

int CAM_CalibrateSensorFP(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam) noexcept
{
    // Gives the same call and the same results as CAM_CalibrateFingerCamera2.
    return CAM_CalibrateFingerCamera2(hWnd, nLeft, nTop, nWidth, nHeight, pParam);
}

void CAM_SetFingerDetectCallback(CAM_FINGER_DETECT_CALLBACK pfnCallback) noexcept
{
    // A null callback sets the shared field's kind to none, and a later MRZ callback displaces
    // this one.
    if (CCameraMgr* pMgr = Manager()) pMgr->SetFingerDetectCallback(pfnCallback);
}

int CAM_FingerCallbackDone(void) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return 0;
    return pMgr->FingerCallbackDone();
}

// Only gain, exposure and threshold reach the manager; the last three arguments are ignored.
int CAM_SetFingerSensorParam(int nGain, int nExposure, int nThreshold, int, int, int) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr) return 0;
    return pMgr->SetFingerSensorParam(nGain, nExposure, nThreshold);
}

void CAM_SetMrzFrameCallback(CAM_MRZ_FRAME_CALLBACK pfnCallback) noexcept
{
    CCameraMgr* pMgr = Manager();
    // On any model other than 5, or with no manager, the callback is dropped without any notice.
    if (pMgr == nullptr || TheApp().m_nModelCode != 5) return;
    pMgr->SetMrzFrameCallback(pfnCallback);
}

int CAM_SetMrzParam(int nValue) noexcept
{
    CCameraMgr* pMgr = Manager();
    if (pMgr == nullptr || TheApp().m_nModelCode != 5) return 0;
    // The model check makes the cast match the CSnt3CameraMgr that code 5 creates.
    return static_cast<CSnt3CameraMgr*>(pMgr)->SetMrzParam(nValue);
}
}
