// What the pipeline managers share: loading and binding, unloading, and
// the finger operations that read the same in every family.
#include "CameraMgr.h"

#include "UtilBase.h"

// When binding fails, the library is freed and the table is cleared, so a failed load leaves a
// null module and an empty table. InitDirectShow runs only after every required entry is bound.
int CPipelineMgr::LoadPipeline(const WCHAR* pszFile, const WCHAR* pszLoadFailureLog)
{
    m_hModule = LoadLibrary(pszFile);
    if (m_hModule == nullptr) {
        if (pszLoadFailureLog) RetailMsg(L"%s", pszLoadFailureLog);
        return 0;
    }
    if (!InitCameraFunctions()) {
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
        ClearFunctions();
        return 0;
    }
    m_table.pInitDirectShow();
    return 1;
}

int CPipelineMgr::InitLogged(const WCHAR* pszClass, const WCHAR* pszFile)
{
    RetailMsg(L"%s::Init.....................start", pszClass);
    // An already loaded pipeline logs the start line but not the end line.
    if (m_hModule) return 1;
    if (!LoadPipeline(pszFile, nullptr)) return 0;
    RetailMsg(L"%s::Init.....................end", pszClass);
    return 1;
}

void CPipelineMgr::Exit()
{
    if (m_hModule == nullptr) return;
    // The camera is closed while the library is still loaded, because closing calls into the
    // pipeline.
    if (m_nOpenKind != 0) CloseCamera();
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
    ClearFunctions();
}

int CPipelineMgr::FingerCallbackDone()
{
    if (m_hModule == nullptr) return 0;
    return m_table.pStopCheck_finger();
}

int CPipelineMgr::SetFingerSensorParam(int nGain, int nExposure, int nThreshold)
{
    const PipelineTable& t = m_table;
    // Each bound setter that returns nonzero sets one bit: 1 for gain, 2 for exposure, 4 for
    // threshold. Gain and threshold succeeding give 5, and an unbound setter leaves its bit clear.
    int nMask = 0;
    if (t.pSetGain_finger && t.pSetGain_finger(nGain)) nMask |= 1;
    if (t.pSetExposure_finger && t.pSetExposure_finger(nExposure)) nMask |= 2;
    if (t.pSetDetect_finger && t.pSetDetect_finger(nThreshold)) nMask |= 4;
    return nMask;
}

