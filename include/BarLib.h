/* BarLib: the barcode decoder of the algorithm SDK. One call finds and
 * decodes the barcode in an 8-bit grey picture: EAN-13 (a UPC-A code reads as
 * EAN-13 with a leading 0), EAN-8, UPC-E, Code 128, Code 93, Code 39,
 * Codabar, Interleaved 2 of 5, DataBar and QR Code, bars upright or lying.
 *
 * The picture is one byte a pixel, rows of exactly width bytes one after
 * another, no header. The decoder keeps no state between calls and starts no
 * thread; any number of calls may run at once. */
#ifndef TVR_BARLIB_H
#define TVR_BARLIB_H

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size in bytes of the caller's text buffer, terminator included. */
#define BAR_TEXT_SIZE 4096
/* Largest width or height accepted. */
#define BAR_MAX_SIDE 16384

#define BAR_NOT_FOUND 0          /* no barcode could be read */
#define BAR_ERR_ARGUMENT (-1)    /* null pointer, or a side outside 1..BAR_MAX_SIDE */
#define BAR_ERR_DECODER (-2)     /* out of memory, or the decoder failed */
#define BAR_ERR_TEXT_TOO_LONG (-3) /* the code holds BAR_TEXT_SIZE bytes or more */

/* Decodes the barcode in a nWidth x nHeight picture into pszText, which must
 * hold BAR_TEXT_SIZE bytes. Result: the length of the decoded text (1 or
 * more; the text is NUL-terminated after it, and may itself hold NUL bytes
 * for binary QR contents), or one of the codes above, pszText (when not null)
 * then holding an empty string. When a picture shows several codes, the
 * first one the decoder reports is given. */
int BAR_decode_code(const unsigned char* pImage, int nWidth, int nHeight, char* pszText) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif /* TVR_BARLIB_H */
