// The camera manager interface: one manager per terminal model adapts that
// model's pipeline library to the CAM_ operations.
#pragma once

#include "CamHub.h"
#include "core/WinTypes.h"

// Which kind of callback the shared callback field holds.
enum class CallbackKind { None, FingerDetect, MrzFrame };

class CCameraMgr
{
public:
    CCameraMgr() = default;
    virtual ~CCameraMgr() = default;
    CCameraMgr(const CCameraMgr&) = delete;
    CCameraMgr& operator=(const CCameraMgr&) = delete;

    virtual int Init() = 0;
    virtual void Exit() = 0;
    virtual int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) = 0;
    virtual int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) = 0;
    virtual void CloseCamera() = 0;
    virtual int Capture(void* pBuffer, int nSize, unsigned int uImageCode) = 0;
    virtual int DecodeToBmp(const void* pRaw, void* pDecoded) = 0;
    virtual int SetFacialBacklightMode(int nOn) = 0;
    virtual int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) = 0;
    void SetFingerDetectCallback(CAM_FINGER_DETECT_CALLBACK pfnCallback)
    {
        m_pfnFingerCallback = pfnCallback;
        m_callbackKind = pfnCallback ? CallbackKind::FingerDetect : CallbackKind::None;
    }
    virtual int FingerCallbackDone() = 0;
    virtual int SetFingerSensorParam(int nGain, int nExposure, int nThreshold) = 0;
    void SetMrzFrameCallback(CAM_MRZ_FRAME_CALLBACK pfnCallback)
    {
        m_pfnMrzCallback = pfnCallback;
        m_callbackKind = pfnCallback ? CallbackKind::MrzFrame : CallbackKind::None;
    }

    int OpenKind() const { return m_nOpenKind; }

protected:
    // One field holds the callback set last; it is handed only to the kind
    // of camera it was made for, so neither callback ever gets a buffer of
    // the other's size.
    CAM_FINGER_DETECT_CALLBACK FingerCallback() const
    {
        return m_callbackKind == CallbackKind::FingerDetect ? m_pfnFingerCallback : nullptr;
    }
    CAM_MRZ_FRAME_CALLBACK MrzCallback() const
    {
        return m_callbackKind == CallbackKind::MrzFrame ? m_pfnMrzCallback : nullptr;
    }
    void ClearCallback()
    {
        m_callbackKind = CallbackKind::None;
        m_pfnFingerCallback = nullptr;
        m_pfnMrzCallback = nullptr;
    }

    HWND m_hWnd = nullptr;
    int m_nOpenKind = 0;
    HMODULE m_hModule = nullptr;
    unsigned int m_uOpenFlags = 0;

private:
    CallbackKind m_callbackKind = CallbackKind::None;
    CAM_FINGER_DETECT_CALLBACK m_pfnFingerCallback = nullptr;
    CAM_MRZ_FRAME_CALLBACK m_pfnMrzCallback = nullptr;
};

// A manager over a pipeline library bound into a table: loading, binding,
// unloading and the finger operations every family shares.
#include "PipelineTable.h"

class CPipelineMgr : public CCameraMgr
{
public:
    ~CPipelineMgr() override = default;
    void Exit() override;
    int FingerCallbackDone() override;
    int SetFingerSensorParam(int nGain, int nExposure, int nThreshold) override;

protected:
    // Loads the file (logging pszLoadFailureLog when it fails), binds the
    // table, runs InitDirectShow: 1, or 0 with nothing loaded.
    int LoadPipeline(const WCHAR* pszFile, const WCHAR* pszLoadFailureLog);
    // Init of the families that log their start and a successful end under
    // the manager's class name: loads the file unless a pipeline is loaded.
    int InitLogged(const WCHAR* pszClass, const WCHAR* pszFile);
    virtual bool InitCameraFunctions() = 0;
    void ClearFunctions() { m_table = PipelineTable{}; }

    PipelineTable m_table;
};

// The manager of a model code, or null for a code without one.
CCameraMgr* CreateCameraMgr(int nModelCode);
