// What both keyboards share: the library's pictures (icons and the
// magnifier bitmap), its window class, the caller's label font, and the
// drawing and typing of one key.
#pragma once

#include "ui/Afx.h"

// Icon resources of the grid keyboard.
constexpr UINT IDI_GRID_LAYOUT1 = 129;
constexpr UINT IDI_GRID_LAYOUT0 = 130;
constexpr UINT IDI_GRID_BACK = 131;
constexpr UINT IDI_GRID_LEFT = 132;
constexpr UINT IDI_GRID_RIGHT = 133;
constexpr UINT IDI_GRID_SPACE = 134;
constexpr UINT IDI_GRID_HIDE = 135;
constexpr UINT IDI_GRID_LAYOUT2 = 138;
constexpr UINT IDI_GRID_LAYOUT3 = 139;
// Icon resources of the QWERTY keyboard.
constexpr UINT IDI_CAPS_OFF = 144;
constexpr UINT IDI_CAPS_ON = 145;
constexpr UINT IDI_LEFT = 147;
constexpr UINT IDI_ENTER = 148;
constexpr UINT IDI_RIGHT = 149;
constexpr UINT IDI_BACK = 150;
// The magnifier's outline and background.
constexpr UINT IDB_MAGNIFIER = 4002;
constexpr int MAGNIFIER_BITMAP_SIZE = 48;
constexpr COLORREF MAGNIFIER_TRANSPARENT = 0x0000FF;

// Window styles: an owned pop-up in screen coordinates, or a child of the
// parent; neither is visible until shown.
constexpr DWORD KEYBOARD_POPUP_STYLE = 0xC0800000;
constexpr DWORD KEYBOARD_CHILD_STYLE = 0x40800000;
constexpr DWORD MAGNIFIER_STYLE = 0xC0000000;

constexpr UINT_PTR PEN_WATCH_TIMER = 100;
constexpr UINT PEN_WATCH_PERIOD_MS = 50;
constexpr UINT MAGNIFIER_ID = 1110;
constexpr COLORREF MAGNIFIER_TEXT_COLOUR = 0x000080;
constexpr int MAGNIFIER_FONT_GROWTH = 10;

// The library's own module: its resources are found there.
HINSTANCE SoftKeysModule();
HICON LoadKeyIcon(UINT nId);
// The shared magnifier bitmap, loaded by the first keyboard window.
CBitmap* MagnifierBitmap();
// The window class of the keyboards and the magnifier.
LPCWSTR KeyboardClassName();

// The label font set by KEY_SetTextFont (not owned, may be null).
extern CFont* g_pTextFont;
HFONT TextFontHandle();

struct KeyColours {
    COLORREF crText;
    COLORREF crBorder;
    COLORREF crTop;
    COLORREF crBottom;
};
// A 1-pixel border, a vertical gradient inside it and the label centred on
// one line. The label is drawn with the font when there is one.
void DrawKey(CDC& dc, const CRect& rcKey, LPCWSTR pszLabel, const KeyColours& colours, HFONT hFont);
void FillVerticalGradient(CDC& dc, const CRect& rc, COLORREF crTop, COLORREF crBottom);

// Makes the receive window active, so that the typed key reaches it.
void ActivateReceiveWindow(HWND hReceive);
// One key-down of the key, or Shift down, the key down, Shift up. The key
// itself is never released: the receiving edit fields type on key-down.
void SendKeyDown(BYTE nVirtualKey, bool bShifted);
