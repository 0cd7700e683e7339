// The templates of the menu and of the test dialogs, and the program icon,
// as data rather than a resource script.
#include "Resources.h"

#include <array>
#include <iterator>
#include <utility>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// Templates are in dialog units of the 8-point font (6 x 13 base units);
// these give back the pixel layouts below within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Both round to the nearest unit. DluX(240) = 963 / 6 = 160 and DluY(294) = 2358 / 13 = 181, which
// the 6 x 13 base units turn back into 240 and about 294 pixels.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// All four geometry values are converted from pixels, so every layout in this file is written in
// pixels; the last field is always 0.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
// The default 74 x 26 px is the menu's 78 x 30 grid pitch less a 4 px gap each way, so menu
// buttons never touch.
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx = 74, int cy = 26)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
}
// Check boxes always get a height of 20 px; only the width can be set.
constexpr DLGITEMDATA Check(int nId, LPCWSTR pszText, int x, int y, int cx = 100)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, 20, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
}
// The given style is ORed with SS_LEFT, so a style of 0 gives a hidden static. The picture, key
// and touch areas use this to get a rectangle that shows nothing.
constexpr DLGITEMDATA Text(int nId, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style = WS_VISIBLE)
{
    return Item(nId, L"STATIC", pszText, x, y, cx, cy, style | SS_LEFT);
}
// Every test dialog made here is a visible popup at 0,0, 240 x 294 px, with the 8-point font that
// DluX and DluY assume.
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, size_t nItems)
{
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(294),
                           pszCaption, L"MS Shell Dlg", 8, pItems, UINT(nItems)};
}

// The menu: three columns of buttons under the title.
constexpr int MENU_LEFT = 4, MENU_TOP = 24, MENU_PITCH_X = 78, MENU_PITCH_Y = 30;
// Index 7 (Bluetooth) lands in column 7 % 3 = 1 and row 7 / 3 = 2, at x = 4 + 78 = 82 and y = 24 +
// 60 = 84.
constexpr DLGITEMDATA MenuItem(int nIndex, UINT nId, LPCWSTR pszLabel)
{
    return Button(int(nId), pszLabel, MENU_LEFT + (nIndex % 3) * MENU_PITCH_X, MENU_TOP + (nIndex / 3) * MENU_PITCH_Y);
}
}

// Order sets each button's grid cell. The two entries with empty labels still take cells, so the
// entries after them keep their places. Quit, at index 25, sits in row 8, column 1: (82, 264),
// with its bottom at 290 inside the 294 px dialog.
const MenuButton MENU_BUTTONS[] = {
    {IDC_BTN_KEY, L"Key"},
    {IDC_BTN_MAGCARD, L"Magcard"},
    {IDC_BTN_MEMORY, L"Memory"},
    {IDC_BTN_SDCARD, L"SDCard"},
    {IDC_BTN_DISPLAY, L"Display"},
    {IDC_BTN_SCREEN, L"Screen"},
    {IDC_BTN_POWER, L"Power"},
    {IDC_BTN_BLUETOOTH, L"Bluetooth"},
    {IDC_BTN_WIFI, L"WIFI"},
    {IDC_BTN_FINGER, L"FingerCamera"},
    {IDC_BTN_FACIAL, L"FacialCamera"},
    {IDC_BTN_GPS, L"GPS"},
    {IDC_BTN_GPRS, L"GPRS/EVDO.."},
    {IDC_BTN_VOICE, L"Voice"},
    {IDC_BTN_VIBRATION, L"VibratMotor"},
    {IDC_BTN_FINGER_ADJUST, L"FingerAdjust"},
    {IDC_BTN_BARCODE, L"Barcode"},
    {IDC_BTN_IRIS, L"IrisCamera"},
    {IDC_BTN_PRINTER, L"Printer"},
    {IDC_BTN_CHIPREAD, L"ChipRead"},
    {IDC_BTN_MRZ, L"MRZ"},
    {IDC_BTN_UNUSED, L""},
    {IDC_BTN_BLANK, L""},
    {IDC_BTN_SYSTEM, L"System"},
    {IDC_BTN_SYMBARCODE, L"SYMBarcode"},
    {IDOK, L"Quit"},
};
// The button count, computed from the array so that it follows any entry added or removed.
const size_t MENU_BUTTON_COUNT = std::size(MENU_BUTTONS);

