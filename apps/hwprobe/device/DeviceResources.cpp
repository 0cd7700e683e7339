// The device tests' templates, as data rather than a resource script.
#include "DeviceResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
// Dialog units of the 8-point font (6 x 13 base units), from pixels.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Converts pixels to dialog units by rounding to the nearest unit, since 13 pixels make 8 units
// vertically; for example the dialog height DluY(294) = (2352 + 6) / 13 = 181. The matching
// horizontal rule adds 3 of 6, so DluX(240) = 963 / 6 = 160.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// Every control is laid out in pixels and converted here, so the tables below read in screen
// pixels while the template holds dialog units.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    // Position and size are converted separately, so an item's right edge can land one unit off
    // from x plus cx converted together.
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
// Push buttons default to 74 x 26 pixels; most tables pass their own width.
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx = 74, int cy = 26)
{
    // Only the style flags differ between Button and Check; both use the BUTTON class.
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
}
// Check boxes keep a fixed 20-pixel height; only the width can be changed.
constexpr DLGITEMDATA Check(int nId, LPCWSTR pszText, int x, int y, int cx = 110)
{
    // BS_AUTOCHECKBOX makes the box toggle itself on a click, with no handler needed.
    return Item(nId, L"BUTTON", pszText, x, y, cx, 20, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
}
// Static labels carry no WS_TABSTOP, so the Tab key skips them.
constexpr DLGITEMDATA Text(int nId, LPCWSTR pszText, int x, int y, int cx, int cy)
{
    // With SS_LEFT, text wraps inside the given box. Taller boxes such as IDC_SC_ATR (40 pixels)
    // or IDC_CHIP_STATUS (110 pixels) rely on that.
    return Item(nId, L"STATIC", pszText, x, y, cx, cy, WS_VISIBLE | SS_LEFT);
}
// A style passed here replaces ES_AUTOHSCROLL rather than adding to it, so multiline edits wrap
// their text instead of scrolling sideways.
constexpr DLGITEMDATA Edit(int nId, int x, int y, int cx, int cy, DWORD style = ES_AUTOHSCROLL)
{
    // Edits always start empty; their text is set at run time.
    return Item(nId, L"EDIT", L"", x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | WS_BORDER | style);
}
// A read-only log box: multiline without ES_AUTOHSCROLL, so lines wrap, with a vertical scroll bar
// that follows new text.
constexpr DWORD LIST_EDIT = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
// Every dialog gets the same 240 x 294 pixel popup at 0,0, in 8-point MS Shell Dlg. That font is
// the one the DluX and DluY rounding assumes.
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, size_t nItems)
{
    // The item count is narrowed to UINT; the tables here are far below that limit.
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(294),
                           pszCaption, L"MS Shell Dlg", 8, pItems, UINT(nItems)};
}

// Two columns, starting at x 4 and x 120 or 124. Labels share IDC_STATIC because they are never
// addressed, while the value statics beside them get their own IDs. IDC_SYS_APP_VERSION holds its
// label text and is itself the value line.
const DLGITEMDATA SYSTEM_ITEMS[] = {
    Text(IDC_STATIC, L"Boot:", 4, 4, 40, 16),
    Text(IDC_SYS_BOOT, L"", 46, 4, 70, 16),
    Text(IDC_STATIC, L"OS:", 120, 4, 30, 16),
    Text(IDC_SYS_OS, L"", 150, 4, 88, 16),
    Text(IDC_SYS_APP_VERSION, L"App Version:", 4, 22, 116, 16),
    Text(IDC_STATIC, L"SDK-DLL:", 120, 22, 50, 16),
    Text(IDC_SYS_SDK, L"", 170, 22, 68, 16),
    Check(IDC_SYS_AUTO_REBOOT, L"AutoReboot", 4, 42),
    Check(IDC_SYS_TEST_MODE, L"TestMode", 124, 42),
    Check(IDC_SYS_HAS_RTC, L"HasRTC", 4, 64),
    Check(IDC_SYS_USB_LOCK, L"USBLock", 124, 64),
    Check(IDC_SYS_PHONE_TIME, L"Calibrate time by GPRS", 4, 86, 230),
    Check(IDC_SYS_GPRS_LINK, L"Start GPRS after login", 4, 108, 230),
    Check(IDC_SYS_SHOW_HPROBE, L"Show 'HProbe'", 4, 130, 230),
    Button(IDC_SYS_CLEAR, L"ClearTestData", 4, 160, 110),
    Button(IDC_SYS_DEVICE_ID, L"Device ID", 124, 160, 110),
    Button(IDC_SYS_WELCOME, L"Show Welcome", 4, 192, 110),
    Button(IDC_SYS_VERSION, L"Version", 124, 192, 110),
    Button(IDOK, L"Quit", 80, 240, 80),
};

