/* The GDI subset of the terminal: device contexts over windows and bitmaps,
 * pens, brushes, fonts, regions, shapes, text, gradients and blits. Plain C,
 * so a library with C exports can draw through it. Pixels are 24-bit colour;
 * text is drawn with FreeType from the DejaVu fonts. */
#ifndef TVR_UI_WINGDI_H
#define TVR_UI_WINGDI_H

#include "ui/WinUser.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares, with C linkage, the handles, constants, structures and calls through which code draws:
   a device context is made over a window or a memory bitmap, pens, brushes, fonts, bitmaps and
   regions are created as handles and selected into it, and the shape, text, gradient and blit
   calls draw through it. Several structures mirror the BMP file format byte for byte, so their
   field order and packing are part of the interface. Each name without a trailing W that has a W
   form is a macro for it, so string arguments are wide LPCWSTR. */
#define CLR_INVALID 0xFFFFFFFFu
/* Same value as CLR_INVALID, so a colour compared with one matches the other too; a plain RGB
   COLORREF keeps its top byte zero, so neither can be mistaken for a real colour. */
#define CLR_NONE 0xFFFFFFFFu
/* Only the top byte is set, so it differs from CLR_NONE and from every plain RGB value. */
#define CLR_DEFAULT 0xFF000000u

/* Object kinds (GetObjectType). */
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

/* Stock objects. */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

/* Pens. */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
/* A pen given by value, as CreatePenIndirect takes it; the width is a whole POINT, where CreatePen
   takes a single int. */
typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN;

/* Brushes. */
#define BS_SOLID 0
/* These brush styles share the BS_ prefix with the button styles of WinUser.h and overlap in
   value: BS_SOLID and BS_PUSHBUTTON are both 0, BS_PATTERN and BS_AUTOCHECKBOX both 3, so the
   field a value sits in decides its meaning. */
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH;

/* Fonts. */
#define LF_FACESIZE 32
/* Weights step by hundreds from FW_THIN 100 to FW_HEAVY 900, with FW_NORMAL at 400 and FW_BOLD at
   700; FW_DONTCARE, 0, lies below the scale. */
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
/* Pitch values fit the low two bits and the FF_ families the high nibble, so lfPitchAndFamily
   takes one of each joined by OR: FIXED_PITCH | FF_MODERN is 0x31. */
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
/* A font request held wholly by value: the face name is an inline array of LF_FACESIZE (32)
   WCHARs, not a pointer, so the struct can be copied or kept as one block; LOGFONT and the pointer
   names alias this one wide struct. */
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, LOGFONT, *LPLOGFONTW, *LPLOGFONT, *PLOGFONT;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, TEXTMETRIC, *LPTEXTMETRICW, *LPTEXTMETRIC;

/* Bitmaps. */
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    /* Bytes in one row of pixels: at 24 bits a pixel a row of 10 pixels holds 30 bytes, and a BMP
       file pads each row to a multiple of 4 bytes, 32 here. */
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP, *PBITMAP;

#pragma pack(push, 2)
/* Kept under 2-byte packing so bfSize sits at offset 2 and the struct is 14 bytes, a BMP file's
   header; natural alignment would move bfSize to offset 4, grow the struct to 16 and shift fields
   read from file bytes. */
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)

/* Follows the 14-byte file header in a BMP file; its fields add up to 40 bytes, the value biSize
   holds for this layout. */
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    /* A positive height stores rows bottom-up and a negative one top-down, as in the BMP format. */
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

/* bmiColors is declared with one entry, but the colour table runs past the struct: a block for a
   full 8-bit palette needs 40 + 256 * 4 = 1064 bytes, the header plus 256 RGBQUADs. */
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

#define BI_RGB 0
/* With BI_BITFIELDS three DWORD channel masks follow the header in place of a colour table. */
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION;

/* Raster operations. */
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define R2_BLACK 1
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_COPYPEN 13
#define R2_WHITE 16

/* Text. */
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_LEFT 0
#define TA_RIGHT 2
/* TA_CENTER, 6, contains the TA_RIGHT bit, 2, so a horizontal test checks (align & TA_CENTER) ==
   TA_CENTER before TA_RIGHT; TA_LEFT, 0, is what remains when neither bit is set. */
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
/* TA_BASELINE, 24, contains the TA_BOTTOM bit, 8, so baseline is tested first; TA_TOP and
   TA_NOUPDATECP are 0 and show only as absent bits. */
#define TA_BASELINE 24
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
/* DT_TOP and DT_LEFT are 0, so testing uFormat against them is always false; top-left is the case
   where none of the other alignment bits is set. */
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000
#define DT_EDITCONTROL 0x00002000

/* Regions. */
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
/* ALTERNATE and WINDING are the fill modes for CreatePolygonRgn's nFillMode and SetPolyFillMode. */
#define ALTERNATE 1
#define WINDING 2

/* Gradients. */
typedef USHORT COLOR16;
/* A gradient vertex: a position plus four 16-bit COLOR16 channels, twice the width of a COLORREF
   channel. */
typedef struct _TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;
/* Two ULONG indices naming vertices of a gradient; GradientFill takes its mesh as an untyped PVOID
   with a count, and ulMode tells horizontal from vertical rectangles. */
typedef struct _GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT;
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001

/* Device capabilities. */
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

