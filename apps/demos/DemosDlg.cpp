// The launcher of the device demonstrations.
#include "DemosDlg.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "DemosSkin.h"
#include "ImgKit.h"
#include "MagCardDlg.h"
#include "SymbolBarcodeDlg.h"
#include "UsbNetDlg.h"
#include "UtilBase.h"
#include "core/Shell.h"
#include "ui/CommCtrl.h"

namespace {
// As models[0], EVERY_MODEL offers the icon on every model; as nPowerModule, NO_POWER_CHECK skips
// the battery test in OnLButtonUp.
constexpr int EVERY_MODEL = -1;
constexpr int NO_POWER_CHECK = 0;
// The skin's own text colour, which the launcher keeps.
constexpr COLORREF SKIN_TEXT = 0x000000;

// One launcher icon: its control, its picture, the models that have the device, and the module
// whose power is asked about before its demonstration opens.
struct IconRow {
    UINT nId;
    UINT nBitmapId;
    int models[6];   // EVERY_MODEL first: offered on every model; 0 ends the list
    int nPowerModule;
};
// In the order of the icon images 0 to 8.
constexpr IconRow ICONS[] = {
    {IDC_ICON_MAGSWIPE, IDB_MAGSWIPE, {1, 2, 3, 5, 6, 7}, NO_POWER_CHECK},
    {IDC_ICON_SMARTCARD, IDB_SMARTCARD, {5, 6, 7, 20}, NO_POWER_CHECK},
    {IDC_ICON_USBNET, IDB_USBNET, {5, 6, 7}, NO_POWER_CHECK},
    {IDC_ICON_PRINTER, IDB_PRINTER, {5, 6, 7, 20}, NO_POWER_CHECK},
    {IDC_ICON_BARCODE, IDB_BARCODE, {5, 6, 7}, 10},
    {IDC_ICON_PASSPORT, IDB_PASSPORT, {5, 6, 20}, 9},
    {IDC_ICON_FINGER, IDB_FINGER, {EVERY_MODEL}, 5},
    {IDC_ICON_CAMERA, IDB_CAMERA, {EVERY_MODEL}, 6},
    {IDC_ICON_WIRELESS, IDB_WIRELESS, {EVERY_MODEL}, NO_POWER_CHECK},
};

// Exit is left out because OnPaint draws it last, from its own image list.
const UINT PAINT_ORDER[] = {IDC_ICON_MAGSWIPE, IDC_ICON_SMARTCARD, IDC_ICON_PRINTER, IDC_ICON_BARCODE, IDC_ICON_PASSPORT,
                            IDC_ICON_USBNET,   IDC_ICON_FINGER,    IDC_ICON_CAMERA,  IDC_ICON_WIRELESS};
// Unlike PAINT_ORDER this includes Exit, so HitTest can report it.
const UINT HIT_ORDER[] = {IDC_ICON_MAGSWIPE, IDC_ICON_SMARTCARD, IDC_ICON_PRINTER, IDC_ICON_BARCODE, IDC_ICON_PASSPORT,
                          IDC_ICON_EXIT,     IDC_ICON_USBNET,    IDC_ICON_FINGER,  IDC_ICON_CAMERA,  IDC_ICON_WIRELESS};

// Linear search; nullptr for any id without a row, Exit included.
const IconRow* FindIcon(UINT nId)
{
    for (const IconRow& row : ICONS)
        if (row.nId == nId) return &row;
    return nullptr;
}
// A row's position in ICONS is its image index, because OnInitDialog adds the bitmaps in the same
// order: IDC_ICON_PRINTER gives 3. Only meaningful for ids that have a row.
int ImageOf(UINT nId) { return int(FindIcon(nId) - ICONS); }

// Smart Card lists {5, 6, 7, 20, 0, 0}: model 20 matches, model 1 does not. The n != 0 test keeps
// the unfilled entries from matching a model 0.
bool HasDevice(const IconRow& row, int nModel)
{
    if (row.models[0] == EVERY_MODEL) return true;
    for (int n : row.models)
        if (n != 0 && n == nModel) return true;
    return false;
}

// A square screen counts as portrait.
bool IsPortrait() { return GetSystemMetrics(SM_CXSCREEN) <= GetSystemMetrics(SM_CYSCREEN); }
}