// The combo box's 160-pixel height includes its dropped-down list, not only the closed field.
const DLGITEMDATA SDCARD_ITEMS[] = {
    Text(IDC_SD_RESULT, L"...", 10, 20, 220, 40),
    Item(IDC_SD_SIZE, L"COMBOBOX", L"", 10, 70, 100, 160, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL),
    Button(IDC_SD_WRITE, L"Write", 130, 66, 90),
    Button(IDC_SD_DELETE, L"Delete", 130, 110, 90),
    Button(IDC_SD_START, L"Start", 20, 230, 90),
    Button(IDC_SD_QUIT, L"Quit", 130, 230, 90),
};

// Quit here is IDCANCEL, not IDOK, so closing this menu goes through the cancel path.
const DLGITEMDATA MAGCARD_ITEMS[] = {
    Button(IDC_CARD_SWIPE, L"SwipeCard", 20, 20, 200),
    Button(IDC_CARD_CONTACTLESS, L"ContactlessCard (Sentravo3)", 20, 56, 200),
    Button(IDC_CARD_IC, L"ICCARD (Sentravo3)", 20, 92, 200),
    Button(IDC_CARD_SMART, L"SmartCard PCSC (Sentravo3)", 20, 128, 200),
    Button(IDC_CARD_FREQ_UP, L"Freq UP", 20, 170, 95),
    Button(IDC_CARD_FREQ_DOWN, L"Freq Down", 125, 170, 95),
    Button(IDCANCEL, L"Quit", 80, 240, 80),
};

// The status line sits above a one-line write field and a wrapping read log.
const DLGITEMDATA SWIPE_ITEMS[] = {
    Text(IDC_CARD_STATUS, L"", 4, 4, 232, 16),
    Edit(IDC_CARD_WRITE_TEXT, 4, 24, 160, 24),
    Button(IDC_CARD_WRITE, L"Write", 170, 24, 66, 24),
    Edit(IDC_CARD_READ_TEXT, 4, 54, 232, 120, LIST_EDIT),
    Button(IDC_CARD_CLEAR, L"Clear", 4, 184, 74),
    Button(IDC_CARD_SAVE, L"Save", 84, 184, 74),
    Button(IDC_CARD_OK, L"OK", 20, 240, 90),
    Button(IDC_CARD_EXIT, L"Exit", 130, 240, 90),
};

// These thirteen items are shared by the contactless and IC card dialogs. Keeping them in a macro
// lets both arrays be brace-initialised from one list.
#define CHIP_CARD_ITEMS                                                         \
    Text(IDC_CARD_STATUS, L"", 4, 2, 160, 16),                                  \
    Button(IDC_CARD_KEYBOARD, L"Keyboard", 170, 2, 66, 20),                     \
    Edit(IDC_CARD_WRITE_TEXT, 4, 22, 160, 22),                                  \
    Button(IDC_CARD_WRITE, L"Write", 170, 22, 66, 22),                          \
    Check(IDC_CARD_BATCH, L"Batch", 4, 48, 60),                                 \
    Edit(IDC_CARD_BATCH_LENGTH, 70, 48, 60, 22),                                \
    Button(IDC_CARD_READ, L"Read", 4, 74, 60, 22),                              \
    Edit(IDC_CARD_READ_LENGTH, 70, 74, 60, 22),                                 \
    Check(IDC_CARD_AUTO_READ, L"AutoRead", 140, 74, 90),                        \
    Edit(IDC_CARD_READ_TEXT, 4, 100, 232, 56, LIST_EDIT),                       \
    Button(IDC_CARD_CLEAR, L"Clear", 4, 160, 70, 24),                           \
    Button(IDC_CARD_OK, L"OK", 84, 160, 70, 24),                                \
    Button(IDC_CARD_EXIT, L"Exit", 164, 160, 70, 24)

// Contains exactly the shared items.
const DLGITEMDATA CONTACTLESS_ITEMS[] = {CHIP_CARD_ITEMS};
// Adds the frequency button at x 140 on the Batch row, to the right of the batch length field,
// which ends at x 130.
const DLGITEMDATA ICCARD_ITEMS[] = {CHIP_CARD_ITEMS, Button(IDC_CARD_FREQUENCY, L"frequency", 140, 48, 90, 22)};
#undef CHIP_CARD_ITEMS

