/* Windows, messages, input, dialogs and controls of the terminal's screen:
 * the window manager's plain C interface. HWND values stay valid across
 * every library of a process; a handle of a destroyed window is never
 * reused, so a late message to it fails with ERROR_INVALID_WINDOW_HANDLE. */
#ifndef TVR_UI_WINUSER_H
#define TVR_UI_WINUSER_H

#include "core/WinTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares, with C linkage, the window manager's handles, structures, message numbers, style bits
   and calls: windows are made from registered classes and get messages through a WNDPROC, paint
   through device contexts, and dialogs are built from template data a module registers. Many
   constants are enums or masks packed into WPARAM, LPARAM or a style DWORD, and several share a
   value or a bit with another name, so each must be compared in its own field. Each name without a
   trailing W that has a W form is a macro for it, so string arguments are wide. */
typedef struct HBRUSH__* HBRUSH;
typedef struct HPEN__* HPEN;
typedef struct HRGN__* HRGN;
typedef struct HICON__* HICON;
typedef struct HMENU__* HMENU;
/* HCURSOR is the same type as HICON, so a cursor handle passes wherever an icon handle is asked
   for with no cast. */
typedef HICON HCURSOR;
/* HGDIOBJ is void*, so in C any typed handle above converts to it and back without a cast. */
typedef void* HGDIOBJ;
typedef DWORD ATOM;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

/* Puts a resource id in a pointer: the cast through WORD keeps only 16 bits, so 0x12345 becomes id
   0x2345. */
#define MAKEINTRESOURCE(i) ((LPCWSTR)(ULONG_PTR)((WORD)(i)))
/* True when no bit above the low 16 is set, which tells an id made by MAKEINTRESOURCE from a
   string pointer: MAKEINTRESOURCE(100) passes, any pointer at 0x10000 or above fails. */
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
/* Low word first: MAKEWPARAM(id, code) puts code in the high word and id in the low one, the order
   LOWORD and HIWORD read back. */
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
/* Casting each word through short sign-extends it, so positions left of or above the origin come
   out negative: an lParam of 0x0005FFFF gives x = -1 and y = 5. */
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

/* pt is a POINT by value, not a packed LPARAM, so positions there need no GET_X_LPARAM. */
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG, *PMSG;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

/* The fields run cy, cx, y, x, the reverse of CreateWindowExW's x, y, cx, cy arguments, so copying
   them by position swaps size and place. */
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, CREATESTRUCT, *LPCREATESTRUCTW, *LPCREATESTRUCT;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, WNDCLASS, *LPWNDCLASSW, *LPWNDCLASS;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS;

/* hDC and rcItem give the context and box to draw in; itemAction and itemState hold the ODA_ and
   ODS_ bits below. */
typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT, *PDRAWITEMSTRUCT;

/* itemWidth and itemHeight are UINT, so a measured size is never negative. */
typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

/* idFrom is UINT_PTR, pointer-wide, where a control id elsewhere is an int. */
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

/* cbSize is the struct's byte size and fMask holds SIF_ bits naming which of the other fields
   count. */
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

/* Window messages. */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
/* WM_WININICHANGE is another name for WM_SETTINGCHANGE, 0x001A, so one handler case covers both. */
#define WM_WININICHANGE WM_SETTINGCHANGE
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_STYLECHANGED 0x007D
#define WM_SETICON 0x0080
#define WM_GETICON 0x007F
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENUPOPUP 0x0117
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
/* WM_MOUSEFIRST to WM_MOUSELAST spans 0x0200 to 0x0209, including numbers between WM_RBUTTONUP and
   0x0209 that have no name here. */
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSELAST 0x0209
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_CAPTURECHANGED 0x0215
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_HOTKEY 0x0312
#define WM_PRINTCLIENT 0x0318
/* Numbers from WM_USER, 0x0400, are for a window class's own messages and those from WM_APP,
   0x8000, for a program's; dialogs use WM_USER and WM_USER + 1 as DM_GETDEFID and DM_SETDEFID, so
   a dialog's own messages start above those. */
#define WM_APP 0x8000
#define WM_USER 0x0400

/* The window-system-wide message the framework sends to find who handles a
 * control's colours; also reflected to the control. */
#define WM_DISPLAYCHANGE 0x007E

/* WM_ACTIVATE states. */
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

/* WM_SIZE types. */
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

/* Mouse key flags. */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

