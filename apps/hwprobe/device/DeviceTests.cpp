// The device group's entry from the menu, and its calls on a terminal
// without the devices.
#include "DeviceTests.h"

#include "CameraAdjust.h"
#include "CardDlgs.h"
#include "ChipReadDlg.h"
#include "DeviceResources.h"
#include "ProbeCalls.h"
#include "ReaderDlgs.h"
#include "Resources.h"
#include "SDCardDlg.h"
#include "SystemDlg.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "devices/Kernel.h"

#include <array>

// The default wait is a plain Sleep of the calling thread.
void CDeviceProbeCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }

// Reads the version as a little-endian 16-bit value at BOOTLOADER_VERSION_OFFSET. For example,
// bytes 0x05, 0x02 give 0x0205 = 517. *pnVersion is left untouched when the control call fails.
bool ReadBootLoaderVersion(int* pnVersion)
{
    // The buffer is zero-filled, so bytes the call does not return read as 0.
    std::array<BYTE, BOOTLOADER_INFO_BYTES> info{};
    DWORD cbReturned = 0;
    if (!KernelIoControl(IOCTL_HAL_GET_BOOTLOADER_INFO, nullptr, 0, info.data(), DWORD(info.size()), &cbReturned))
        return false;
    *pnVersion = int(info[BOOTLOADER_VERSION_OFFSET]) | (int(info[BOOTLOADER_VERSION_OFFSET + 1]) << 8);
    return true;
}

// POWER_FORCE asks for the "On" state to be set at once.
DWORD ForcePowerStateOn() { return SetSystemPowerState(L"On", POWER_STATE_ON, POWER_FORCE); }

// The default reports no driver, so callers must treat INVALID_HANDLE_VALUE as "no frequency
// control".
HANDLE CDeviceProbeCalls::OpenFrequencyDriver() { return INVALID_HANDLE_VALUE; }

void CDeviceProbeCalls::CloseFrequencyDriver(HANDLE hDriver)
{
    // Guards the invalid handle, so callers can close whatever OpenFrequencyDriver returned.
    if (hDriver != INVALID_HANDLE_VALUE) CloseHandle(hDriver);
}

CDeviceProbeCalls& CProbeCalls::Device()
{
    // One shared object of the defaults, built on first use, answers for a terminal without the
    // devices.
    static CDeviceProbeCalls s_none;
    return s_none;
}

namespace {
// Builds the dialog on the stack and runs it modally; the dialog is destroyed when this returns.
template <typename Dlg>
void RunModal(CDeviceProbeCalls& calls, CWnd* pParent)
{
    Dlg dlg(calls, pParent);
    dlg.DoModal();
}
}

bool RunDeviceTest(UINT nId, CProbeCalls& calls, CWnd* pParent)
{
    // Registers the templates before any dialog of this group is created from them.
    RegisterDeviceResources();
    CDeviceProbeCalls& device = calls.Device();
    switch (nId) {
    case IDC_BTN_SYSTEM: {
        CSystemDlg dlg(device, pParent);
        // The device name lives with the Bluetooth address it is written beside.
        dlg.SetDeviceIdDialog([&calls](CWnd* pOwner) { RunDeviceIdDialog(calls.Bluetooth(), pOwner); });
        dlg.DoModal();
        return true;
    }
    case IDC_BTN_MAGCARD: RunModal<CMagcardMainDlg>(device, pParent); return true;
    case IDC_BTN_SYMBARCODE: RunModal<CSymbolBarcodeDlg>(device, pParent); return true;
    case IDC_BTN_MRZ: RunModal<CCrxMrzDlg>(device, pParent); return true;
    case IDC_BTN_FINGER_ADJUST: RunModal<CCameraAdjust>(device, pParent); return true;
    case IDC_BTN_CHIPREAD: RunModal<CChipReadDlg>(device, pParent); return true;
    case IDC_BTN_SDCARD: RunModal<CSDCardDlg>(device, pParent); return true;
    // Returns false for IDs outside this group, so the menu can try other groups.
    default: return false;
    }
}
