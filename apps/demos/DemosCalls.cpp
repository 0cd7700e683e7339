// The real device calls: DevCtl.
#include "DemosCalls.h"

int CDevCtlDemosCalls::GetModel() { return DEV_GetModel(); }
int CDevCtlDemosCalls::CanTurnModulePowerOn(int nModuleId) { return PW_CanTurnModulePowerOn(nModuleId); }
int CDevCtlDemosCalls::CardOpen(int nType) { return CARD_Open(nType); }
int CDevCtlDemosCalls::CardClose(int hPort) { return CARD_Close(hPort); }
int CDevCtlDemosCalls::CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity)
{
    return CARD_ReadSwapString(hPort, pszText, nCapacity);
}