/* Hit-test codes. */
#define HTERROR (-2)
/* HTERROR and HTTRANSPARENT are negative, so code storing a hit-test code needs a signed type. */
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTBORDER 18

/* Window styles. */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
/* WS_MINIMIZEBOX has the bit of WS_GROUP and WS_MAXIMIZEBOX that of WS_TABSTOP: one bit means a
   caption box on a top-level window and a grouping or tab stop on a child, so the window kind
   decides how it reads. */
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
/* WS_OVERLAPPED is 0, so it only names the absence of WS_POPUP and WS_CHILD; WS_OVERLAPPEDWINDOW
   adds caption, system menu and thick frame but no box bits. */
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_NOACTIVATE 0x08000000L

/* Class styles. */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_PARENTDC 0x0080
#define CS_GLOBALCLASS 0x4000

/* CW_USEDEFAULT is INT_MIN, 0x80000000 as an int, a value no real coordinate or size takes. */
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
/* HWND_DESKTOP and HWND_TOP are both 0, and HWND_TOPMOST and HWND_NOTOPMOST are -1 and -2 cast to
   handles: the argument they are passed as decides their meaning. */
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

/* ShowWindow commands. */
#define SW_HIDE 0
/* SW_SHOWNORMAL and SW_NORMAL share 1, SW_SHOWMAXIMIZED and SW_MAXIMIZE share 3. */
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

/* SetWindowPos flags. */
#define SWP_NOSIZE 0x0001
/* SetWindowPos flags are single bits joined by OR; SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER is
   0x0007. */
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200

/* GetWindow relations. */
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

/* Window words. */
#define GWL_WNDPROC (-4)
/* GWL_ and GWLP_ names of one field share a value, so either spelling may be passed to either
   call; the indices are negative apart from the DWLP_ ones, 0, 8 and 16, which are eight apart,
   the size of a pointer on a 64-bit build. */
#define GWLP_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWLP_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define DWL_MSGRESULT 0
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

/* Redraw flags. */
#define RDW_INVALIDATE 0x0001
/* RDW_ flags come in opposing pairs, RDW_INVALIDATE against RDW_VALIDATE and RDW_ERASE against
   RDW_NOERASE, each a single bit. */
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

/* PeekMessage. */
#define PM_NOREMOVE 0x0000
/* PM_NOREMOVE is 0, so a PeekMessageW call leaves the message queued unless PM_REMOVE is set. */
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

/* Virtual keys. */
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_APPS 0x5D
/* Only the first numeric-pad key is named; VK_MULTIPLY at 0x6A leaves 0x61 to 0x69 for the other
   nine digits, VK_NUMPAD0 + n. */
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
/* The function keys are consecutive, so F n is VK_F1 + n - 1: VK_F12 is 0x70 + 11 = 0x7B. */
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

/* KEYEVENTF_KEYUP set means a release and clear means a press; the flags are single bits joined by
   OR. */
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_SILENT 0x0004

#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
/* MOUSEEVENTF_ABSOLUTE is the top bit of the low word, kept apart from the button and move bits. */
#define MOUSEEVENTF_ABSOLUTE 0x8000

/* System metrics. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50

/* System colours. */
#define COLOR_SCROLLBAR 0
/* COLOR_BTNFACE and COLOR_3DFACE are both 15; indices 10 to 12, 19, 23 and 24 have no name here. */
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_STATIC 25
#define COLOR_STATICTEXT 26

/* Icons. */
#define ICON_SMALL 0
#define ICON_BIG 1
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

/* Dialog styles and codes. */
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
/* DS_SHELLFONT is DS_SETFONT | DS_FIXEDSYS, 0x48. */
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

/* DLGC_WANTALLKEYS and DLGC_WANTMESSAGE share 4, so a control returning either from WM_GETDLGCODE
   sets the same bit. */
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

/* Dialog results and message boxes. */
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
/* IDOK and IDCANCEL are defined only when no earlier header has, so an existing definition wins
   without a redefinition; the results here run 1 to 7. */
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
/* IDC_STATIC is -1, an id kept apart from the positive result codes above. */
#define IDC_STATIC (-1)

