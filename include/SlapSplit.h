/* Slap segmentation: cuts a flat image of the four fingers of one hand, or of
 * the two thumbs, into single-finger images with their finger position codes,
 * sizes, centres, angles and boxes.
 *
 * This header is C++ on purpose: the exports are C++ functions, and callers
 * bind them by their decorated names, which carry the parameter types below.
 * Change no type, no order and no struct name here without changing every
 * caller. */
#ifndef TVR_SLAPSPLIT_H
#define TVR_SLAPSPLIT_H

#ifndef __cplusplus
#error "SlapSplit.h declares C++ functions: include it from C++"
#endif

/* ---- Records -------------------------------------------------------------- */

/* One finger of a result: twelve 32-bit words, the image address being
 * pointer-sized in this build. */
struct SlapFingerRecord {
    unsigned char* pImage; /* nHeight rows of nWidth bytes, owned by the result; null when not cut */
    int nPosition;         /* finger position code 1..10 (0, 1, 2, ... from SeparateImages) */
    int nHeight;           /* box height in input pixels (bottom - top + 1) */
    int nWidth;            /* box width in input pixels (right - left + 1) */
    int nCenterX;          /* centre column, input pixels */
    int nCenterY;          /* centre row, input pixels */
    float fAngle;          /* finger direction in radians */
    float fFixed;          /* 15.0 */
    int nTop;              /* first row of the box */
    int nLeft;             /* first column of the box */
    int nBottom;           /* last row of the box */
    int nRight;            /* last column of the box */
};

struct SlapSplitResultType {
    int nSlapType;              /* 13, 14, 15, or 0 when undetermined */
    int nFingerCount;           /* number of records in pFingers */
    SlapFingerRecord* pFingers; /* owned by the result */
};

/* Output of SlapSplitCent2: fifteen signed 32-bit integers. */
struct FingerInfo {
    int nCenterY;
    int nCenterX;
    int nAngle;      /* in units of two degrees */
    int nFixed;      /* 15 */
    int nHeight;
    int nWidth;
    int nPosition;
    int nTopLeftRow;
    int nTopLeftCol;
    int nTopRightRow;
    int nTopRightCol;
    int nBottomLeftRow;
    int nBottomLeftCol;
    int nBottomRightRow;
    int nBottomRightCol;
};

/* ---- Slap types and result codes ------------------------------------------ */

#define SLAP_TYPE_UNKNOWN 0
#define SLAP_TYPE_RIGHT_FOUR 13 /* position codes 2, 3, 4, 5 from the left */
#define SLAP_TYPE_LEFT_FOUR 14  /* 10, 9, 8, 7 */
#define SLAP_TYPE_THUMBS 15     /* 6, 1 */

#define SLAP_OK 0
#define SLAP_ERR_X_RESOLUTION 7   /* x resolution not above 200 dpi */
#define SLAP_ERR_Y_RESOLUTION 8   /* y resolution not above 200 dpi */
#define SLAP_ERR_NO_IMAGE 9       /* no image (or nowhere to put the result) */
#define SLAP_ERR_HEIGHT 10        /* height below 1 */
#define SLAP_ERR_WIDTH 11         /* width below 1 */
#define SLAP_ERR_FINGER_COUNT 12  /* finger count below 1 */
#define SLAP_ERR_NO_MEMORY 19
#define SLAP_ERR_NO_FINGER 23     /* no finger found (also: image too small to work on) */

/* ---- Segmentation ---------------------------------------------------------- */

/* All three take the image as nHeight rows of nWidth bytes. *ppResult must be
 * null or a result of this library: it is released first. On 0, *ppResult is
 * a new result with at least one finger, to be released with
 * DestroySlapSplitResult1; on any other code *ppResult is null. */
int SlapSplitQuick(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth,
                   int nFingerCount, int nSlapType, SlapSplitResultType** ppResult) noexcept;
int SlapSplitQuickNew(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth,
                      int nFingerCount, int nSlapType, SlapSplitResultType** ppResult) noexcept;
int SeparateImages(int nXDpi, int nYDpi, const unsigned char* pImage, int nHeight, int nWidth,
                   int nFingerCount, int nSlapType, SlapSplitResultType** ppResult) noexcept;

/* Runs the quick segmentation at 500 dpi without cutting images and writes one
 * FingerInfo per finger; returns the number of fingers. pStatus takes at least
 * 16 bytes. Arguments five to nine are not read. */
int SlapSplitCent2(const unsigned char* pImage, int nHeight, int nWidth, int nSlapType, int nUnused1,
                   int nUnused2, int nUnused3, int nUnused4, int nUnused5, int nFingerFlag,
                   FingerInfo* pFingers, char* pStatus) noexcept;

/* ---- Results and settings ---------------------------------------------------- */

/* Releases a result of this library and sets *ppResult to null. A pointer that
 * is not a live result of this library is only set to null. */
void DestroySlapSplitResult1(SlapSplitResultType** ppResult) noexcept;

/* Releases the settings, the labelling buffers and the last result nobody
 * released (that result's record stays readable, emptied, until its holder
 * releases it). */
void DestroySlapSplitParameter() noexcept;

/* Names of at most 255 characters are stored; longer ones are refused and the
 * stored name is left as it was. */
void SlapCutSetImageFileName(const char* pszName) noexcept;
char* SlapCutGetImageFileName() noexcept;

#endif /* TVR_SLAPSPLIT_H */
