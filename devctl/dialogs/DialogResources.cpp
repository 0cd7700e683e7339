// The dialog templates (dialog units of the 8-point dialog font: 160 x 197
// units fill the 240 x 320 screen) and the pictures DevCtl draws itself:
// five charge levels of the battery and the GPS sky plot's background.
#include "DialogResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
// Labels and buttons are both created visible, and buttons are reachable by Tab.
constexpr DWORD LABEL = WS_VISIBLE | SS_LEFT;
constexpr DWORD BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Items with id -1 are fixed captions that the code never addresses. The switch button starts
// disabled and is enabled only by CBatteryDlg::OnInitDialog.
const DLGITEMDATA BATTERY_ITEMS[] = {
    {-1, L"STATIC", L"AC State:", 6, 12, 60, 10, LABEL, 0},
    {IDC_AC_STATE, L"STATIC", L"Offline", 70, 12, 85, 10, LABEL, 0},
    {-1, L"STATIC", L"MainBattery:", 6, 28, 60, 10, LABEL, 0},
    {IDC_MAIN_STATE, L"STATIC", L"Using", 70, 28, 85, 10, LABEL, 0},
    {-1, L"STATIC", L"Voltage", 16, 40, 50, 10, LABEL, 0},
    {IDC_MAIN_VOLTAGE, L"STATIC", L"0 mv", 70, 40, 85, 10, LABEL, 0},
    {-1, L"STATIC", L"LifePercent", 16, 52, 50, 10, LABEL, 0},
    {IDC_MAIN_PERCENT, L"STATIC", L"0%", 70, 52, 85, 10, LABEL, 0},
    {-1, L"STATIC", L"BackupBattery:", 6, 68, 62, 10, LABEL, 0},
    {IDC_BACKUP_STATE, L"STATIC", L"", 70, 68, 85, 10, LABEL, 0},
    {-1, L"STATIC", L"Voltage", 16, 80, 50, 10, LABEL, 0},
    {IDC_BACKUP_VOLTAGE, L"STATIC", L"0 mv", 70, 80, 85, 10, LABEL, 0},
    {-1, L"STATIC", L"LifePercent", 16, 92, 50, 10, LABEL, 0},
    {IDC_BACKUP_PERCENT, L"STATIC", L"0%", 70, 92, 85, 10, LABEL, 0},
    {IDC_SWITCH_COUNTDOWN, L"STATIC", L"", 6, 108, 148, 20, WS_VISIBLE | SS_CENTER, 0},
    {IDC_BATTERY_SWITCH, L"BUTTON", L"SwitchToBackupBattery", 10, 134, 140, 18, BUTTON | WS_DISABLED, 0},
    {IDC_POWER_SAVE, L"BUTTON", L"PowerSave...", 10, 160, 66, 18, BUTTON, 0},
    {IDC_BATTERY_QUIT, L"BUTTON", L"Quit", 84, 160, 66, 18, BUTTON, 0},
};
// The dialog is placed at 0,0 and sized 160 x 197 units, so it covers the whole screen.
const DLGTEMPLATEDATA BATTERY_DIALOG = {IDD_BATTERY_INFO, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 197, L"Battery",
                                        L"MS Shell Dlg", 8, BATTERY_ITEMS, UINT(std::size(BATTERY_ITEMS))};

// The five charge pictures lie on one another; the dialog shows one.
const DLGITEMDATA POWER_MSG_ITEMS[] = {
    {IDC_POWER_MSG_TEXT, L"STATIC", L"Low battery. Please turn off wireless modules.", 40, 8, 105, 36, LABEL, 0},
    {IDC_CHARGE_LOW, L"STATIC", L"#11016", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDC_CHARGE_CRITICAL, L"STATIC", L"#11012", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDC_CHARGE_HALF, L"STATIC", L"#11014", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDC_CHARGE_HIGH, L"STATIC", L"#11015", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDC_CHARGE_FULL, L"STATIC", L"#11013", 6, 8, 28, 36, SS_BITMAP, 0},
    {IDOK, L"BUTTON", L"OK", 45, 50, 60, 16, BUTTON, 0},
};
// The message box, at 5,120 with size 150 x 71 units, sits in the lower half of the screen.
const DLGTEMPLATEDATA POWER_MSG_DIALOG = {IDD_POWER_MSG, WS_POPUP | WS_VISIBLE, 0, 5, 120, 150, 71, L"Power",
                                          L"MS Shell Dlg", 8, POWER_MSG_ITEMS, UINT(std::size(POWER_MSG_ITEMS))};

