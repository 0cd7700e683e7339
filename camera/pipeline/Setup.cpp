// COM set-up of the calling thread and the library's version.
#include "CamPipe3.h"
#include "PreviewWindow.h"
#include "media/Com.h"

extern "C" {

HRESULT InitDirectShow(void) noexcept
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A library never ends its host: the caller learns of the failure.
    if (FAILED(hr)) ShowPipeMessage(L"CoInitialize Failed!\r\n");
    return hr;
}

void ExitDirectShow(void) noexcept { CoUninitialize(); }

void GetVersionNumber(int* pnMajor, int* pnMinor) noexcept
{
    if (pnMajor == nullptr) return;
    *pnMajor = 3;
    if (pnMinor) *pnMinor = 0;
}
}