namespace {
// Builds an array one longer than the index pack: the title first, then one MenuItem per index,
// each expanded from its MENU_BUTTONS entry.
template <size_t... I>
constexpr auto MenuItems(std::index_sequence<I...>)
{
    return std::array<DLGITEMDATA, sizeof...(I) + 1>{
        Text(IDC_MENU_TITLE, L"Sentravo TEST", 80, 4, 120, 16),
        MenuItem(int(I), MENU_BUTTONS[I].nId, MENU_BUTTONS[I].pszLabel)...};
}
// 26 buttons give 27 items, which the menu template takes by pointer and count; the array must
// outlive the registered template, so it stays at namespace scope.
const auto MENU_ITEMS = MenuItems(std::make_index_sequence<std::size(MENU_BUTTONS)>{});
const DLGTEMPLATEDATA MENU_DIALOG = Dialog(IDD_HWPROBE_DIALOG, L"HwProbe", MENU_ITEMS.data(), MENU_ITEMS.size());

// Turned sideways the menu has no layout of its own, only this placeholder.
const DLGITEMDATA WIDE_ITEMS[] = {
    Text(IDC_STATIC, L"TODO: Place dialog controls here.", 10, 10, 200, 16),
};
// Built directly instead of through Dialog, so it gets its own 320 x 218 px size while keeping the
// same style and font.
const DLGTEMPLATEDATA MENU_DIALOG_WIDE = {IDD_HWPROBE_DIALOG_WIDE, WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                          DluX(320), DluY(218), L"HwProbe", L"MS Shell Dlg", 8,
                                          WIDE_ITEMS, UINT(std::size(WIDE_ITEMS))};

// Two columns at x = 10 and x = 120 for the module boxes; the three status lines and the battery
// boxes span the full 220 px width.
const DLGITEMDATA POWER_ITEMS[] = {
    Check(IDC_CHECK_GPS, L"GPS", 10, 6),
    Check(IDC_CHECK_BLUETOOTH, L"Bluetooth", 120, 6),
    Check(IDC_CHECK_WIFI, L"WIFI", 10, 32),
    Check(IDC_CHECK_GPRS, L"GPRS", 120, 32),
    Text(IDC_AC_STATE, L"Unknown", 10, 64, 220, 18),
    Text(IDC_MAIN_BATTERY, L"0%", 10, 86, 220, 18),
    Text(IDC_BACKUP_BATTERY, L"0%", 10, 108, 220, 18),
    Check(IDC_USE_MAIN_BATTERY, L"UseMainBattery", 10, 136, 220),
    Check(IDC_USE_BACKUP_BATTERY, L"UseBackupBattery", 10, 162, 220),
    Button(IDC_TEST_OK, L"OK", 20, 230, 90),
    Button(IDC_TEST_EXIT, L"Exit", 130, 230, 90),
};
const DLGTEMPLATEDATA POWER_DIALOG = Dialog(IDD_POWER, L"Power", POWER_ITEMS, std::size(POWER_ITEMS));

const DLGITEMDATA FINGER_ITEMS[] = {
    Item(IDC_PICTURE_FRAME, L"BUTTON", L"", 4, 4, 232, 232, WS_VISIBLE | BS_GROUPBOX),
    // Hidden until a still is frozen: over the live preview otherwise.
    Text(IDC_PICTURE, L"", 12, 12, 216, 216, 0),
    Text(IDC_CAPTURE_TIMES, L"", 4, 238, 232, 16),
    Button(IDC_CAPTURE, L"Capture", 4, 256, 56, 30),
    Button(IDC_SAVE, L"Save", 62, 256, 56, 30),
    Button(IDC_TEST_OK, L"OK", 120, 256, 56, 30),
    Button(IDC_TEST_EXIT, L"Exit", 178, 256, 56, 30),
};
const DLGTEMPLATEDATA FINGER_DIALOG = Dialog(IDD_FINGER, L"FingerCamera", FINGER_ITEMS, std::size(FINGER_ITEMS));

const DLGITEMDATA FACIAL_ITEMS[] = {
    Item(IDC_PICTURE_FRAME, L"BUTTON", L"", 4, 4, 232, 222, WS_VISIBLE | BS_GROUPBOX),
    Text(IDC_PICTURE, L"", 6, 12, 228, 206, 0),
    Check(IDC_DARK_MODE, L"DarkMode", 4, 230),
    Button(IDC_CAPTURE, L"Capture", 4, 256, 56, 30),
    Button(IDC_SAVE, L"Save", 62, 256, 56, 30),
    Button(IDC_TEST_OK, L"OK", 120, 256, 56, 30),
    Button(IDC_TEST_EXIT, L"Exit", 178, 256, 56, 30),
};
const DLGTEMPLATEDATA FACIAL_DIALOG = Dialog(IDD_FACIAL, L"FacialCamera", FACIAL_ITEMS, std::size(FACIAL_ITEMS));

const DLGITEMDATA KEY_ITEMS[] = {
    Text(IDC_KEY_PICTURE, L"", 5, 4, 230, 180, 0),
    Text(IDC_KEY_LABEL, L"", 5, 190, 60, 24),
    // The buttons come first so that the field does not start with the focus.
    Button(IDC_KEY_CLEAR, L"Clear", 5, 230, 72),
    Button(IDC_KEY_OK, L"OK", 84, 230, 72),
    Button(IDC_KEY_EXIT, L"Exit", 163, 230, 72),
    // Enter typed here stays here instead of pressing the default button.
    Item(IDC_KEY_EDIT, L"EDIT", L"", 70, 190, 165, 24,
         WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL),
};
const DLGTEMPLATEDATA KEY_DIALOG = Dialog(IDD_KEY, L"Key", KEY_ITEMS, std::size(KEY_ITEMS));

// The eye choices start disabled and are left for the iris dialog to enable.
const DLGITEMDATA IRIS_ITEMS[] = {
    Text(IDC_PICTURE, L"", 4, 4, 232, 120, WS_VISIBLE),
    Text(IDC_IRIS_STILL, L"", 4, 128, 232, 100, WS_VISIBLE),
    Item(IDC_IRIS_LEFT, L"BUTTON", L"Left Iris", 10, 232, 100, 20, WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON),
    Item(IDC_IRIS_RIGHT, L"BUTTON", L"Right Iris", 130, 232, 100, 20, WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON),
    Button(IDC_CAPTURE, L"Capture", 4, 256, 74, 30),
    Button(IDC_TEST_OK, L"OK", 83, 256, 74, 30),
    Button(IDC_TEST_EXIT, L"Exit", 162, 256, 74, 30),
};
const DLGTEMPLATEDATA IRIS_DIALOG = Dialog(IDD_IRIS, L"IrisCamera", IRIS_ITEMS, std::size(IRIS_ITEMS));

const DLGITEMDATA MEMORY_ITEMS[] = {
    Text(IDC_MEMORY_RESULT, L"information", 10, 40, 220, 40),
    Button(IDC_MEMORY_START, L"Start", 20, 230, 90),
    Button(IDC_MEMORY_QUIT, L"Quit", 130, 230, 90),
};
const DLGTEMPLATEDATA MEMORY_DIALOG = Dialog(IDD_MEMORY, L"Memory", MEMORY_ITEMS, std::size(MEMORY_ITEMS));

const DLGITEMDATA VOICE_ITEMS[] = {
    Text(IDC_STATIC, L"Low", 10, 60, 40, 18),
    Item(IDC_VOICE_SLIDER, TRACKBAR_CLASSW, L"", 50, 55, 140, 30, WS_VISIBLE | WS_TABSTOP | TBS_HORZ),
    Text(IDC_STATIC, L"High", 195, 60, 40, 18),
    Button(IDC_VOICE_PLAY, L"PlaySound", 70, 120, 100, 36),
    Button(IDC_TEST_OK, L"OK", 20, 230, 90),
    Button(IDC_TEST_EXIT, L"Exit", 130, 230, 90),
};
const DLGTEMPLATEDATA VOICE_DIALOG = Dialog(IDD_VOICE, L"Voice", VOICE_ITEMS, std::size(VOICE_ITEMS));

// Unlike the other tests, these use the standard IDOK and IDCANCEL ids for leaving.
const DLGITEMDATA VIBRATION_ITEMS[] = {
    Button(IDC_VIBRA_START, L"Start", 20, 60, 90, 40),
    Button(IDC_VIBRA_STOP, L"Stop", 130, 60, 90, 40),
    Button(IDOK, L"OK", 20, 230, 90),
    Button(IDCANCEL, L"Exit", 130, 230, 90),
};
const DLGTEMPLATEDATA VIBRATION_DIALOG =
    Dialog(IDD_VIBRATION, L"VibratMotor", VIBRATION_ITEMS, std::size(VIBRATION_ITEMS));

const DLGITEMDATA DISPLAY_ITEMS[] = {
    Text(IDC_DISPLAY_TITLE, L"DISPLAY CHECK", 70, 10, 120, 18),
    Button(IDC_DISPLAY_COLOR, L"Color", 70, 50, 100, 36),
    Item(IDC_DISPLAY_GROUP, L"BUTTON", L"BackLight", 10, 110, 220, 70, WS_VISIBLE | BS_GROUPBOX),
    Item(IDC_DISPLAY_SLIDER, TRACKBAR_CLASSW, L"", 20, 135, 200, 30, WS_VISIBLE | WS_TABSTOP | TBS_HORZ),
    Button(IDC_TEST_OK, L"OK", 20, 230, 90),
    Button(IDC_TEST_EXIT, L"Exit", 130, 230, 90),
};
const DLGTEMPLATEDATA DISPLAY_DIALOG = Dialog(IDD_DISPLAY, L"Display", DISPLAY_ITEMS, std::size(DISPLAY_ITEMS));

const DLGITEMDATA TOUCH_ITEMS[] = {
    Text(IDC_TOUCH_TITLE, L"TOUCHSCREEN", 70, 4, 120, 16),
    // Only its rectangle is used: the dialog draws the frame and the strokes.
    Text(IDC_TOUCH_AREA, L"", 10, 24, 220, 196, 0),
    Button(IDC_TOUCH_CLEAR, L"Clear", 20, 230, 90),
    Button(IDC_TEST_EXIT, L"Exit", 130, 230, 90),
};
const DLGTEMPLATEDATA TOUCH_DIALOG = Dialog(IDD_TOUCHSCREEN, L"TouchScreen", TOUCH_ITEMS, std::size(TOUCH_ITEMS));

// All twelve templates registered through RESOURCES; a template left off this list is never
// registered.
const DLGTEMPLATEDATA* const DIALOGS[] = {&MENU_DIALOG,   &MENU_DIALOG_WIDE, &POWER_DIALOG,    &FINGER_DIALOG,
                                          &DISPLAY_DIALOG, &TOUCH_DIALOG,     &VIBRATION_DIALOG, &FACIAL_DIALOG, &KEY_DIALOG, &IRIS_DIALOG, &MEMORY_DIALOG, &VOICE_DIALOG};

// Fills the icon dark grey, then its middle half green: for 32 x 32 the mark runs from 8,8 to
// 24,24. Each brush is deleted right after its fill.
void PaintIcon(HDC hdc, int cx, int cy)
{
    const RECT rc{0, 0, cx, cy};
    HBRUSH hbr = CreateSolidBrush(0x404040);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
    HBRUSH hbrMark = CreateSolidBrush(0x00C000);
    const RECT rcMark{cx / 4, cy / 4, cx - cx / 4, cy - cy / 4};
    FillRect(hdc, &rcMark, hbrMark);
    DeleteObject(hbrMark);
}

// A single 32 x 32 program icon, painted at run time by PaintIcon.
const UIICONRESOURCE ICONS[] = {
    {IDR_MAINFRAME, nullptr, 0, 32, 32, PaintIcon, 0xFF00FF},
};
// Only the dialog and icon slots are filled; the other two slots stay empty (null, 0).
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, ICONS, UINT(std::size(ICONS)), nullptr, 0};
}

void RegisterHwProbeResources()
{
    // The function-local static makes the registration run once, on the first call; later calls
    // return at once. Its value is kept only to force that single run.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