#ifndef MB_OK
#define MB_OK 0x00000000u
#endif
#ifndef MB_OKCANCEL
#define MB_OKCANCEL 0x00000001u
#endif
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
/* The low nibble picks the button set and MB_ICONMASK the next nibble: MB_YESNO | MB_ICONQUESTION
   is 0x24, whose & MB_TYPEMASK is 4 and & MB_ICONMASK is 0x20. */
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
/* The icon names are aliases over four values: warning is exclamation, error and stop are hand,
   information is asterisk. */
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
/* MB_APPLMODAL and MB_DEFBUTTON1 are 0, so they name the default and cannot be tested as bits. */
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

/* Static controls. */
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ETCHEDFRAME 0x00000012L
/* Static types are values in the low five bits, not flags: SS_SIMPLE, 0x0B, shares bits with
   SS_ICON, 3, so a type test compares (style & SS_TYPEMASK) == SS_ICON rather than testing style &
   SS_ICON. */
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_SUNKEN 0x00001000L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

/* Buttons. */
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
/* Button types likewise are values under BS_TYPEMASK: BS_AUTORADIOBUTTON, 9, has the bit of
   BS_DEFPUSHBUTTON, 1, so only an equality test after masking tells them apart. */
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
/* BS_CENTER is BS_LEFT | BS_RIGHT and BS_VCENTER is BS_TOP | BS_BOTTOM, so testing BS_LEFT alone
   is also true for centred text; the whole two-bit field must be compared. */
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
/* BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE, 0 to 2, form one value, while BST_PUSHED and
   BST_FOCUS, 4 and 8, are separate bits above it. */
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
/* Notification codes travel in the high word of a WM_COMMAND wParam with the control id in the low
   word, MAKEWPARAM(id, BN_CLICKED) for a click. */
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

/* Owner drawing. */
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
/* ODA_ and ODS_ values are single bits, so itemAction and itemState are read by masking, not by
   equality. */
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020

/* Edit controls. */
#define ES_LEFT 0x0000L
/* ES_LEFT is 0, so left alignment is the absence of ES_CENTER and ES_RIGHT. */
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
/* EM_SETLIMITTEXT is the same message as EM_LIMITTEXT. */
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

/* List boxes. */
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NOSEL 0x4000L
/* LBS_STANDARD mixes list box bits with the window style bits WS_VSCROLL and WS_BORDER, so it goes
   in the whole style DWORD. */
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_SETHORIZONTALEXTENT 0x0194
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_ITEMFROMPOINT 0x01A9
/* LB_ERR and LB_ERRSPACE are negative, so an index result must be kept in a signed type to be told
   from item 0 and up. */
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

/* Combo boxes. */
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
/* CBN_ERRSPACE is -1 while LBN_ERRSPACE is -2, so the two notifications are not interchangeable by
   value. */
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

/* Scroll bars. */
#define SB_HORZ 0
/* The bar kinds 0 to 3 and the scroll codes overlap in value but travel in different arguments;
   each scroll code has a vertical and a horizontal name with one value, so SB_LINEUP and
   SB_LINELEFT are both 0. */
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
/* SIF_ALL is 0x17 and leaves out SIF_DISABLENOSCROLL, 0x08, which must be added by hand when
   wanted. */
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003

/* Dialog templates as data: the control id, class, text, rectangle and
 * styles of each control, in dialog units of the template's font, as a
 * resource editor would lay them out. A module registers its templates,
 * bitmaps and icons once (UiRegisterResources) and names them by id. */
typedef struct tagDLGITEMDATA {
    /* id is an int matching GetDlgItem's nId, and the coordinates are shorts, so a layout stays
       within -32768 to 32767 units. */
    int id;
    LPCWSTR pszClass; /* "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR",
                         "SysListView32", "msctls_trackbar32", "msctls_progress32" or a registered class */
    LPCWSTR pszText;
    short x, y, cx, cy;
    DWORD style; /* WS_CHILD is implied; WS_VISIBLE must be given, as in a resource script */
    DWORD exStyle;
} DLGITEMDATA;

/* One dialog: pItems points at nItems controls in order, and nPointSize goes with pszFont. */
typedef struct tagDLGTEMPLATEDATA {
    UINT id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    LPCWSTR pszCaption;
    LPCWSTR pszFont; /* null: the system's dialog font */
    WORD nPointSize;
    const DLGITEMDATA* pItems;
    UINT nItems;
} DLGTEMPLATEDATA;
typedef const DLGTEMPLATEDATA* LPCDLGTEMPLATEDATA;

/* A picture resource: BMP file bytes, or a painter that draws the picture on
 * a fresh cx x cy bitmap (the pictures the module's own code makes). */
