// The battery and GPS dialogs.
#include "DevCtl.h"

// FIXME: the battery and GPS dialogs come with the dialog framework; until
// then they show nothing.
extern "C" void PW_ShowBatteryInfoDlg(int) noexcept {}
extern "C" void PW_ShowBatteryMsg(const WCHAR*, int, int, int) noexcept {}
extern "C" void GPS_ShowInfoDlg(void) noexcept {}

