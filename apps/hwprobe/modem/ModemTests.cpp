// The modem group's entry from the menu, and its calls on a terminal
// without the devices.
#include "ModemTests.h"

#include <cwchar>

#include "GprsDlg.h"
#include "GpsDlg.h"
#include "ModemResources.h"
#include "ProbeCalls.h"
#include "Resources.h"
#include "core/Clock.h"

// The caller's buffer, when not null, receives "NOSIGNAL" whatever the signal value, so it must
// hold at least nine wide characters. The same pointer is returned, so a null buffer gives null
// back.
WCHAR* CModemProbeCalls::GetPhoneSignalDescription(int, WCHAR* pszText)
{
    if (pszText) std::wcscpy(pszText, L"NOSIGNAL");
    return pszText;
}

void CModemProbeCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }

// A single device-less instance is created on first use and lives for the whole program.
CModemProbeCalls& CProbeCalls::Modem()
{
    static CModemProbeCalls s_none;
    return s_none;
}

// The templates are registered before either dialog is constructed so that DoModal can find them.
// True is returned only after the dialog has closed.
bool RunModemTest(UINT nId, CProbeCalls& calls, CWnd* pParent)
{
    RegisterModemResources();
    switch (nId) {
    case IDC_BTN_GPRS: {
        CGprsDlg dlg(calls, calls.Modem(), pParent);
        dlg.DoModal();
        return true;
    }
    case IDC_BTN_GPS: {
        CGpsDlg dlg(calls.Modem(), pParent);
        dlg.DoModal();
        return true;
    }
    default: return false;
    }
}