typedef void (*UIPAINTPROC)(HDC hdc, int cx, int cy);
/* One record carries both sources, the BMP bytes with their length and the painter with its size. */
typedef struct tagUIBITMAPRESOURCE {
    UINT id;
    const BYTE* pBmpFile;
    size_t cbBmpFile;
    int cx, cy;
    UIPAINTPROC pfnPaint;
} UIBITMAPRESOURCE;
/* An icon: a picture whose pixels of crTransparent are see-through. */
typedef struct tagUIICONRESOURCE {
    UINT id;
    const BYTE* pBmpFile;
    size_t cbBmpFile;
    int cx, cy;
    UIPAINTPROC pfnPaint;
    /* crTransparent is a COLORREF here, where TransparentBlt takes its colour as a UINT. */
    COLORREF crTransparent;
} UIICONRESOURCE;
/* Pairs a numeric id with a wide string, the id LoadStringW takes as uId. */
typedef struct tagUISTRINGRESOURCE {
    UINT id;
    LPCWSTR pszText;
} UISTRINGRESOURCE;

/* ppDialogs is an array of pointers to templates, while the bitmap, icon and string lists are
   arrays of records; each list comes with its own count. */
typedef struct tagUIRESOURCES {
    const DLGTEMPLATEDATA* const* ppDialogs;
    UINT nDialogs;
    const UIBITMAPRESOURCE* pBitmaps;
    UINT nBitmaps;
    const UIICONRESOURCE* pIcons;
    UINT nIcons;
    const UISTRINGRESOURCE* pStrings;
    UINT nStrings;
} UIRESOURCES;

/* The module handle (HINSTANCE) of the library or program holding pAddress. */
HINSTANCE UiModuleOf(const void* pAddress);
/* The program's own module. */
HINSTANCE UiMainModule(void);
/* Adds the module's resources (kept by pointer: static data). A later table
 * of the same module is searched after the earlier ones. */
BOOL UiRegisterResources(HINSTANCE hModule, const UIRESOURCES* pResources);
/* Takes the id as a UINT, matching DLGTEMPLATEDATA.id. */
const DLGTEMPLATEDATA* UiFindDialogTemplate(HINSTANCE hModule, UINT nId);

/* Window classes. */
ATOM RegisterClassW(const WNDCLASSW* pClass);
#define RegisterClass RegisterClassW
BOOL UnregisterClassW(LPCWSTR pszClass, HINSTANCE hInstance);
#define UnregisterClass UnregisterClassW
BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR pszClass, WNDCLASSW* pClass);
#define GetClassInfo GetClassInfoW
int GetClassNameW(HWND hWnd, LPWSTR pszName, int nMax);
#define GetClassName GetClassNameW

/* Windows. */
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR pszClass, LPCWSTR pszName, DWORD dwStyle, int x, int y, int cx, int cy,
                     HWND hParent, HMENU hMenuOrId, HINSTANCE hInstance, LPVOID pParam);
#define CreateWindowEx CreateWindowExW
/* CreateWindow is a macro passing 0 as the extended style; its eleven arguments follow
   CreateWindowExW's order. */
#define CreateWindow(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a)
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsChild(HWND hParent, HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, UINT uFlags);
BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL bRepaint);
BOOL BringWindowToTop(HWND hWnd);
BOOL GetWindowRect(HWND hWnd, LPRECT pRect);
BOOL GetClientRect(HWND hWnd, LPRECT pRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT pPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT pPoint);
int MapWindowPoints(HWND hFrom, HWND hTo, LPPOINT pPoints, UINT nCount);
HWND GetParent(HWND hWnd);
HWND SetParent(HWND hChild, HWND hNewParent);
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetDesktopWindow(void);
HWND GetTopWindow(HWND hWnd);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND hParent, POINT pt);
BOOL EnumChildWindows(HWND hParent, WNDENUMPROC pfn, LPARAM lParam);
BOOL EnumWindows(WNDENUMPROC pfn, LPARAM lParam);
HWND FindWindowW(LPCWSTR pszClass, LPCWSTR pszName);
#define FindWindow FindWindowW
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pdwProcessId);

/* The LONG forms are narrower than a pointer on a 64-bit build, so a WNDPROC or user-data pointer
   goes through the LONG_PTR forms. */
LONG GetWindowLongW(HWND hWnd, int nIndex);
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG nValue);
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue);
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW

BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText);
int GetWindowTextW(HWND hWnd, LPWSTR pszText, int nMax);
int GetWindowTextLengthW(HWND hWnd);
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW

/* Window regions: the window takes ownership of hRgn. */
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw);
int GetWindowRgn(HWND hWnd, HRGN hRgn);

/* Focus and activation. */
HWND SetFocus(HWND hWnd);
HWND GetFocus(void);
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow(void);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow(void);
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture(void);
HWND GetCapture(void);

/* Messages. */
LRESULT SendMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
/* PostMessageW returns BOOL and SendMessageW the handler's LRESULT, so only a send brings back an
   answer. */
BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD dwThreadId, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
void PostQuitMessage(int nExitCode);
/* wMsgFilterMin and wMsgFilterMax bound a range of message numbers; the FIRST and LAST pairs above
   fit it, WM_KEYFIRST and WM_KEYLAST, 0x0100 to 0x0108, for keyboard input only. */
BOOL GetMessageW(LPMSG pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessageW(LPMSG pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
BOOL TranslateMessage(const MSG* pMsg);
LRESULT DispatchMessageW(const MSG* pMsg);
#define DispatchMessage DispatchMessageW
BOOL WaitMessage(void);
DWORD GetMessagePos(void);
LONG GetMessageTime(void);
BOOL InSendMessage(void);
LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcW
/* CallWindowProcW calls a WNDPROC held as a value, such as one read back through GWLP_WNDPROC. */
LRESULT CallWindowProcW(WNDPROC pfn, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define CallWindowProc CallWindowProcW
UINT RegisterWindowMessageW(LPCWSTR pszName);
#define RegisterWindowMessage RegisterWindowMessageW

/* Timers on the terminal's clock. */
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT uElapse, TIMERPROC pfnTimer);
BOOL KillTimer(HWND hWnd, UINT_PTR nIdEvent);

/* Painting. */
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT pPaint);
/* EndPaint takes the same PAINTSTRUCT that BeginPaint filled, and ReleaseDC the HDC that GetDC or
   GetWindowDC gave; each pair closes what its first call opened. */
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint);
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hdc);
BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase);
BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* pRect);
BOOL UpdateWindow(HWND hWnd);
BOOL RedrawWindow(HWND hWnd, const RECT* pUpdate, HRGN hUpdate, UINT flags);
BOOL GetUpdateRect(HWND hWnd, LPRECT pRect, BOOL bErase);
BOOL ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* pScroll, const RECT* pClip, HRGN hUpdate, LPRECT pUpdate,
                    UINT flags);

/* Scroll bars of windows (WS_VSCROLL / WS_HSCROLL). */
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO pInfo, BOOL bRedraw);
BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO pInfo);
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
BOOL SetScrollRange(HWND hWnd, int nBar, int nMin, int nMax, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, LPINT pnMin, LPINT pnMax);
BOOL ShowScrollBar(HWND hWnd, int nBar, BOOL bShow);
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);

/* Input. */
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD dwExtraInfo);
void mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD dwData, DWORD dwExtraInfo);
/* GetKeyState returns a SHORT; a key held down sets its top bit, which makes the value negative,
   so GetKeyState(VK_SHIFT) < 0 tests it. */
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int nVirtKey);
BOOL GetCursorPos(LPPOINT pPoint);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR pszName);
#define LoadCursor LoadCursorW
BOOL MessageBeep(UINT uType);

/* Dialogs. */
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEDATA pTemplate, HWND hParent, DLGPROC pfnDialog,
                                LPARAM lInitParam);
/* The template is named by a wide string, which may be a MAKEINTRESOURCE id, while the Indirect
   forms take the template data itself. */
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR pszTemplate, HWND hParent, DLGPROC pfnDialog, LPARAM lInitParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEDATA pTemplate, HWND hParent, DLGPROC pfnDialog,
                                LPARAM lInitParam);