// The picture static is an empty 200 x 120 area placed between the instructions and the values
// box.
const DLGITEMDATA ADJUST_ITEMS[] = {
    Text(IDC_ADJUST_STATUS, L"Clean the sensor and don't touch it during calibration", 4, 4, 232, 32),
    Text(IDC_ADJUST_PICTURE, L"", 20, 40, 200, 120),
    // Room for all six lines of the calibration's values.
    Edit(IDC_ADJUST_VALUES, 4, 164, 232, 86, ES_MULTILINE | ES_READONLY),
    Button(IDC_ADJUST_START, L"Start", 20, 256, 90),
    Button(IDC_ADJUST_EXIT, L"Exit", 130, 256, 90),
};

// The Test button is created without WS_VISIBLE, so it stays hidden until code shows it. OK is the
// default push button, so Enter presses it.
const DLGITEMDATA BARCODE_ITEMS[] = {
    Edit(IDC_LIST_TEXT, 4, 4, 232, 170, LIST_EDIT),
    Item(IDC_STATIC, L"BUTTON", L"TriggerMode", 4, 178, 232, 50, WS_VISIBLE | BS_GROUPBOX),
    Button(IDC_BARCODE_SET_TRIGGER, L"SetTriggerMode", 10, 196, 106, 26),
    Button(IDC_BARCODE_CANCEL_TRIGGER, L"CancelTriggerMode", 124, 196, 106, 26),
    Button(IDC_LIST_CLEAR, L"Clear", 20, 240, 90),
    Item(IDC_BARCODE_TEST, L"BUTTON", L"Test", 130, 206, 60, 20, WS_TABSTOP | BS_PUSHBUTTON),
    Item(IDOK, L"BUTTON", L"OK", 130, 240, 90, 26, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON),
};

// This dialog's caption is left empty (see CRX_MRZ_DIALOG).
const DLGITEMDATA CRX_MRZ_ITEMS[] = {
    Text(IDC_STATIC, L"MRZ", 4, 4, 100, 16),
    Edit(IDC_LIST_TEXT, 4, 24, 232, 200, LIST_EDIT),
    Button(IDC_LIST_CLEAR, L"Clear", 20, 240, 90),
    Button(IDOK, L"Quit", 130, 240, 90),
};

// LBS_NOTIFY makes the reader list send selection changes to the dialog. The label's embedded
// newline splits it over two lines in its 32-pixel height.
const DLGITEMDATA SMARTCARD_ITEMS[] = {
    Text(IDC_STATIC, L"Supported\n Readers", 4, 4, 70, 32),
    Item(IDC_SC_READERS, L"LISTBOX", L"", 76, 4, 160, 56, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY),
    Text(IDC_SC_SELECTED, L"No card reader", 4, 66, 232, 18),
    Item(IDC_STATIC, L"BUTTON", L"Card Information", 4, 88, 232, 140, WS_VISIBLE | BS_GROUPBOX),
    Text(IDC_STATIC, L"Vendor", 10, 108, 60, 16),
    Text(IDC_SC_VENDOR, L"", 72, 108, 160, 16),
    Text(IDC_STATIC, L"Type", 10, 132, 60, 16),
    Text(IDC_SC_TYPE, L"", 72, 132, 160, 16),
    Text(IDC_STATIC, L"ATR", 10, 156, 60, 16),
    Text(IDC_SC_ATR, L"", 72, 156, 160, 40),
    Text(IDC_STATIC, L"Protocol", 10, 200, 60, 16),
    Text(IDC_SC_PROTOCOL, L"", 72, 200, 160, 16),
    Button(IDOK, L"OK", 20, 240, 90),
    Button(IDCANCEL, L"Cancel", 130, 240, 90),
};

