// The real device calls: DevCtl.
#include "DemosCalls.h"

// Each method passes its arguments to the matching DevCtl call and returns its result unchanged.
int CDevCtlDemosCalls::GetModel() { return DEV_GetModel(); }
int CDevCtlDemosCalls::CanTurnModulePowerOn(int nModuleId) { return PW_CanTurnModulePowerOn(nModuleId); }
int CDevCtlDemosCalls::CardOpen(int nType) { return CARD_Open(nType); }
int CDevCtlDemosCalls::CardClose(int hPort) { return CARD_Close(hPort); }
int CDevCtlDemosCalls::CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity)
{
    // The capacity goes through as given, so the reader is limited to the caller's buffer.
    return CARD_ReadSwapString(hPort, pszText, nCapacity);
}

// No parity, 8 data bits, one stop bit, 50 ms read interval, no flow control.
int CDevCtlDemosCalls::ComOpen(const WCHAR* pszPort, int nBaudRate) { return COM_Open(pszPort, nBaudRate, 0, 8, 0, 50, 0); }
// Handles are the ones ComOpen returned; closing, writing and reading forward without checks of
// their own.
int CDevCtlDemosCalls::ComClose(int hPort) { return COM_Close(hPort); }
int CDevCtlDemosCalls::ComWrite(int hPort, const BYTE* pData, int cbData) { return COM_Write(hPort, pData, cbData); }
int CDevCtlDemosCalls::ComRead(int hPort, BYTE* pBuffer, int cbBuffer) { return COM_Read(hPort, pBuffer, cbBuffer); }
