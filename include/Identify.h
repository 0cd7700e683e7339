/* Identify: fingerprint minutiae extraction, templates, verification, search
   and template quality; WSQ compression of grey images. Plain C. */
#ifndef IDENTIFY_H
#define IDENTIFY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Fingerprint minutiae */

/* WSQ compression */

/* A TavrinImg is a 32-byte header followed by the 8-bit grey pixels (rows of
   exactly width bytes). Header fields, big-endian and unsigned: width at byte
   0, height at 2, resolution in pixels per inch at 4; bytes 6 to 31 are not
   read by the encoder and written as zeroes by the decoder. */
#define WSQ_TAVRIN_HEADER_SIZE 32

#ifdef __cplusplus
#define WSQ_NOTHROW noexcept
#else
#define WSQ_NOTHROW
#endif

/* Results of the four calls: 0 done, 87 an argument check failed (nothing
   written), -1 the codec failed. */

/* Encodes width x height raw pixels into out. On entry *size is the capacity
   of out in bytes; those bytes are zeroed first, and an encoding that would
   not fit fails with -1. On success *size is the stream length. ratio >= 1:
   2..127 aim at 8 / ratio bits per pixel, 1 and 128 or more at 0.75. Sides of
   64 to 8192 pixels (fewer than 8192 x 8192 pixels in all). */
int WSQ_EncodeRawToWsq(const unsigned char *raw, int width, int height, unsigned char *out, int *size, int ratio,
                       int ppi) WSQ_NOTHROW;

/* As WSQ_EncodeRawToWsq, with width and height from the image's header; a
   ratio of 0 or below also encodes at 0.75 bit per pixel. */
int WSQ_EncodeTavrinImgToWsq(const unsigned char *img, unsigned char *out, int *size, int ratio) WSQ_NOTHROW;

/* Decodes length bytes of a WSQ stream into raw pixels. On entry *width x
   *height is the capacity of raw in pixels (both at least 1); an image that
   does not fit fails with -1. On success *width and *height hold the image's
   size; on failure they are left as they were. */
int WSQ_DecodeWsqToRaw(const unsigned char *wsq, int length, unsigned char *raw, int *width, int *height) WSQ_NOTHROW;

/* As WSQ_DecodeWsqToRaw into a TavrinImg: the pixels from byte 32 of img on
   (the capacity *width x *height counts pixels, not the header), and on
   success the header with the image's width and height and resolution 500. */
int WSQ_DecodeWsqToTavrinImg(const unsigned char *wsq, int length, unsigned char *img, int *width,
                             int *height) WSQ_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif /* IDENTIFY_H */
