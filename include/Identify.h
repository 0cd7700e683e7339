/* Identify: fingerprint minutiae extraction, templates, verification, search
   and template quality; WSQ compression of grey images; slap splitting, and
   the face, MRZ and barcode entries (sections at the end). Plain C.

   Fingerprint images are 8-bit grey, one byte a pixel, row after row with no
   padding and no header, taken as 500 dpi. A template is the 1024-byte record
   MNT_GetCharacter writes. The library starts no thread and keeps no state
   between calls: every export may be called from several threads at once.
   The face and MRZ entries are the exception: their engines are set up once
   for the process and serve one caller at a time. */
#ifndef IDENTIFY_H
#define IDENTIFY_H

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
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
                     MntImageInfo* info) TVR_NOTHROW;
int FINGER_GetFeature(const unsigned char* image, int width, int height, unsigned char* record, int recordSize,
                      MntImageInfo* info) TVR_NOTHROW;

/* Similarity of two templates, 0 or more; 0 when either is null. */
int MNT_Verify(const unsigned char* probe, const unsigned char* gallery) TVR_NOTHROW;
int FINGER_Verify(const unsigned char* probe, const unsigned char* gallery) TVR_NOTHROW;

/* Index of the first stored template (in the order tried) that scores at
   least MNT_MATCH_THRESHOLD against the probe, or -1; count must be 1..2560.
   Each template is read through its own pointer; a null one matches nothing. */
int MNT_Search(const unsigned char* const* templates, int count, const unsigned char* probe) TVR_NOTHROW;
int FINGER_Search(const unsigned char* const* templates, int count, const unsigned char* probe) TVR_NOTHROW;

/* Quality 0..100 of a template with the figures of its image; 1 for a
   template without minutiae, 0 when record or info is null or a side of the
   image is below 12 pixels. */
int MNT_GetMntQuality(const unsigned char* record, int width, int height, const MntImageInfo* info) TVR_NOTHROW;
int FINGER_GetFeatureQuality(const unsigned char* record, int width, int height, const MntImageInfo* info) TVR_NOTHROW;

/* WSQ compression */

/* A TavrinImg is a 32-byte header followed by the 8-bit grey pixels (rows of
   exactly width bytes). Header fields, big-endian and unsigned: width at byte
   0, height at 2, resolution in pixels per inch at 4; bytes 6 to 31 are not
   read by the encoder and written as zeroes by the decoder. */
#define WSQ_TAVRIN_HEADER_SIZE 32

/* Results of the four calls: 0 done, 87 an argument check failed (nothing
   written), -1 the codec failed. */

/* Encodes width x height raw pixels into out. On entry *size is the capacity
   of out in bytes; those bytes are zeroed first, and an encoding that would
   not fit fails with -1. On success *size is the stream length. ratio >= 1:
   2..127 aim at 8 / ratio bits per pixel, 1 and 128 or more at 0.75. Sides of
   64 to 8192 pixels (fewer than 8192 x 8192 pixels in all). */
int WSQ_EncodeRawToWsq(const unsigned char *raw, int width, int height, unsigned char *out, int *size, int ratio,
                       int ppi) TVR_NOTHROW;

/* As WSQ_EncodeRawToWsq, with width and height from the image's header; a
   ratio of 0 or below also encodes at 0.75 bit per pixel. */
int WSQ_EncodeTavrinImgToWsq(const unsigned char *img, unsigned char *out, int *size, int ratio) TVR_NOTHROW;

/* Decodes length bytes of a WSQ stream into raw pixels. On entry *width x
   *height is the capacity of raw in pixels (both at least 1); an image that
   does not fit fails with -1. On success *width and *height hold the image's
   size; on failure they are left as they were. */
int WSQ_DecodeWsqToRaw(const unsigned char *wsq, int length, unsigned char *raw, int *width, int *height) TVR_NOTHROW;

/* As WSQ_DecodeWsqToRaw into a TavrinImg: the pixels from byte 32 of img on
   (the capacity *width x *height counts pixels, not the header), and on
   success the header with the image's width and height and resolution 500. */
int WSQ_DecodeWsqToTavrinImg(const unsigned char *wsq, int length, unsigned char *img, int *width,
                             int *height) TVR_NOTHROW;

/* Slap splitting */

/* One finger handed out by MNT_SnipFingerImage: height rows of width bytes.
   The pixels are allocated with C++'s global operator new and belong to the
   caller: release them with operator delete, or with MNT_FreeFingerImage. A
   finger the splitter found but could not cut comes with no pixels and
   width and height 0. */
typedef struct FingerImage {
    unsigned char* pixels;
    int width;
    int height;
} FingerImage;

