// The dialog templates of the service's pop-ups (dialog units of the 8-point
// dialog font).
#include "Resources.h"

#include <algorithm>
#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// The progress bar has no WS_VISIBLE, so it starts hidden while the question and both buttons
// show.
const DLGITEMDATA SHUTDOWN_ITEMS[] = {
    {IDC_MSG_TEXT, L"STATIC", L"Sure to shutdown?", 5, 12, 140, 20, WS_VISIBLE | SS_CENTER, 0},
    {IDC_SHUTDOWN_PROGRESS, PROGRESS_CLASSW, L"", 10, 38, 130, 8, 0, 0},
    {IDC_SHUTDOWN_OK, L"BUTTON", L"OK", 10, 56, 60, 20, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDCANCEL, L"BUTTON", L"Cancel", 80, 56, 60, 20, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// x 5: its 225 pixels' width within the screen's 240.
const DLGTEMPLATEDATA SHUTDOWN_DIALOG = {IDD_SHUTDOWN, WS_POPUP | WS_VISIBLE, 0, 5, 100, 150, 83, L"Shutdown",
                                         L"MS Shell Dlg", 8, SHUTDOWN_ITEMS, UINT(std::size(SHUTDOWN_ITEMS))};
// A pop-up covering the screen while the PC cable is in.
const DLGITEMDATA UDISK_ITEMS[] = {
    {IDC_UDISK_PICTURE, L"STATIC", L"#28019", 0, 40, 160, 68, WS_VISIBLE | SS_BITMAP, 0},
    {IDC_MSG_TEXT, L"STATIC", L"USB Inserted...", 5, 120, 150, 30, WS_VISIBLE | SS_CENTER, 0},
};
// It sits at 0,0 and, at the scale stated for the shutdown dialog, its 160 units span the screen's
// 240 pixels.
const DLGTEMPLATEDATA UDISK_DIALOG = {IDD_UDISK_MSG, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 197, L"USB",
                                      L"MS Shell Dlg", 8, UDISK_ITEMS, UINT(std::size(UDISK_ITEMS))};
// The two level pictures share one place and both start hidden, so at most one is shown over the
// other by the code that uses the dialog.
const DLGITEMDATA POWER_ALARM_ITEMS[] = {
    {IDC_MSG_TEXT, L"STATIC", L"Low battery. Please turn off wireless modules.", 40, 8, 105, 36,
     WS_VISIBLE | SS_LEFT, 0},
    {IDC_ALARM_LEVEL1, L"STATIC", L"#28002", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDC_ALARM_LEVEL2, L"STATIC", L"#28007", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDOK, L"BUTTON", L"OK", 45, 50, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTEMPLATEDATA POWER_ALARM_DIALOG = {IDD_POWER_ALARM, WS_POPUP | WS_VISIBLE, 0, 5, 120, 150, 71,
                                            L"Battery", L"MS Shell Dlg", 8, POWER_ALARM_ITEMS,
                                            UINT(std::size(POWER_ALARM_ITEMS))};
// The four level pictures are stacked at one place and all start hidden, like the small warning's
// two; the text below them starts empty.
const DLGITEMDATA DISABLE_USE_ITEMS[] = {
    {IDC_MSG_TEXT, L"STATIC", L"", 5, 150, 150, 40, WS_VISIBLE | SS_CENTER, 0},
    {IDC_DISABLE_LEVEL1, L"STATIC", L"#28022", 0, 20, 160, 120, SS_BITMAP, 0},
    {IDC_DISABLE_LEVEL2, L"STATIC", L"#28024", 0, 20, 160, 120, SS_BITMAP, 0},
    {IDC_DISABLE_LEVEL3, L"STATIC", L"#28023", 0, 20, 160, 120, SS_BITMAP, 0},
    {IDC_DISABLE_LEVEL4, L"STATIC", L"#28025", 0, 20, 160, 120, SS_BITMAP, 0},
};
const DLGTEMPLATEDATA DISABLE_USE_DIALOG = {IDD_DISABLE_USE, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 197,
                                            L"Battery Low", L"MS Shell Dlg", 8, DISABLE_USE_ITEMS,
                                            UINT(std::size(DISABLE_USE_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&SHUTDOWN_DIALOG, &UDISK_DIALOG, &POWER_ALARM_DIALOG, &DISABLE_USE_DIALOG};

// Each call makes and deletes its own brush, so no GDI object outlives the fill.
void FillBox(HDC hdc, int left, int top, int right, int bottom, COLORREF cr)
{
    const RECT rc{left, top, right, bottom};
    HBRUSH hbr = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

constexpr COLORREF CASE_GREY = 0xC0C0C0;
constexpr COLORREF WARNING_ORANGE = 0x0080FF;
constexpr COLORREF ALARM_RED = 0x0000FF;

// A battery lying on its side on the dialog's background, its charge filled
// from the left by nTenths of its length; no charge at all draws the battery
// crossed out (no main battery).
template <COLORREF crBackground, int nTenths, COLORREF crCharge>
void PaintBattery(HDC hdc, int cx, int cy)
{
    FillBox(hdc, 0, 0, cx, cy, crBackground);
    // The edge and cap keep minimum sizes for the small pictures: at 42 x 58, nEdge is max(2, 1) =
    // 2 and nCapWidth max(3, 3) = 3, giving top 14, bottom 44 and right 37.
    const int nEdge = std::max(2, cx / 40);
    const int nCapWidth = std::max(3, cx / 12);
    const int top = cy / 4, bottom = cy - cy / 4;
    const int right = cx - nCapWidth - nEdge;
    // The cap is the middle third of the body's height: at 42 x 58 it spans y 24 to 34, x 37 to
    // 40.
    FillBox(hdc, right, top + (bottom - top) / 3, cx - nEdge, bottom - (bottom - top) / 3, CASE_GREY);
    FillBox(hdc, nEdge, top, right, bottom, CASE_GREY);
    // Grey body, then the inside cleared back to the background one edge in, leaving a frame one
    // edge wide.
    FillBox(hdc, 2 * nEdge, top + nEdge, right - nEdge, bottom - nEdge, crBackground);
    // At 240 x 195, nEdge is 6, right 214 and nInside 214 - 24 = 190.
    const int nInside = right - 4 * nEdge;
    if (nTenths > 0) {
        // The fill starts one edge inside the frame; three tenths at 240 wide give width max(6,
        // 57) = 57, from x 18 to 75. The max keeps a sliver visible: one tenth at 42 wide still
        // gives max(2, 2) = 2.
        FillBox(hdc, 3 * nEdge, top + 2 * nEdge, 3 * nEdge + std::max(nEdge, nInside * nTenths / 10),
                bottom - 2 * nEdge, crCharge);
        return;
    }
    // No charge draws two lines as wide as the edge; at 240 x 195 they run from (18, 60) to (202,
    // 135) and from (18, 135) to (202, 60).
    HPEN hPen = CreatePen(PS_SOLID, nEdge, crCharge);
    HGDIOBJ hOld = SelectObject(hdc, hPen);
    MoveToEx(hdc, 3 * nEdge, top + 2 * nEdge, nullptr);
    LineTo(hdc, right - 2 * nEdge, bottom - 2 * nEdge);
    MoveToEx(hdc, 3 * nEdge, bottom - 2 * nEdge, nullptr);
    LineTo(hdc, right - 2 * nEdge, top + 2 * nEdge);
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
}

// A USB plug on its cable, on the message's black.
void PaintUsbCable(HDC hdc, int cx, int cy)
{
    FillBox(hdc, 0, 0, cx, cy, 0x000000);
    // At 240 x 102 the middle is 51: cable x 0 to 80, grip 80 to 110 over y 26 to 76, shell 110 to
    // 170 over y 34 to 68.
    const int nMiddle = cy / 2;
    FillBox(hdc, 0, nMiddle - 3, cx / 3, nMiddle + 3, CASE_GREY);                   // the cable
    FillBox(hdc, cx / 3, nMiddle - cy / 4, cx / 3 + cx / 8, nMiddle + cy / 4, 0x606060);  // the grip
    const int left = cx / 3 + cx / 8, right = left + cx / 4;
    FillBox(hdc, left, nMiddle - cy / 6, right, nMiddle + cy / 6, CASE_GREY);        // the metal shell
    FillBox(hdc, left + cx / 40, nMiddle - cy / 12, right - cx / 40, nMiddle + cy / 12, 0x303030);
    // The USB sign beside it: a shaft ending in an arrow, with two branches.
    const int signLeft = right + cx / 20, signRight = cx - cx / 20;
    // The shaft stops 8 pixels short of the right end, where the arrowhead begins.
    FillBox(hdc, signLeft, nMiddle - 2, signRight - 8, nMiddle + 2, 0xFFFFFF);
    // Eight one-pixel columns, each a pixel shorter at top and bottom than the last, form the
    // arrowhead: half-height 8 at x 220 down to 1 at x 227.
    for (int i = 0; i < 8; ++i) FillBox(hdc, signRight - 8 + i, nMiddle - (8 - i), signRight - 7 + i, nMiddle + (8 - i), 0xFFFFFF);
    // At 240 x 102 the upper branch rises at x 197 to y 31 with a bar to x 208; the lower one
    // drops at x 207 to y 71 with a bar to x 222.
    const int branch = signLeft + (signRight - signLeft) / 3;
    FillBox(hdc, branch, nMiddle - cy / 5, branch + 3, nMiddle, 0xFFFFFF);
    FillBox(hdc, branch, nMiddle - cy / 5, branch + (signRight - signLeft) / 4, nMiddle - cy / 5 + 3, 0xFFFFFF);
    FillBox(hdc, branch + 10, nMiddle, branch + 13, nMiddle + cy / 5, 0xFFFFFF);
    FillBox(hdc, branch + 10, nMiddle + cy / 5 - 3, branch + 10 + (signRight - signLeft) / 3, nMiddle + cy / 5, 0xFFFFFF);
}

// The small warning's pictures sit on its dark grey; the large one's on
// black, from the least (level 4) to the most urgent (level 1: no battery).
constexpr COLORREF SMALL_BACKGROUND = 0x1E1E1E;
// The small pictures fill less as urgency rises, two tenths then one; the large ones run from
// level 4's three tenths down to level 1's crossed-out battery.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_ALARM_LEVEL1, nullptr, 0, 42, 58, PaintBattery<SMALL_BACKGROUND, 2, WARNING_ORANGE>},
    {IDB_ALARM_LEVEL2, nullptr, 0, 42, 58, PaintBattery<SMALL_BACKGROUND, 1, ALARM_RED>},
    {IDB_DISABLE_LEVEL1, nullptr, 0, 240, 195, PaintBattery<0x000000, 0, ALARM_RED>},
    {IDB_DISABLE_LEVEL2, nullptr, 0, 240, 195, PaintBattery<0x000000, 1, ALARM_RED>},
    {IDB_DISABLE_LEVEL3, nullptr, 0, 240, 195, PaintBattery<0x000000, 2, WARNING_ORANGE>},
    {IDB_DISABLE_LEVEL4, nullptr, 0, 240, 195, PaintBattery<0x000000, 3, WARNING_ORANGE>},
    {IDB_UDISK, nullptr, 0, 240, 102, PaintUsbCable},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)), nullptr, 0,
                               nullptr, 0};
}

void RegisterDevWatchResources()
{
    // The function-local static runs the registration on the first call only; later calls, from
    // any thread, do nothing more.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
