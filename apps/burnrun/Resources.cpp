// The dialog templates of the program and its icon, painted here rather
// than shipped as a file.
#include "Resources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// The templates are in dialog units of their 8-point font (6 x 13 base
// units); these give back the pixel layout below within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// For example, 320 pixels gives (2560+6)/13 = 197 units. Together with DluX(240) = 160, this is
// the default full-screen template size.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// Every item built through Item is made visible. The trailing 0 fills the item's last field.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD dwStyle)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), DWORD(WS_VISIBLE) | dwStyle, 0};
}
constexpr DLGITEMDATA Label(int nId, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD dwStyle = SS_LEFT)
{
    return Item(nId, L"STATIC", pszText, x, y, cx, cy, dwStyle);
}
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx, int cy)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, BS_PUSHBUTTON | WS_TABSTOP);
}
// Dialogs sit at the origin, default to 240×320 pixels, and use the 8-point font the unit
// conversion assumes.
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, UINT nItems,
                                 int cx = 240, int cy = 320)
{
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(cx), DluY(cy), pszCaption, L"MS Shell Dlg", 8,
                           pItems, nItems};
}

// The coordinates are pixels, converted to dialog units by Item.
const DLGITEMDATA MAIN_ITEMS[] = {
    Label(IDC_STATIC, L"AUTO CHECK", 0, 12, 240, 20, SS_CENTER),
    Item(IDC_CYCLES, L"COMBOBOX", L"", 30, 50, 100, 140, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
    Label(IDC_STATIC, L"times", 140, 53, 70, 18),
    Item(IDC_SECONDS, L"COMBOBOX", L"", 30, 86, 100, 150, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
    Label(IDC_STATIC, L"cycle", 140, 89, 70, 18),
    Item(IDC_DISABLE_SOUND, L"BUTTON", L"DisableSound", 30, 122, 180, 20, BS_AUTOCHECKBOX | WS_TABSTOP),
    Label(IDC_STATUS, L"", 8, 156, 224, 44, SS_CENTER),
    Button(IDC_START, L"Start", 8, 220, 70, 32),
    Button(IDC_STOP, L"STOP", 85, 220, 70, 32),
    Button(IDOK, L"Quit", 162, 220, 70, 32),
};
// The screen is meant to stay upright; turned sideways the dialog has no
// layout of its own, only this placeholder, and its controls stay put.
const DLGITEMDATA WIDE_ITEMS[] = {
    Label(IDC_STATIC, L"Please rotate the screen", 10, 10, 200, 18),
};

// IDC_DISPLAY_TITLE has its own id so the display dialog can address it.
const DLGITEMDATA DISPLAY_ITEMS[] = {
    Label(IDC_DISPLAY_TITLE, L"DISPLAY CHECK", 0, 12, 240, 20, SS_CENTER),
    Button(IDOK, L"Quit", 85, 280, 70, 30),
};
// The camera dialogs: the live picture above, the still below.
const DLGITEMDATA FACIAL_ITEMS[] = {
    Label(IDC_STATIC, L"FACIAL CHECK", 0, 4, 240, 16, SS_CENTER),
    Label(IDC_PREVIEW, L"", 40, 22, 160, 122),
    Label(IDC_STILL, L"", 40, 148, 160, 122),
    Button(IDOK, L"Quit", 85, 282, 70, 30),
};
const DLGITEMDATA FINGER_ITEMS[] = {
    Label(IDC_STATIC, L"FINGER CHECK", 0, 4, 240, 16, SS_CENTER),
    Label(IDC_PREVIEW, L"", 55, 22, 130, 126),
    Label(IDC_STILL, L"", 55, 150, 130, 126),
    Button(IDOK, L"Quit", 85, 282, 70, 30),
};
// IDC_EYE is built without Item, so it lacks WS_VISIBLE and stays hidden until CIrisDlg shows it.
const DLGITEMDATA IRIS_ITEMS[] = {
    Label(IDC_STATIC, L"IRIS CHECK", 0, 4, 240, 16, SS_CENTER),
    // Shown only on the model whose iris cameras it names.
    DLGITEMDATA{IDC_EYE, L"STATIC", L"Left", DluX(0), DluY(22), DluX(240), DluY(16), SS_CENTER, 0},
    Label(IDC_PREVIEW, L"", 40, 40, 160, 116),
    Label(IDC_STILL, L"", 40, 160, 160, 116),
    Button(IDCANCEL, L"Cancel", 85, 282, 70, 30),
};
// The trackbar spans from 48 to 192 pixels, between the Low and High labels.
const DLGITEMDATA VOICE_ITEMS[] = {
    Label(IDC_STATIC, L"VOICE CHECK", 0, 12, 240, 20, SS_CENTER),
    Label(IDC_STATIC, L"Low", 8, 120, 40, 18),
    Item(IDC_VOLUME, TRACKBAR_CLASSW, L"", 48, 116, 144, 28, TBS_HORZ),
    Label(IDC_STATIC, L"High", 196, 120, 40, 18),
    Button(IDOK, L"Quit", 85, 280, 70, 30),
};

// Each template's item count is taken from its array, so adding an item needs no other change.
const DLGTEMPLATEDATA MAIN_DIALOG = Dialog(IDD_BURNRUN_DIALOG, L"BurnRun", MAIN_ITEMS, UINT(std::size(MAIN_ITEMS)));
// 239: 240 pixels in dialog units come back as 241, a pixel below the turned screen.
const DLGTEMPLATEDATA WIDE_DIALOG =
    Dialog(IDD_BURNRUN_DIALOG_WIDE, L"BurnRun", WIDE_ITEMS, UINT(std::size(WIDE_ITEMS)), 320, 239);
const DLGTEMPLATEDATA DISPLAY_DIALOG =
    Dialog(IDD_DISPLAY_DIALOG, L"DISPLAY CHECK", DISPLAY_ITEMS, UINT(std::size(DISPLAY_ITEMS)));
const DLGTEMPLATEDATA FACIAL_DIALOG =
    Dialog(IDD_FACIAL_DIALOG, L"FACIAL CHECK", FACIAL_ITEMS, UINT(std::size(FACIAL_ITEMS)));
const DLGTEMPLATEDATA FINGER_DIALOG =
    Dialog(IDD_FINGER_DIALOG, L"FINGER CHECK", FINGER_ITEMS, UINT(std::size(FINGER_ITEMS)));
const DLGTEMPLATEDATA IRIS_DIALOG = Dialog(IDD_IRIS_DIALOG, L"IRIS CHECK", IRIS_ITEMS, UINT(std::size(IRIS_ITEMS)));
const DLGTEMPLATEDATA VOICE_DIALOG =
    Dialog(IDD_VOICE_DIALOG, L"VOICE CHECK", VOICE_ITEMS, UINT(std::size(VOICE_ITEMS)));
// All seven templates are registered, including the landscape placeholder.
const DLGTEMPLATEDATA* const DIALOGS[] = {&MAIN_DIALOG,   &WIDE_DIALOG, &DISPLAY_DIALOG, &FACIAL_DIALOG,
                                          &FINGER_DIALOG, &IRIS_DIALOG, &VOICE_DIALOG};

// The same value fills the background first and is passed with PaintIcon in ICONS. Pixels that
// keep it are the ones the drawing leaves uncovered, such as the plate's rounded corners.
constexpr COLORREF ICON_MASK = 0x0000F6;

void PaintIcon(HDC hdc, int cx, int cy)
{
    const RECT rc{0, 0, cx, cy};
    // The mask brush is never selected into the DC, so it can be deleted right after FillRect.
    HBRUSH hbrMask = CreateSolidBrush(ICON_MASK);
    FillRect(hdc, &rc, hbrMask);
    DeleteObject(hbrMask);
    // A flame on a dark plate: the burn-in.
    HBRUSH hbrPlate = CreateSolidBrush(0x383838);
    HBRUSH hbrFlame = CreateSolidBrush(0x1E8CF0);
    // NULL_PEN removes outlines, so the shapes below are fill only.
    HGDIOBJ hOldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrPlate);
    RoundRect(hdc, 0, 0, cx, cy, 6, 6);
    SelectObject(hdc, hbrFlame);
    // For a 32×32 icon the flame oval spans (8,8) to (24,28), sitting lower than centre.
    Ellipse(hdc, cx / 4, cy / 4, cx - cx / 4, cy - cy / 8);
    // The old pen and brush are restored before deletion because GDI objects still selected into a
    // DC cannot be deleted.
    SelectObject(hdc, hOldBrush);
    SelectObject(hdc, hOldPen);
    DeleteObject(hbrFlame);
    DeleteObject(hbrPlate);
}

// There is a single 32×32 icon, painted by PaintIcon at registration time rather than loaded from
// a file.
const UIICONRESOURCE ICONS[] = {
    {IDR_MAINFRAME, nullptr, 0, 32, 32, PaintIcon, ICON_MASK},
};
// Only the dialog and icon slots are filled; the other two are empty.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, ICONS, UINT(std::size(ICONS)), nullptr, 0};
}

void RegisterBurnRunResources()
{
    // A function-local static is initialised once, even across threads. Repeated calls, such as a
    // test's SetUp followed by another call, therefore register the resources only once.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
