/*
 * Provides a process-wide default stack with no Bluetooth or keyboard, and registers the templates
 * before opening the scan dialog or the device ID dialog modally.
 */
#include "BluetoothTests.h"

#include "BluetoothMainDlg.h"
#include "BluetoothResources.h"
#include "DevIdCfgDlg.h"
#include "ProbeCalls.h"
#include "Resources.h"

CBluetoothProbeCalls& CProbeCalls::Bluetooth()
{
    static CBluetoothProbeCalls s_none;
    return s_none;
}

bool RunBluetoothTest(UINT nId, CProbeCalls& calls, CWnd* pParent)
{
    // Any other id returns false, so the caller can offer it to another group.
    if (nId != IDC_BTN_BLUETOOTH) return false;
    RegisterBluetoothResources();
    CBluetoothMainDlg dlg(calls, calls.Bluetooth(), pParent);
    dlg.DoModal();
    return true;
}

INT_PTR RunDeviceIdDialog(CBluetoothProbeCalls& calls, CWnd* pParent)
{
    RegisterBluetoothResources();
    CDevIdCfgDlg dlg(calls, pParent);
    return dlg.DoModal();
}
