/* IrisLib and IrisLibHd: pupil and limbus location, image quality, iris code
 * encoding and template matching for near-infrared eye images. Both libraries
 * export the same functions; IrisLibHd is built for 1000-dpi images and
 * differs only in its fixed pupil and iris radius bounds.
 *
 * Eye image layout: 8-bit grey, one byte a pixel, rows of exactly width
 * bytes, top row first. Circles are centre x (to the right), centre y
 * (downward) and radius, in pixels of the caller's image.
 *
 * Results: 0 success; -1 out of memory or the coarse pupil location failed;
 * -2 bad arguments or the fine location failed; -3 unusable geometry or image
 * content. The encoder returns the template length on success. */
#ifndef TVR_IRISLIB_H
#define TVR_IRISLIB_H

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An iris template: the code (128 angular positions of 12 bytes) followed by
 * the validity mask (one byte per angular position; bit 7 - i tells whether
 * radial sample i of that position is iris). */
#define IRIS_TEMPLATE_LENGTH 1664
#define IRIS_CODE_LENGTH 1536
#define IRIS_MASK_LENGTH 128

/* The location block of the encoder and the quality call: word 0 is never
 * touched; words 1 to 3 pupil x, y, r; words 4 to 6 iris x, y, r. */
#define IRIS_BLOCK_WORDS 7

/* Locates the eye and writes its template (IRIS_TEMPLATE_LENGTH bytes) and
 * the two circles into pBlock words 1 to 6. Returns IRIS_TEMPLATE_LENGTH;
 * -1 or -2 when the location failed (as IrisLibLocationArm); -3 when the
 * circles found cannot be unwrapped, -1 when memory ran out, -2 for a null
 * block or template. The template is written only on success. */
int IrisLibEncoderArm(const unsigned char* pImage, int nWidth, int nHeight, int* pBlock,
                      unsigned char* pTemplate) TVR_NOTHROW;

/* Locates the pupil and the iris. Returns 0 and writes the six outputs; -1
 * when the coarse pupil location failed (also for a null image or one too
 * small to search); -2 when the fine location failed or an output pointer is
 * null. Nothing is written on failure. */
int IrisLibLocationArm(const unsigned char* pImage, int nWidth, int nHeight, int* pPupilX,
                       int* pPupilY, int* pPupilR, int* pIrisX, int* pIrisY, int* pIrisR) TVR_NOTHROW;

/* Compares two templates. Returns 0 and *pScore = 1 - the smallest weighted
 * masked Hamming distance over nine angular shifts (1.0 for identical codes);
 * -2 and *pScore = -1.0 when a template pointer is null or a length is not
 * IRIS_TEMPLATE_LENGTH (-2 without writing when pScore is null); -3 and
 * *pScore = -1.0 when the two masks leave no valid sample in common at any
 * shift, so that no score can be given. */
int IrisLibMatcherArm(const unsigned char* pTemplate1, int nLength1, const unsigned char* pTemplate2,
                      int nLength2, float* pScore) TVR_NOTHROW;

/* Rates an eye image: the strength of its pupil's circle (0 when no pupil
 * could be searched). pBlock words 1 to 3 receive the coarse pupil circle
 * (zeros when the image could not be searched); pBlock may be null. */
int IrisLibQulityCheck(const unsigned char* pImage, int nWidth, int nHeight, int* pBlock) TVR_NOTHROW;

/* Kept for callers of older versions: does nothing and returns 0. */
int initEncoderArm(void) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