BEGIN_MESSAGE_MAP(CDemosDlg, CColorBkDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CDemosDlg::CDemosDlg(CDemosCalls& calls, CWnd* pParent) : CColorBkDialog(IDD_DEMOS_DIALOG, pParent), m_calls(calls) {}

BOOL CDemosDlg::OnInitDialog()
{
    // The base set-up runs first; ApplyDemosSkin expects it.
    CColorBkDialog::OnInitDialog();

    HICON hIcon = ::LoadIconW(UiMainModule(), MAKEINTRESOURCE(IDR_MAINFRAME));
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
    // The skin sets its own colours; the two calls below override them for the launcher.
    ApplyDemosSkin(*this);
    // The launcher is black and keeps the skin's text colour.
    SetBkColor(0x000000);
    SetTextColor(SKIN_TEXT);
    // The big font stays in use for message boxes until OnDestroy clears it.
    SetMessageBoxFont(&m_fontBig);
    // Recorded so that OnSize only relays the dialog out when the orientation actually changes.
    m_bPortrait = IsPortrait();

    // Exit sits in the bottom right corner whatever the template says.
    if (CWnd* pExit = GetDlgItem(IDC_ICON_EXIT)) {
        const CRect rc = ControlRect(IDC_ICON_EXIT);
        // The right edge lands at 239 and the bottom at 297, one pixel inside the 240 x 298 size
        // the skin gives the dialog.
        pExit->MoveWindow(239 - rc.Width(), 297 - rc.Height(), rc.Width(), rc.Height());
    }

    // Room for nine images, one per ICONS row, with PICTURE_MASK as the see-through colour.
    m_ilIcons.Create(ICON_CX, ICON_CY, ILC_COLOR24 | ILC_MASK, 9, 0);
    for (const IconRow& row : ICONS) {
        CBitmap bmp;
        bmp.LoadBitmap(row.nBitmapId);
        m_ilIcons.Add(&bmp, PICTURE_MASK);
    }
    m_ilExit.Create(EXIT_CX, EXIT_CY, ILC_COLOR24 | ILC_MASK, 1, 0);
    CBitmap bmpExit;
    bmpExit.LoadBitmap(IDB_EXIT);
    {
        CClientDC dc(this);
        // The translated caption is drawn into the bitmap itself before the image list takes it.
        // The block releases the client DC once drawing is done.
        IMG_AddTextToBmpBottom(dc.m_hDC, static_cast<HBITMAP>(bmpExit.m_hObject), TranslateText(L"Exit"), 10,
                               static_cast<HFONT>(m_fontBig.m_hObject), 0xE6E6E6, 38, 0);
    }
    m_ilExit.Add(&bmpExit, PICTURE_MASK);
    return TRUE;
}

UINT CDemosDlg::HitTest(CPoint point) { return ControlAt(point, HIT_ORDER); }

void CDemosDlg::OnPaint()
{
    CPaintDC dc(this);
    for (UINT nId : PAINT_ORDER)
        DrawControlImage(&dc, m_ilIcons, ImageOf(nId), nId);
    DrawControlImage(&dc, m_ilExit, 0, IDC_ICON_EXIT);
}

void CDemosDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    // m_bPressed gates the next release, so only a press that lands in this window can open
    // anything.
    m_bPressed = TRUE;
    m_nPressId = HitTest(point);
    CColorBkDialog::OnLButtonDown(nFlags, point);
}

void CDemosDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A release with no press in the launcher before it (a demonstration
    // closed under the stylus) must not open anything.
    if (m_bPressed) {
        m_bPressed = FALSE;
        // The model is asked on every release, including ones that fall on Exit or on no icon.
        const int nModel = m_calls.GetModel();
        // The release point decides, whatever was under the press.
        const UINT nId = HitTest(point);
        // Exit has no ICONS row, so it must be tested before FindIcon.
        if (nId == IDC_ICON_EXIT) {
            OnOK();
        } else if (const IconRow* pRow = FindIcon(nId)) {
            // The device test comes before the power test. Barcode on model 5 passes it and then
            // asks module 10; Passport on model 7 stops here.
            if (!HasDevice(*pRow, nModel))
                ::MessageBoxW(m_hWnd, L"Device not support", L"Demos", MB_OK);
            else if (pRow->nPowerModule != NO_POWER_CHECK && m_calls.CanTurnModulePowerOn(pRow->nPowerModule) == 0)
                ::MessageBoxW(m_hWnd, L"Low voltage. Can\u2019t open application", L"Demos", MB_OK);
            else
                OnIcon(nId);
        }
    }
    CColorBkDialog::OnLButtonUp(nFlags, point);
}

void CDemosDlg::OnIcon(UINT nId)
{
    // The dialogs below are modal, so the launcher waits here until each one closes.
    switch (nId) {
    case IDC_ICON_MAGSWIPE: {
        CMagCardDlg dlg(m_calls, CMagCardDlg::MODE_MAGNETIC, this);
        dlg.DoModal();
        break;
    }
    case IDC_ICON_USBNET: {
        CUSBNetDlg dlg(this);
        dlg.DoModal();
        break;
    }
    case IDC_ICON_BARCODE: {
        CSymbolBarcodeDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_ICON_WIRELESS: StartWireless(); break;
    // || runs the helpers in turn and stops at the first that returns true, so at most one
    // demonstration opens. The cast discards the combined result.
    default:
        // The Passport icon is only a check: no demonstration takes it.
        static_cast<void>(RunPrinterDemo(nId, m_calls, this) || RunSmartCardDemo(nId, m_calls, this) ||
                          RunCameraDemo(nId, m_calls, this) || RunBtFingerDemo(nId, m_calls, this));
        break;
    }
}

void CDemosDlg::StartWireless()
{
    // Zero-initialised, so every field not set below is zero or null; cbSize must hold the
    // structure's size.
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = m_hWnd;
    info.lpVerb = L"open";
    info.lpFile = L"\\Windows\\Wireless.exe";
    info.nShow = SW_SHOWNORMAL;
    // Not waited for, and a failure is not reported: the manager runs on its own.
    ShellExecuteEx(&info);
}

void CDemosDlg::OnSize(UINT nType, int cx, int cy)
{
    // The base handler runs first. Size changes that keep the orientation return without a
    // relayout.
    CColorBkDialog::OnSize(nType, cx, cy);
    const bool bPortrait = IsPortrait();
    if (bPortrait == m_bPortrait) return;
    m_bPortrait = bPortrait;
    // Portrait uses the grid template. Landscape uses the wide template, which only asks for the
    // screen to be rotated.
    UiRelayoutDialog(m_hResource, m_hWnd, MAKEINTRESOURCE(bPortrait ? IDD_DEMOS_DIALOG : IDD_DEMOS_DIALOG_WIDE));
}

void CDemosDlg::OnDestroy()
{
    // The image lists were created in OnInitDialog and are released with the window.
    m_ilIcons.DeleteImageList();
    m_ilExit.DeleteImageList();
    // The boxes' font is the launcher's own: later boxes must not use it.
    SetMessageBoxFont(nullptr);
    CColorBkDialog::OnDestroy();
}
