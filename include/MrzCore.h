/* MrzCore: reads both lines of a passport's machine-readable zone (ICAO 9303
 * TD3) from one grey image by segmentation and template matching, with the
 * templates "batch_templet.dat" found in the running program's folder.
 *
 * Image layout (the same as MrzScan's frames): 8-bit grey, one byte a pixel,
 * rows of exactly width bytes; columns in reading order; bottom-up in memory,
 * so MRZ line 2 is the text line nearer row 0. */
#ifndef TVR_MRZCORE_H
#define TVR_MRZCORE_H

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the result buffer: MRZ line 1 (44 characters), MRZ line 2 (44
 * characters) and a NUL. */
#define MRZ_CORE_RESULT_SIZE 89

/* Reads the image into pszResult (at least MRZ_CORE_RESULT_SIZE bytes):
 * characters 0 to 43 line 1, 44 to 87 line 2, a NUL at 88; a position that
 * could not be classified holds the byte 0xFF. Each position reads only the
 * characters its TD3 field allows (dates and check digits '0'-'9' or '<', the
 * sex 'F', 'M', 'X' or '<'); document and personal numbers give O as 0 and Z
 * as 2. Results: 0 read; -1 the lines
 * could not be segmented (or bad arguments, out of memory); -2 the template
 * file is missing or unusable. The buffer is written only on 0. */
int Passport_MRZ(unsigned char* pImage, int nWidth, int nHeight, char* pszResult) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