/* Device contexts. */
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject);
BOOL DeleteObject(HGDIOBJ hObject);
int GetObjectW(HGDIOBJ hObject, int cbBuffer, LPVOID pv);
#define GetObject GetObjectW
DWORD GetObjectType(HGDIOBJ hObject);
HGDIOBJ GetStockObject(int nIndex);
HGDIOBJ GetCurrentObject(HDC hdc, UINT uType);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSaved);
int GetDeviceCaps(HDC hdc, int nIndex);
HWND WindowFromDC(HDC hdc);

COLORREF SetTextColor(HDC hdc, COLORREF cr);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF cr);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int nMode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT uAlign);
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int nMode);
int GetROP2(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT pOld);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT pOld);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pPoint);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT pOld);

/* Objects. */
HPEN CreatePen(int nStyle, int nWidth, COLORREF cr);
HPEN CreatePenIndirect(const LOGPEN* pLogPen);
HBRUSH CreateSolidBrush(COLORREF cr);
HBRUSH CreatePatternBrush(HBITMAP hbm);
HBRUSH CreateBrushIndirect(const LOGBRUSH* pLogBrush);
HFONT CreateFontIndirectW(const LOGFONTW* pLogFont);
#define CreateFontIndirect CreateFontIndirectW
/* Takes the LOGFONTW fields one by one in the struct's order, the BYTE fields widened to DWORD and
   the face name given as a pointer. */
HFONT CreateFontW(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, LPCWSTR pszFace);
#define CreateFont CreateFontW
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateBitmap(int cx, int cy, UINT nPlanes, UINT nBitCount, const void* pBits);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pInfo, UINT uUsage, void** ppBits, HANDLE hSection,
                         DWORD dwOffset);
int SetDIBits(HDC hdc, HBITMAP hbm, UINT uStart, UINT cLines, const void* pBits, const BITMAPINFO* pInfo,
              UINT uUsage);
int GetDIBits(HDC hdc, HBITMAP hbm, UINT uStart, UINT cLines, void* pBits, BITMAPINFO* pInfo, UINT uUsage);
/* A bitmap from the bytes of a BMP file (1, 4, 8, 16, 24 or 32 bits a pixel,
 * uncompressed); NULL for anything malformed. */
HBITMAP UiCreateBitmapFromBmp(const BYTE* pFile, size_t cbFile);

/* Regions. */
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* pRect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cxEllipse, int cyEllipse);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* pPoints, int nCount, int nFillMode);
int CombineRgn(HRGN hDest, HRGN hSrc1, HRGN hSrc2, int nMode);
BOOL SetRectRgn(HRGN hRgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN hRgn, int dx, int dy);
int GetRgnBox(HRGN hRgn, LPRECT pRect);
BOOL PtInRegion(HRGN hRgn, int x, int y);
BOOL RectInRegion(HRGN hRgn, const RECT* pRect);
BOOL EqualRgn(HRGN hRgn1, HRGN hRgn2);
BOOL FillRgn(HDC hdc, HRGN hRgn, HBRUSH hbr);
BOOL FrameRgn(HDC hdc, HRGN hRgn, HBRUSH hbr, int w, int h);
int SelectClipRgn(HDC hdc, HRGN hRgn);
int ExtSelectClipRgn(HDC hdc, HRGN hRgn, int nMode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT pRect);
int GetClipRgn(HDC hdc, HRGN hRgn);

/* Drawing. */
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT pOld);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pPoints, int nCount);
BOOL Polygon(HDC hdc, const POINT* pPoints, int nCount);
int SetPolyFillMode(HDC hdc, int nMode);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cxEllipse, int cyEllipse);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT* pRect, HBRUSH hbr);
int FrameRect(HDC hdc, const RECT* pRect, HBRUSH hbr);
BOOL InvertRect(HDC hdc, const RECT* pRect);
BOOL DrawFocusRect(HDC hdc, const RECT* pRect);
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
BOOL DrawEdge(HDC hdc, LPRECT pRect, UINT edge, UINT grfFlags);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF cr);
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL GradientFill(HDC hdc, PTRIVERTEX pVertices, ULONG nVertices, PVOID pMesh, ULONG nMesh, ULONG ulMode);
BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, DWORD dwRop);
BOOL StretchBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                DWORD dwRop);
BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD dwRop);
int StretchDIBits(HDC hdc, int xDest, int yDest, int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc,
                  const void* pBits, const BITMAPINFO* pInfo, UINT uUsage, DWORD dwRop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD cx, DWORD cy, int xSrc, int ySrc, UINT uStartScan,
                      UINT cScanLines, const void* pBits, const BITMAPINFO* pInfo, UINT uUsage);
/* Copies with one colour of the source left out (the platform's TransparentImage). */
BOOL TransparentBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                    UINT crTransparent);
/* TransparentImage is only a macro name for TransparentBlt, so both spell one function, with
   crTransparent as a UINT colour. */
#define TransparentImage TransparentBlt

/* Text. */
int DrawTextW(HDC hdc, LPCWSTR pszText, int nCount, LPRECT pRect, UINT uFormat);
#define DrawText DrawTextW
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR pszText, int nCount);
#define TextOut TextOutW
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT uOptions, const RECT* pRect, LPCWSTR pszText, UINT nCount,
                 const int* pDx);
#define ExtTextOut ExtTextOutW
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR pszText, int nCount, LPSIZE pSize);
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentPoint GetTextExtentPoint32W
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW pMetrics);
#define GetTextMetrics GetTextMetricsW
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR pszText, int nCount, int nMaxExtent, LPINT pnFit, LPINT pDx,
                           LPSIZE pSize);
#define GetTextExtentExPoint GetTextExtentExPointW

int MulDiv(int nNumber, int nNumerator, int nDenominator);

#ifdef __cplusplus
}
#endif

#endif
