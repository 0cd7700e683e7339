// A small indicator at the top right of the screen, and the two lock signs
// it shows: "A" for Caps Lock and "1" for Num Lock, 19 x 18 pixels each.
#include "KeyLockResources.h"

#include <iterator>

#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
const DLGITEMDATA KEY_STATE_ITEMS[] = {
    {IDC_NUM_LOCK_PICTURE, L"STATIC", L"#28037", 6, 8, 13, 11, SS_BITMAP, 0},
    {IDC_CAPS_LOCK_PICTURE, L"STATIC", L"#28036", 36, 8, 13, 11, SS_BITMAP, 0},
};
const DLGTEMPLATEDATA KEY_STATE_DIALOG = {IDD_KEY_STATE, WS_POPUP | WS_BORDER, WS_EX_TOPMOST, 103, 0, 57, 30,
                                         L"KeyState", L"MS Shell Dlg", 8, KEY_STATE_ITEMS,
                                         UINT(std::size(KEY_STATE_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&KEY_STATE_DIALOG};

// A dark green key cap with rounded corners cut out in the see-through colour.
template <wchar_t chSign>
void PaintLockSign(HDC hdc, int cx, int cy)
{
    const RECT rcAll{0, 0, cx, cy};
    HBRUSH hbrCorner = CreateSolidBrush(KEY_LOCK_TRANSPARENT);
    FillRect(hdc, &rcAll, hbrCorner);
    DeleteObject(hbrCorner);
    HBRUSH hbrCap = CreateSolidBrush(0x006400);
    HPEN hPen = CreatePen(PS_SOLID, 1, 0x00E600);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrCap);
    HGDIOBJ hOldPen = SelectObject(hdc, hPen);
    RoundRect(hdc, 0, 0, cx, cy, 6, 6);
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hPen);
    DeleteObject(hbrCap);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, 0x00E600);
    RECT rcText = rcAll;
    const wchar_t szSign[] = {chSign, 0};
    DrawTextW(hdc, szSign, 1, &rcText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_CAPS_LOCK, nullptr, 0, 19, 18, PaintLockSign<L'A'>},
    {IDB_NUM_LOCK, nullptr, 0, 19, 18, PaintLockSign<L'1'>},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)), nullptr, 0, nullptr, 0};
}

void RegisterKeyLockResources()
{
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
