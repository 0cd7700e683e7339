/* Identify: fingerprint minutiae extraction, templates, verification, search
   and template quality; WSQ compression of grey images. Plain C.

   Fingerprint images are 8-bit grey, one byte a pixel, row after row with no
   padding and no header, taken as 500 dpi. A template is the 1024-byte record
   MNT_GetCharacter writes. The library starts no thread and keeps no state
   between calls: every export may be called from several threads at once. */
#ifndef IDENTIFY_H
#define IDENTIFY_H

#ifdef __cplusplus
#define IDENTIFY_NOTHROW noexcept
extern "C" {
#else
#define IDENTIFY_NOTHROW
#endif

/* Fingerprint minutiae */

#define MNT_TEMPLATE_SIZE 1024
#define MNT_MATCH_THRESHOLD 1200 /* scores from here on count as the same finger */
#define MNT_SEARCH_MAX 2560

/* Figures about the image an extraction worked on, in 12 x 12 blocks at
   500 dpi; MNT_GetMntQuality reads them back. */
typedef struct MntImageInfo {
    int blockCount;    /* blocks of the grid */
    int measuredCount; /* blocks whose ridge alignment could be measured */
    int goodCount;     /* blocks of good quality */
} MntImageInfo;

/* Writes a 1024-byte template (also when no minutia was found) and the image
   figures. 1 done; 0 when image, record or info is null, recordSize is below
   1024, or no template could be made (a side below 50 pixels; images over
   512 pixels are cut to the 512 x 512 window of strongest ridges, in a copy:
   the caller's image is only read). */
int MNT_GetCharacter(const unsigned char* image, int width, int height, unsigned char* record, int recordSize,
                     MntImageInfo* info) IDENTIFY_NOTHROW;
int FINGER_GetFeature(const unsigned char* image, int width, int height, unsigned char* record, int recordSize,
                      MntImageInfo* info) IDENTIFY_NOTHROW;

/* Similarity of two templates, 0 or more; 0 when either is null. */
int MNT_Verify(const unsigned char* probe, const unsigned char* gallery) IDENTIFY_NOTHROW;
int FINGER_Verify(const unsigned char* probe, const unsigned char* gallery) IDENTIFY_NOTHROW;

/* Index of the first stored template (in the order tried) that scores at
   least MNT_MATCH_THRESHOLD against the probe, or -1; count must be 1..2560.
   Each template is read through its own pointer; a null one matches nothing. */
int MNT_Search(const unsigned char* const* templates, int count, const unsigned char* probe) IDENTIFY_NOTHROW;
int FINGER_Search(const unsigned char* const* templates, int count, const unsigned char* probe) IDENTIFY_NOTHROW;

/* Quality 0..100 of a template with the figures of its image; 1 for a
   template without minutiae, 0 when record or info is null or a side of the
   image is below 12 pixels. */
int MNT_GetMntQuality(const unsigned char* record, int width, int height, const MntImageInfo* info) IDENTIFY_NOTHROW;
int FINGER_GetFeatureQuality(const unsigned char* record, int width, int height, const MntImageInfo* info) IDENTIFY_NOTHROW;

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