// Bar n starts at x = 8 + 12n and is 10 units wide, so bar 11 ends at 150. Its number starts one
// unit further left and is 12 wide, so both share the centre 13 + 12n.
#define GPS_BAR(n) {int(IDC_FIRST_BAR + (n)), PROGRESS_CLASSW, L"", short(8 + 12 * (n)), 146, 10, 22, WS_VISIBLE, 0}
// Each number centred under its bar, as wide as the bars' pitch.
#define GPS_PRN(n) {int(IDC_FIRST_PRN + (n)), L"STATIC", L"-", short(7 + 12 * (n)), 169, 12, 9, WS_VISIBLE | SS_CENTER, 0}
// The sky plot control only places the picture. At 1.5 px per unit across and about 1.62 down
// (240/160 and 320/197), its 122 x 104 units come to the 183 x 169 pixels of SKY_PLOT_CX and
// SKY_PLOT_CY.
const DLGITEMDATA GPS_ITEMS[] = {
    {-1, L"STATIC", L"Latitude", 6, 7, 40, 9, LABEL, 0},
    {IDC_LATITUDE, L"STATIC", L"Invalid", 48, 7, 108, 9, LABEL, 0},
    {-1, L"STATIC", L"Longitude", 6, 17, 40, 9, LABEL, 0},
    {IDC_LONGITUDE, L"STATIC", L"Invalid", 48, 17, 108, 9, LABEL, 0},
    {-1, L"STATIC", L"Speed", 6, 27, 26, 9, LABEL, 0},
    {IDC_SPEED, L"STATIC", L"", 32, 27, 46, 9, LABEL, 0},
    {-1, L"STATIC", L"Height", 82, 27, 26, 9, LABEL, 0},
    {IDC_ALTITUDE, L"STATIC", L"", 108, 27, 48, 9, LABEL, 0},
    {IDC_SKY_PLOT, L"STATIC", L"#11019", 19, 38, 122, 104, WS_VISIBLE | SS_BITMAP, 0},
    GPS_BAR(0), GPS_BAR(1), GPS_BAR(2), GPS_BAR(3), GPS_BAR(4), GPS_BAR(5),
    GPS_BAR(6), GPS_BAR(7), GPS_BAR(8), GPS_BAR(9), GPS_BAR(10), GPS_BAR(11),
    GPS_PRN(0), GPS_PRN(1), GPS_PRN(2), GPS_PRN(3), GPS_PRN(4), GPS_PRN(5),
    GPS_PRN(6), GPS_PRN(7), GPS_PRN(8), GPS_PRN(9), GPS_PRN(10), GPS_PRN(11),
    {IDC_GPS_RESET, L"BUTTON", L"Reset", 10, 180, 60, 15, BUTTON, 0},
    {IDC_GPS_QUIT, L"BUTTON", L"Quit", 90, 180, 60, 15, BUTTON, 0},
};
#undef GPS_BAR
#undef GPS_PRN
// The whole screen, whatever window opens it: placed under its owner's
// client area it would push "Reset" and "Quit" off the bottom.
const DLGTEMPLATEDATA GPS_DIALOG = {IDD_GPS_INFO, WS_POPUP | WS_VISIBLE | DS_ABSALIGN, 0, 0, 0, 160, 197, L"GPS",
                                    L"MS Shell Dlg", 8, GPS_ITEMS, UINT(std::size(GPS_ITEMS))};

// The order of the templates in this table does not matter to the dialogs, which ask for them by
// id.
const DLGTEMPLATEDATA* const DIALOGS[] = {&BATTERY_DIALOG, &POWER_MSG_DIALOG, &GPS_DIALOG};