// Field labels run in 14-pixel steps from y 118 to 216, in the left 142 pixels. The status box
// fills the right-hand column from x 150 over the same rows.
const DLGITEMDATA CHIPREAD_ITEMS[] = {
    Text(IDC_STATIC, L"E-Passport", 4, 2, 100, 16),
    Text(IDC_STATIC, L"1.Select reader; 2.Swipe MRZ; 3.Place passport", 4, 18, 232, 16),
    Text(IDC_STATIC, L"Reader", 4, 38, 44, 16),
    Item(IDC_CHIP_READERS, L"COMBOBOX", L"", 50, 36, 186, 100, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL),
    // The MRZ's two 44-character lines take the whole width, each wrapped once.
    Edit(IDC_CHIP_MRZ, 4, 58, 232, 56, ES_MULTILINE | ES_READONLY),
    Text(IDC_CHIP_STATUS, L"", 150, 118, 86, 110),
    Text(IDC_CHIP_TYPE, L"Type:", 4, 118, 142, 14),
    Text(IDC_CHIP_NUMBER, L"No.:", 4, 132, 142, 14),
    Text(IDC_CHIP_SURNAME, L"Primary identifier:", 4, 146, 142, 14),
    Text(IDC_CHIP_GIVEN_NAMES, L"Secondary identifiers:", 4, 160, 142, 14),
    Text(IDC_CHIP_NATIONALITY, L"Nationality:", 4, 174, 142, 14),
    Text(IDC_CHIP_BIRTH, L"Date of birth:", 4, 188, 142, 14),
    Text(IDC_CHIP_EXPIRY, L"Date of expiry:", 4, 202, 142, 14),
    Text(IDC_CHIP_SEX, L"Sex", 4, 216, 142, 14),
    Button(IDC_CHIP_READ_AGAIN, L"Read Again", 20, 240, 90),
    Button(IDOK, L"Quit", 130, 240, 90),
};

// Each template pairs a resource ID and caption with its item table. std::size keeps the count in
// step with the array.
const DLGTEMPLATEDATA SYSTEM_DIALOG = Dialog(IDD_SYSTEM, L"System", SYSTEM_ITEMS, std::size(SYSTEM_ITEMS));
const DLGTEMPLATEDATA SDCARD_DIALOG = Dialog(IDD_SDCARD, L"SDCard", SDCARD_ITEMS, std::size(SDCARD_ITEMS));
const DLGTEMPLATEDATA MAGCARD_DIALOG = Dialog(IDD_MAGCARD_MAIN, L"Magcard", MAGCARD_ITEMS, std::size(MAGCARD_ITEMS));
const DLGTEMPLATEDATA SWIPE_DIALOG = Dialog(IDD_SWIPECARD, L"SwipeCard", SWIPE_ITEMS, std::size(SWIPE_ITEMS));
const DLGTEMPLATEDATA CONTACTLESS_DIALOG =
    Dialog(IDD_CONTACTLESS, L"ContactlessCard", CONTACTLESS_ITEMS, std::size(CONTACTLESS_ITEMS));
const DLGTEMPLATEDATA ICCARD_DIALOG = Dialog(IDD_ICCARD, L"ICCard", ICCARD_ITEMS, std::size(ICCARD_ITEMS));
const DLGTEMPLATEDATA ADJUST_DIALOG = Dialog(IDD_CAMERA_ADJUST, L"FingerAdjust", ADJUST_ITEMS, std::size(ADJUST_ITEMS));
const DLGTEMPLATEDATA BARCODE_DIALOG =
    Dialog(IDD_SYMBOL_BARCODE, L"SYMBarcode", BARCODE_ITEMS, std::size(BARCODE_ITEMS));
// This template is registered with an empty caption.
const DLGTEMPLATEDATA CRX_MRZ_DIALOG = Dialog(IDD_CRX_MRZ, L"", CRX_MRZ_ITEMS, std::size(CRX_MRZ_ITEMS));

const DLGTEMPLATEDATA SMARTCARD_DIALOG =
    Dialog(IDD_SMARTCARD, L"SmartCard Check(PCSC mode)", SMARTCARD_ITEMS, std::size(SMARTCARD_ITEMS));

const DLGTEMPLATEDATA CHIPREAD_DIALOG = Dialog(IDD_CHIPREAD, L"ChipRead", CHIPREAD_ITEMS, std::size(CHIPREAD_ITEMS));

// These are all eleven templates, in the order they are handed to the registration.
const DLGTEMPLATEDATA* const DIALOGS[] = {&CHIPREAD_DIALOG, &SMARTCARD_DIALOG, &SYSTEM_DIALOG, &SDCARD_DIALOG,      &MAGCARD_DIALOG,
                                          &SWIPE_DIALOG,  &CONTACTLESS_DIALOG, &ICCARD_DIALOG,
                                          &ADJUST_DIALOG, &BARCODE_DIALOG,     &CRX_MRZ_DIALOG};
// Only the dialog table is filled; the other three table and count pairs stay empty.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterDeviceResources()
{
    // A function-local static is initialised once, so every later call skips registering again.
    // The result is kept only to force that one call.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
