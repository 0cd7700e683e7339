/* ImgKit: the maker's image library. Frames, BMP images and image files
 * drawn into windows, text in windows and under bitmaps, BMP headers for
 * 24-bit frames, JPEG decoding and JPEG 2000 <-> JPEG conversion.
 *
 * Texts and file paths are wide and name terminal paths, except the paths of
 * IMG_ImageConvert, which are narrow (UTF-8). Every export returns IMG_OK (0)
 * or one of the negative IMG_ERR_ codes below; bad input never crashes.
 *
 * Layouts.
 * - 24-bit frame: what CAM_DecodeToBmp writes (CamHub.h) and nothing else:
 *   the pixel array of a bottom-up 24-bit DIB without a header, three bytes a
 *   pixel in the order blue, green, red, rows of exactly width * 3 bytes
 *   with no padding, the bottom row of the picture first.
 * - BMP image: a whole BMP file in memory: a 14-byte file header, a 40-byte
 *   info header, then the rows (bottom row first, blue-green-red, each row
 *   padded with zeros to a multiple of four bytes). */
#ifndef TVR_IMGKIT_H
#define TVR_IMGKIT_H

#include "core/WinTypes.h"

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Image file formats of IMG_ImageConvert. */
#define IMG_FORMAT_JP2 4 /* JPEG 2000: a JP2 file or a bare codestream */
#define IMG_FORMAT_JPG 6 /* JPEG (JFIF) */

/* Results. */
#define IMG_OK 0
#define IMG_ERR_ARGUMENT (-1)  /* null pointer, bad size, margin or format number */
#define IMG_ERR_NOT_READY (-2) /* IMG_InitImageFactory has not been called */
#define IMG_ERR_FILE (-3)      /* a file cannot be opened, read or written */
#define IMG_ERR_FORMAT (-4)    /* the data is not a valid image of the format */
#define IMG_ERR_TOO_LARGE (-5) /* a side over 16384 pixels, over 16 Mpixels or a file over 64 MiB */
#define IMG_ERR_BUFFER (-6)    /* a buffer smaller than the image needs */
#define IMG_ERR_NO_MEMORY (-7)
#define IMG_ERR_DRAW (-8) /* the window, device context or bitmap cannot be drawn on */

/* BMP images written by this library: header bytes before the pixels. */
#define IMG_BMP_HEADER_SIZE 54

/* Sets up the image factory (reference counted): IMG_ImageConvert and
 * IMG_DrawFileImage need it; the other calls do not. */
int IMG_InitImageFactory(void) TVR_NOTHROW;
/* Releases one IMG_InitImageFactory; IMG_ERR_NOT_READY when none is held. */
int IMG_ExitImageFactory(void) TVR_NOTHROW;

/* Decodes pszSource as nSourceFormat and writes pszDest in nDestFormat
 * (IMG_FORMAT_JP2 or IMG_FORMAT_JPG). The destination appears whole or not at
 * all: on any failure an existing destination is left unchanged. */
int IMG_ImageConvert(const char* pszSource, int nSourceFormat, const char* pszDest, int nDestFormat) TVR_NOTHROW;

/* Draws a JPEG, JPEG 2000, BMP or PNG file into pRect of the device context,
 * scaled to fit with its aspect ratio kept and centred; the rest of the
 * rectangle is left as it is. */
int IMG_DrawFileImage(HDC hdc, const RECT* pRect, const WCHAR* pszPath) TVR_NOTHROW;

/* Shows a 24-bit frame (nWidth * nHeight * 3 bytes, layout above) in the
 * window: scaled to fit its client area with the aspect ratio kept, centred
 * on black. The library keeps its own copy, so the picture survives later
 * repaints and the caller may reuse its buffer at once; the next call
 * replaces it. */
int IMG_DisplayRGB24BmpData(HWND hWnd, const void* pFrame, int nWidth, int nHeight) TVR_NOTHROW;

/* Makes pszText the window's text and paints it in crText from then on, on
 * the background its parent gives the control, aligned as the control's
 * style says. hFont NULL keeps the window's own font. */
int IMG_DisplayTextInWnd(HWND hWnd, const WCHAR* pszText, HFONT hFont, COLORREF crText) TVR_NOTHROW;

/* Draws pszText on hBitmap, transparent, centred between nLeftMargin and
 * nRightMargin (pixels from the bitmap's left and right edges), with the
 * bottom of the text line nSize pixels above the bitmap's bottom edge.
 * hdc is any device context of the screen, or a memory device context that
 * already holds hBitmap. hFont NULL uses the default font. */
int IMG_AddTextToBmpBottom(HDC hdc, HBITMAP hBitmap, const WCHAR* pszText, int nSize, HFONT hFont, COLORREF crText,
                           int nLeftMargin, int nRightMargin) TVR_NOTHROW;

/* Writes a BMP image of the 24-bit frame into pDest (cbDest bytes). It needs
 * 54 + height * (width * 3 rounded up to a multiple of 4) bytes, which is
 * cbFrame + 54 for the widths the cameras use; cbFrame must be at least
 * width * height * 3. pDest and pFrame must not overlap. */
int IMG_AddBmpHeaderToRGB24(void* pDest, int cbDest, const void* pFrame, int cbFrame, int nWidth,
                            int nHeight) TVR_NOTHROW;

/* Decodes a JPEG file into a new BMP image (layout above) that the caller
 * frees with delete[]; *ppImage is NULL on failure. The optional outputs
 * receive the width, the height and the image's size in bytes. */
int IMG_LoadFileJpegToBmpData(const WCHAR* pszPath, BYTE** ppImage, int* pnWidth, int* pnHeight,
                              int* pcbImage) TVR_NOTHROW;

/* Paints a BMP image (24-bit, or one this library wrote) into the window's
 * client area, scaled to fit with the aspect ratio kept, centred on black,
 * and marks the window painted. No copy is kept: call it from the paint
 * handler. The image must be as long as its header says. */
int IMG_DisplayBmpInWnd(HWND hWnd, const BYTE* pImage) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
