// The templates of the camera demonstration's dialogs.
#include "CameraResources.h"

#include <iterator>

#include "ui/WinUser.h"

namespace {
// Pixel layouts in dialog units of the 8-point template font (6 x 13 base
// units), within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Adding 6, about half of 13, rounds to the nearest unit instead of down, just as DluX adds 3 for
// its 6. For example, the dialog's 298 pixels give (2384 + 6) / 13 = 183 units, and its 240 give
// DluX = 963 / 6 = 160.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }
// Every position and size goes through the pixel-to-unit conversion, so the tables below can be
// written in pixels of the 240 x 298 screen.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD dwStyle)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), dwStyle, 0};
}

constexpr int DIALOG_CX = 240, DIALOG_CY = 298;
// Only styles that carry WS_VISIBLE start shown. The capture dialogs' area and picture statics
// build their style without it, so they stay hidden until the dialog shows them.
constexpr DWORD BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD TITLE = WS_VISIBLE | SS_CENTER;

// Every dialog is a visible popup of the same size at 0,0 in the 8-point font that DluX and DluY
// assume. A different font or point size would throw every converted position off.
constexpr DLGTEMPLATEDATA Template(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, UINT nItems)
{
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(DIALOG_CX), DluY(DIALOG_CY),
                           pszCaption, L"MS Shell Dlg", 8, pItems, nItems};
}

// The menu's captions double as the texts the buttons show. The dialog caption "Finger" is what
// the launcher test waits for.
const DLGITEMDATA MENU_ITEMS[] = {
    Item(IDC_MENU_TITLE, L"STATIC", L"Finger", 10, 16, 220, 24, TITLE),
    Item(IDC_MENU_CALIBRATE, L"BUTTON", L"Calibrate Scanner", 30, 64, 180, 36, BUTTON),
    Item(IDC_MENU_CAPTURE, L"BUTTON", L"Capture Fingerprint", 30, 116, 180, 36, BUTTON),
    // Present but never shown: the transfer is reached from elsewhere.
    Item(IDC_MENU_BLUETOOTH, L"BUTTON", L"Bluetooth Send", 30, 168, 180, 36, WS_TABSTOP | BS_PUSHBUTTON),
    Item(IDOK, L"BUTTON", L"Exit", 30, 236, 180, 36, BUTTON),
};

// The two capture dialogs share one layout.
#define CAPTURE_ITEMS(pszTitle)                                                                  \
    {                                                                                            \
        Item(IDC_CAM_TITLE, L"STATIC", pszTitle, 4, 3, 232, 22, TITLE),                          \
        Item(IDC_CAM_AREA, L"STATIC", L"", 4, 26, 232, 200, SS_LEFT),                            \
        Item(IDC_CAM_PICTURE, L"STATIC", L"", 12, 34, 216, 184, SS_LEFT),                        \
        Item(IDC_CAM_STATUS, L"STATIC", L"", 4, 230, 232, 16, WS_VISIBLE | SS_LEFT),             \
        Item(IDC_CAM_CAPTURE, L"BUTTON", L"Capture", 4, 252, 74, 32, BUTTON),                    \
        Item(IDC_CAM_SAVE, L"BUTTON", L"Save", 83, 252, 74, 32, BUTTON),                         \
        Item(IDCANCEL, L"BUTTON", L"Exit", 162, 252, 74, 32, BUTTON),                            \
    }
// The two capture tables differ only in the title's text, so their ids and positions always match.
const DLGITEMDATA FINGER_ITEMS[] = CAPTURE_ITEMS(L"Capture Fingerprint");
const DLGITEMDATA FACIAL_ITEMS[] = CAPTURE_ITEMS(L"Facial Camera");
#undef CAPTURE_ITEMS

// The ids are the capture dialogs' own, so code that reads IDC_CAM_PICTURE and IDC_CAM_STATUS
// works on both layouts. Here the picture starts visible.
const DLGITEMDATA CALIBRATE_ITEMS[] = {
    // The title in the big font, and room for all six lines of the
    // calibration's values.
    Item(IDC_CAM_TITLE, L"STATIC", L"Calibrate Scanner", 4, 2, 232, 22, TITLE),
    Item(IDC_CAM_PICTURE, L"STATIC", L"", 45, 26, 150, 150, WS_VISIBLE | SS_LEFT),
    Item(IDC_CAM_STATUS, L"STATIC", L"", 4, 178, 232, 88, WS_VISIBLE | SS_LEFT),
    Item(IDC_CAM_CALIBRATE, L"BUTTON", L"Calibrate", 10, 268, 105, 28, BUTTON),
    Item(IDCANCEL, L"BUTTON", L"Exit", 125, 268, 105, 28, BUTTON),
};

const DLGTEMPLATEDATA MENU = Template(IDD_FINGER_MENU, L"Finger", MENU_ITEMS, UINT(std::size(MENU_ITEMS)));
const DLGTEMPLATEDATA FINGER = Template(IDD_FINGER_CAMERA, L"Capture Fingerprint", FINGER_ITEMS,
                                        UINT(std::size(FINGER_ITEMS)));
const DLGTEMPLATEDATA FACIAL = Template(IDD_FACIAL_CAMERA, L"Facial Camera", FACIAL_ITEMS,
                                        UINT(std::size(FACIAL_ITEMS)));
const DLGTEMPLATEDATA CALIBRATE = Template(IDD_FINGER_CALIBRATE, L"Calibrate Scanner", CALIBRATE_ITEMS,
                                           UINT(std::size(CALIBRATE_ITEMS)));

// Each template is listed once. RESOURCES fills only the dialog pair and leaves the other three
// pointer and count pairs null and zero.
const DLGTEMPLATEDATA* const DIALOGS[] = {&MENU, &FINGER, &FACIAL, &CALIBRATE};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterCameraResources()
{
    // The local static's initialiser runs once per process, so repeated demo runs register the
    // templates only once. Its result is discarded, and a failed registration is not tried again.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