// The brush is never selected into the device context, so it can be deleted as soon as the fill is
// done.
void FillBox(HDC hdc, int left, int top, int right, int bottom, COLORREF cr)
{
    const RECT rc{left, top, right, bottom};
    HBRUSH hbr = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

// A battery standing upright, filled from the bottom by nFifths of its height.
template <int nFifths, COLORREF crCharge>
void PaintCharge(HDC hdc, int cx, int cy)
{
    // For the 42 x 58 pixel pictures: the cap is 14 wide at x 14-28, the frame is 2-40 by 5-57,
    // and the inside is blacked out at 4-38 by 7-55. nInside is 58 - 11 = 47, so three fifths fill
    // 141 / 5 = 28 pixels, from y 26 to 54.
    FillBox(hdc, 0, 0, cx, cy, 0x000000);
    const int nCapWidth = cx / 3;
    FillBox(hdc, (cx - nCapWidth) / 2, 0, (cx + nCapWidth) / 2, 5, 0xC0C0C0);
    FillBox(hdc, 2, 5, cx - 2, cy - 1, 0xC0C0C0);
    FillBox(hdc, 4, 7, cx - 4, cy - 3, 0x000000);
    const int nInside = cy - 3 - 8;
    const int nFill = nInside * nFifths / 5;
    FillBox(hdc, 5, cy - 4 - nFill, cx - 5, cy - 4, crCharge);
}

void Circle(HDC hdc, int nRadius)
{
    // GDI leaves out the right and bottom edges of the bounding box, so one pixel is added to keep
    // the circle symmetric about the centre.
    Ellipse(hdc, SKY_CENTRE_X - nRadius, SKY_CENTRE_Y - nRadius, SKY_CENTRE_X + nRadius + 1, SKY_CENTRE_Y + nRadius + 1);
}

// The sky seen from below: the horizon, the 30 and 60 degree rings, the
// north-south and east-west lines and the four points of the compass.
void PaintSkyPlot(HDC hdc, int cx, int cy)
{
    FillBox(hdc, 0, 0, cx, cy, 0x282828);
    HPEN hPen = CreatePen(PS_SOLID, 1, 0x808080);
    HGDIOBJ hOldPen = SelectObject(hdc, hPen);
    // The null brush draws the rings as outlines, so the smaller ones are not covered by the
    // larger.
    HGDIOBJ hOldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    // With SKY_RADIUS 67, the radii are 67, 44 and 22: the horizon and the 30 and 60 degree
    // elevation rings.
    for (int nRadius : {SKY_RADIUS, SKY_RADIUS * 2 / 3, SKY_RADIUS / 3}) Circle(hdc, nRadius);
    MoveToEx(hdc, SKY_CENTRE_X, SKY_CENTRE_Y - SKY_RADIUS, nullptr);
    // LineTo leaves out its end point, hence the + 1 that makes each line reach the far edge of
    // the horizon.
    LineTo(hdc, SKY_CENTRE_X, SKY_CENTRE_Y + SKY_RADIUS + 1);
    MoveToEx(hdc, SKY_CENTRE_X - SKY_RADIUS, SKY_CENTRE_Y, nullptr);
    LineTo(hdc, SKY_CENTRE_X + SKY_RADIUS + 1, SKY_CENTRE_Y);
    // The old pen and brush are selected back before DeleteObject, because a pen still selected
    // into a device context is not deleted.
    SelectObject(hdc, hOldBrush);
    SelectObject(hdc, hOldPen);
    DeleteObject(hPen);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, 0xC0C0C0);
    const struct { const wchar_t* psz; int x, y; } points[] = {
        {L"N", SKY_CENTRE_X, SKY_CENTRE_Y - SKY_RADIUS - 8}, {L"S", SKY_CENTRE_X, SKY_CENTRE_Y + SKY_RADIUS + 8},
        {L"E", SKY_CENTRE_X + SKY_RADIUS + 8, SKY_CENTRE_Y}, {L"W", SKY_CENTRE_X - SKY_RADIUS - 8, SKY_CENTRE_Y}};
    // Each letter is centred in a 16 x 16 box 8 pixels outside the horizon. North, for example, is
    // centred at y = 84 - 67 - 8 = 9, so its box spans y 1-17.
    for (const auto& p : points) {
        RECT rc{p.x - 8, p.y - 8, p.x + 8, p.y + 8};
        DrawTextW(hdc, p.psz, 1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// The 42 x 58 pixels are the 28 x 36 unit picture controls at the screen's scale (28 x 1.5 and 36
// x 1.62). Each template argument fixes the fifths and the fill colour of one level.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_CHARGE_CRITICAL, nullptr, 0, 42, 58, PaintCharge<1, 0x0000FF>},
    {IDB_CHARGE_LOW, nullptr, 0, 42, 58, PaintCharge<2, 0x0080FF>},
    {IDB_CHARGE_HALF, nullptr, 0, 42, 58, PaintCharge<3, 0x00C000>},
    {IDB_CHARGE_HIGH, nullptr, 0, 42, 58, PaintCharge<4, 0x00C000>},
    {IDB_CHARGE_FULL, nullptr, 0, 42, 58, PaintCharge<5, 0x00C000>},
    {IDB_SKY_PLOT, nullptr, 0, SKY_PLOT_CX, SKY_PLOT_CY, PaintSkyPlot},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)), nullptr, 0, nullptr, 0};
}

void RegisterDevCtlDialogResources()
{
    // A function-local static is initialised only once, so every dialog's constructor can call
    // this and registration happens only the first time.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
