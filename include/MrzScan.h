/* MrzScan: reads the two 44-character lines of a passport's machine-readable
 * zone (ICAO 9303 TD3) from a series of MRZ camera frames, with the character
 * model "EIGEN.DAT" found in the running program's folder.
 *
 * Frames, for every reader, tool and test of this code base: 8-bit grey, one
 * byte a pixel, rows of exactly width bytes one after another; a frame of
 * any size lies the way an MRZ frame does.
 *
 * MRZ frame layout, the same for the camera and the MRZ readers: 520 x 280
 * bytes, 8-bit grey, rows of exactly 520 bytes. The frame lies bottom-up in
 * memory: row 0 is the bottom of the picture, so MRZ line 2 (document
 * number, dates) is the line nearer row 0 and MRZ line 1 (document code,
 * names) the one farther from it; columns run in reading order. The MRZ
 * camera (CAM_KIND_MRZ) delivers its frames this way, in the sensor's own
 * row order, and MrzScan reads them as they come, unchanged.
 *
 * Results: 0 success, negative values failure. */
#ifndef TVR_MRZSCAN_H
#define TVR_MRZSCAN_H

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Length of one MRZ line; each line buffer holds it and a terminating NUL. */
#define MRZ_LINE_LENGTH 44

/* Reads both lines from nCount frames of nWidth x nHeight bytes. pszLine2
 * receives MRZ line 2 and pszLine1 MRZ line 1, each NUL-terminated and never
 * longer than MRZ_LINE_LENGTH characters (buffers of 45 bytes). 0 when both
 * lines were read completely and the check digits of line 2 hold; -1
 * otherwise (also before TavrinMrzInit), the buffers then holding what was
 * read. */
int TavrinReadMRZFunction(unsigned char** ppFrames, int nCount, int nWidth, int nHeight,
                          char* pszLine2, char* pszLine1) TVR_NOTHROW;

/* Where the dark page margin lies: bit 1 left strip dark, bit 0 right strip
 * dark (0 to 3). Needs no model. */
int TavrinEstimateMRZImageType(unsigned char* pImage, int nWidth, int nHeight) TVR_NOTHROW;

/* ICAO check digit of a field whose last character is its check digit:
 * 0 right, -1 wrong or a character above 'Z'. Needs no model. */
int TavrinMrzCheck(const char* pszField, int nLength) TVR_NOTHROW;

/* Releases the model; always 0. */
int TavrinMrzExit(void) TVR_NOTHROW;

/* Loads "EIGEN.DAT" from the running program's folder: 0 loaded (or already
 * loaded), -1 file missing, unreadable, malformed or out of memory. */
int TavrinMrzInit(void) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