/* Cuts a flat image of four fingers or two thumbs, taken as 250 dpi, into
   single fingers. On entry *count is the number of fingers expected and the
   room in fingers; on success *count is the number handed out (never more
   than asked for) and fingers[0 .. *count - 1] hold them, left to right.
   trim non-zero narrows every finger to its first (width rounded down to a
   multiple of 4) pixels a row. 1 done; 0 when image, count or fingers is
   null, a side or *count is below 1, no finger was found, or memory ran
   out (then no finger image of this call is left allocated). */
int MNT_SnipFingerImage(const unsigned char* image, int width, int height, int* count, FingerImage* fingers,
                        int trim) TVR_NOTHROW;

/* Releases a finger's pixels and clears the entry; a null entry or one
   without pixels is accepted. */
void MNT_FreeFingerImage(FingerImage* finger) TVR_NOTHROW;

/* Faces, over the face engine FaceMatch. The engine is process-wide: one
   caller at a time from FACE_InitFaceSdk to FACE_DestroyFaceSdk. Results
   are the engine's own codes (0 success, negative failure) unless said
   otherwise; the engine's message texts are not passed on. */

/* Sets up face detection, feature extraction and matching with the model
   files "TavrinData1.dat" and "TavrinData2.dat" of folder (a path ending in
   its separator). Engines already set up are kept. 0 done; -1 failed, and
   every engine is released. */
int FACE_InitFaceSdk(const char* folder) TVR_NOTHROW;
/* FACE_InitFaceSdk with the terminal's "/windows/" folder. */
int FACE_Init(void) TVR_NOTHROW;

/* The largest face template in bytes; -1 before a successful set-up. */
int FACE_GetMaxFeatureSize(void) TVR_NOTHROW;

/* Whether the image shows a face: 0 yes, -4 no. bitsPerPixel 8 (grey) or
   24 (blue, green, red); setting is the smallest face side to look for, in
   pixels. -1 when a side is outside 1..65535, bitsPerPixel is below 8, or
   memory ran out. */
int FACE_DetectFace(const unsigned char* image, int width, int height, int bitsPerPixel, int setting) TVR_NOTHROW;

/* Finds the face and its eyes and writes its template into feature. On
   entry *size is the room in feature, at least FACE_GetMaxFeatureSize();
   afterwards it holds the template's length. -1 when feature or size is
   null, the room is too small (nothing is then written), or the image's
   shape is refused as by FACE_DetectFace. */
int FACE_ExtractFeature(const unsigned char* image, int width, int height, int bitsPerPixel, unsigned char* feature,
                        int* size, int setting) TVR_NOTHROW;

/* Compares two templates: 0 and *score in 0..5000 (higher is more alike). */
int FACE_Verify(const unsigned char* probe, int probeLength, const unsigned char* gallery, int galleryLength,
                int* score) TVR_NOTHROW;

/* Release every face engine: 0 done, -1 failed. */
int FACE_DestroyFaceSdk(void) TVR_NOTHROW;
int FACE_Exit(void) TVR_NOTHROW;

/* Passport MRZ, over the MRZ reader MrzScan (frames as include/MrzScan.h
   describes them). The reader's model is process-wide: MRZ_Init once, then
   one read at a time, then MRZ_Exit. */

/* Loads the reader's model "EIGEN.DAT" from the running program's folder:
   0 loaded (or already loaded), -1 not. */
int MRZ_Init(void) TVR_NOTHROW;
/* Releases the model; 0. */
int MRZ_Exit(void) TVR_NOTHROW;

/* Reads the two 44-character MRZ lines from count frames of width x height
   bytes into line2 and line1 (45 bytes each, NUL-terminated): 0 both read
   completely, -1 otherwise. */
int MRZ_ParseImages(unsigned char** frames, int count, int width, int height, char* line2,
                    char* line1) TVR_NOTHROW;
/* MRZ_ParseImages with three further arguments that are not read. */
int MRZ_ParseImages2(unsigned char** frames, int count, int width, int height, char* line2, char* line1,
                     void* reserved, int reserved1, int reserved2) TVR_NOTHROW;

/* Where the dark page margin lies in a frame: bit 1 left, bit 0 right. */
int MRZ_EstimateImageType(unsigned char* image, int width, int height) TVR_NOTHROW;

/* ICAO check digit of a field whose last character is its check digit:
   0 right, -1 wrong. */
int MRZ_Check(const char* field, int length) TVR_NOTHROW;

/* Not offered: always -1. */
int PASSPORT_DecodeMRZToString(void) TVR_NOTHROW;

/* Barcodes, over the barcode decoder BarLib (include/BarLib.h) */

#define BARCODE_TEXT_SIZE 4096

/* Decodes the barcode in an 8-bit grey image (rows of width bytes) into
   text, which holds BARCODE_TEXT_SIZE bytes: the text's length (1 or more),
   0 when no code could be read, or BarLib's negative codes. */
int BARCODE_DecodeToString(const unsigned char* image, int width, int height, char* text) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif /* IDENTIFY_H */