/* DialogBoxParamW returns an INT_PTR, the same type EndDialog takes as nResult. */
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR pszTemplate, HWND hParent, DLGPROC pfnDialog, LPARAM lInitParam);
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define CreateDialogParam CreateDialogParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define DialogBoxParam DialogBoxParamW
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProcW(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define DefDlgProc DefDlgProcW
BOOL IsDialogMessageW(HWND hDlg, LPMSG pMsg);
#define IsDialogMessage IsDialogMessageW
HWND GetDlgItem(HWND hDlg, int nId);
/* GetDlgItem and GetDlgCtrlID use int ids, as DLGITEMDATA.id does. */
int GetDlgCtrlID(HWND hWnd);
LRESULT SendDlgItemMessageW(HWND hDlg, int nId, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define SendDlgItemMessage SendDlgItemMessageW
BOOL SetDlgItemTextW(HWND hDlg, int nId, LPCWSTR pszText);
UINT GetDlgItemTextW(HWND hDlg, int nId, LPWSTR pszText, int nMax);
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
BOOL SetDlgItemInt(HWND hDlg, int nId, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nId, BOOL* pbTranslated, BOOL bSigned);
/* uCheck takes the BST_ values above, BST_CHECKED to tick a box. */
BOOL CheckDlgButton(HWND hDlg, int nId, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nId);
BOOL CheckRadioButton(HWND hDlg, int nFirst, int nLast, int nCheck);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
/* MapDialogRect turns a rectangle in dialog units, as templates give them, into pixels in place. */
BOOL MapDialogRect(HWND hDlg, LPRECT pRect);
LONG GetDialogBaseUnits(void);
/* Places a dialog's controls again from another template of the same ids
 * (the portrait and landscape layouts of one dialog). */
BOOL UiRelayoutDialog(HINSTANCE hInstance, HWND hDlg, LPCWSTR pszTemplate);

/* MessageBoxW returns one of the ID result codes above, from IDOK 1 to IDNO 7. */
int MessageBoxW(HWND hOwner, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType);
#define MessageBox MessageBoxW

/* Screen and resources. */
int GetSystemMetrics(int nIndex);
DWORD GetSysColor(int nIndex);
HBRUSH GetSysColorBrush(int nIndex);
/* pszName takes a MAKEINTRESOURCE id, matched against a UIBITMAPRESOURCE id. */
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR pszName);
#define LoadBitmap LoadBitmapW
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR pszName);
#define LoadIcon LoadIconW
HANDLE LoadImageW(HINSTANCE hInstance, LPCWSTR pszName, UINT uType, int cx, int cy, UINT fuLoad);
#define LoadImage LoadImageW
int LoadStringW(HINSTANCE hInstance, UINT uId, LPWSTR pszBuffer, int nMax);
#define LoadString LoadStringW
BOOL DestroyIcon(HICON hIcon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT istepIfAniCur, HBRUSH hbrFlicker, UINT flags);
/* CreateIconFromBitmap takes the see-through colour as UIICONRESOURCE does, so a painted bitmap
   can become an icon. */
HICON CreateIconFromBitmap(HBITMAP hbmColor, COLORREF crTransparent);
BOOL GetIconSize(HICON hIcon, LPSIZE pSize);

/* Rectangles. */
BOOL SetRect(LPRECT pRect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT pRect);
BOOL CopyRect(LPRECT pDst, const RECT* pSrc);
BOOL InflateRect(LPRECT pRect, int dx, int dy);
BOOL OffsetRect(LPRECT pRect, int dx, int dy);
BOOL IntersectRect(LPRECT pDst, const RECT* pSrc1, const RECT* pSrc2);
BOOL UnionRect(LPRECT pDst, const RECT* pSrc1, const RECT* pSrc2);
BOOL SubtractRect(LPRECT pDst, const RECT* pSrc1, const RECT* pSrc2);
BOOL IsRectEmpty(const RECT* pRect);
BOOL EqualRect(const RECT* pRect1, const RECT* pRect2);
BOOL PtInRect(const RECT* pRect, POINT pt);

/* The shell's extra controls: nothing to set up on this screen. */
BOOL SHInitExtraControls(void);

/* Display changes reach the screen: 240 x 320 at the device's portrait angle
 * ("ScreenAngle" of "/Windows/MainMenu.ini", 270 by default) and its half
 * turn, 320 x 240 at the other two. Top-level windows get WM_SETTINGCHANGE,
 * WM_DISPLAYCHANGE and WM_SIZE when the size changes. The screen starts in
 * portrait. The root's screen table keeps the last turn, so that a process
 * presenting the shared screen (termctl) shows it at its turned size. */
void UiSetScreenOrientation(DWORD dwOrientation);
/* The orientation is a DWORD both ways, the type UiSetScreenOrientation takes. */
DWORD UiGetScreenOrientation(void);
/* Back to portrait at the device's portrait angle. */
void UiSetScreenPortrait(void);

#ifdef __cplusplus
}
#endif

#endif
