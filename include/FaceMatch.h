/* FaceMatch: the face engine. Face detection, eye location, feature
 * extraction into face templates, template encoding and decoding,
 * verification and search.
 *
 * Every export returns 0 on success or a negative code naming the step that
 * failed, and copies one fixed English message (at most 43 bytes with its
 * zero) into the caller's 256-byte message buffer when it fails.
 *
 * Native 64-bit build: the record words that hold addresses are pointer-sized
 * here (FaceTemplateRecord, FaceTemplateAttachment), and the two address
 * words of the parameter block are carried in two 32-bit halves (see
 * FACE_PARAM_EYE_RECORD below). Every byte layout of a template and of the
 * model files is unchanged. */
#ifndef FACEMATCH_H
#define FACEMATCH_H

#include <stdint.h>

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TVRFACE_VERSION 0x01030100u

/* ---- Parameter block ---------------------------------------------------
 * 256 signed 32-bit words (1024 bytes) that go with every call; each export
 * reads only its own words. */
#define FACE_PARAM_COUNT 256

#define FACE_PARAM_PIXEL_BYTES     0   /* Init: 1 = set up the detector; else 3 = colour (BGR) image */
#define FACE_PARAM_DETECT_MODE     1   /* 0 = every face at every angle, 1 = best face of first angle */
#define FACE_PARAM_MIN_FACE        10  /* Init: 1 = set up the extractor; else smallest face size */
#define FACE_PARAM_MAX_FACE        11
#define FACE_PARAM_STEP            12
#define FACE_PARAM_MIN_MERGED      13
#define FACE_PARAM_ANGLE           14
#define FACE_PARAM_ANGLE_STEP      15
#define FACE_PARAM_EYE_MODE        20  /* Init: 1 = set up the matcher; else 0 = locate eyes, 1 = eyes given */
#define FACE_PARAM_EYE_RECORD      21  /* address of an EyeRecord, low 32 bits */
#define FACE_PARAM_COPY_FACE       22  /* 1 = copy the found FaceRecord out */
#define FACE_PARAM_FACE_RECORD     23  /* address of a FaceRecord, low 32 bits */
/* The high 32 bits of the two addresses: an address does not fit in one
 * 32-bit word on this platform. Use TvrFace_SetParamAddress to fill both. */
#define FACE_PARAM_EYE_RECORD_HIGH 121
#define FACE_PARAM_FACE_RECORD_HIGH 123

static inline void TvrFace_SetParamAddress(int32_t* pParams, int nWord, const void* pRecord)
{
    const uint64_t nAddress = (uint64_t)(uintptr_t)pRecord;
    pParams[nWord] = (int32_t)(uint32_t)(nAddress & 0xFFFFFFFFu);
    pParams[nWord + 100] = (int32_t)(uint32_t)(nAddress >> 32);
}

static inline void* TvrFace_GetParamAddress(const int32_t* pParams, int nWord)
{
    const uint64_t nAddress = ((uint64_t)(uint32_t)pParams[nWord + 100] << 32) | (uint32_t)pParams[nWord];
    return (void*)(uintptr_t)nAddress;
}

/* ---- Records -------------------------------------------------------------- */

/* 64 bytes that go with every image and head every template: bytes 4-5 width
 * and 6-7 height, big-endian; bytes 9-11 three signed values carried into a
 * decoded FaceRecord; the rest carried unchanged. */
typedef struct FaceImageHeader {
    uint8_t bytes[64];
} FaceImageHeader;

/* One found face: 14 signed 32-bit words. Words 0-7 the four corners (x, y),
 * 8-9 two values set only by decoding, 10 the in-plane angle in degrees,
 * 12 the confidence, the lowest byte of word 13 (byte 52) 255 when found by
 * detection. */
typedef struct FaceRecord {
    int32_t words[14];
} FaceRecord;

/* The two eyes, 24 bytes: first eye (the larger x) and second eye, a score,
 * two marker bytes (255 from the eye locator) and two unused bytes. */
typedef struct EyeRecord {
    int32_t nFirstX;
    int32_t nFirstY;
    int32_t nSecondX;
    int32_t nSecondY;
    int32_t nScore;
    uint8_t markers[2];
    uint8_t reserved[2];
} EyeRecord;

/* A caller-made extra block written into a template: a 5-byte head and
 * cbData bytes at pData. */
typedef struct FaceTemplateAttachment {
    uint8_t unused[8];
    uint8_t head[5];
    uint8_t padding[3];
    int32_t cbData;
    uint8_t* pData;   /* pointer-sized here */
} FaceTemplateAttachment;

#define FACE_MAX_FEATURE_BLOCKS 16
#define FACE_FEATURE_TYPE 32
#define FACE_FEATURE_TYPE_OTHER 33

/* A decoded template. It owns what its address fields point to;
 * TvrFace_Free_FMF frees it. Address fields are pointer-sized here. */
typedef struct FaceTemplateRecord {
    FaceRecord* pFace;
    EyeRecord* pEyes;
    int32_t nBlocks;
    uint32_t versions[FACE_MAX_FEATURE_BLOCKS];
    float* pValues[FACE_MAX_FEATURE_BLOCKS];
    uint8_t types[FACE_MAX_FEATURE_BLOCKS];
    int32_t cbValues[FACE_MAX_FEATURE_BLOCKS];
    FaceTemplateAttachment* pAttachment;
} FaceTemplateRecord;

/* ---- Set-up ------------------------------------------------------------- */

int TvrFace_GetVersion_Ex(void) TVR_NOTHROW;
/* pszModelFolder ends with the path separator ("/windows/"); at most 240
 * characters. Words 0, 10 and 20 of pParams ask for detector, extractor and
 * matcher. */
int TvrFace_Init_Ex(const char* pszModelFolder, void* pReserved, int32_t* pParams, char* pszMessage) TVR_NOTHROW;
int TvrFace_Destroy_Ex(char* pszMessage) TVR_NOTHROW;
int TvrFace_GetMaxFeatureSize_Ex(int32_t* pParams, char* pszMessage) TVR_NOTHROW;

/* ---- Detection and eye location ------------------------------------------ */

/* pFaces has room for 100 records. */
int TvrFace_FaceDetect_Ex(const uint8_t* pImage, const FaceImageHeader* pHeader, FaceRecord* pFaces,
                          int* pnFaceCount, int32_t* pParams, char* pszMessage) TVR_NOTHROW;
int TvrFace_EyeLocate_Ex(const uint8_t* pImage, const FaceImageHeader* pHeader, const FaceRecord* pFace,
                         EyeRecord* pEyes, int32_t* pParams, char* pszMessage) TVR_NOTHROW;

/* ---- Templates ------------------------------------------------------------ */

/* pcbTemplate: capacity on entry, the template's length after a success. */
int TvrFace_FeatureExtract_Ex(const uint8_t* pImage, const FaceImageHeader* pHeader, uint8_t* pTemplate,
                              int* pcbTemplate, int32_t* pParams, char* pszMessage) TVR_NOTHROW;
int TvrFace_FeatureEncode_Ex(const FaceTemplateRecord* pRecord, const FaceImageHeader* pHeader,
                             uint8_t* pTemplate, int* pcbTemplate, int32_t* pParams, char* pszMessage) TVR_NOTHROW;
int TvrFace_FeatureDecode_Ex(const uint8_t* pTemplate, int cbTemplate, FaceTemplateRecord* pRecord,
                             int32_t* pParams, char* pszMessage) TVR_NOTHROW;
int TvrFace_Free_FMF(FaceTemplateRecord* pRecord, char* pszMessage) TVR_NOTHROW;

/* ---- Matching ------------------------------------------------------------- */

/* *pnScore in 0..5000. */
int TvrFace_Verify_Ex(const uint8_t* pProbe, int cbProbe, const uint8_t* pGallery, int cbGallery,
                      int* pnScore, int32_t* pParams, char* pszMessage) TVR_NOTHROW;
/* pGallery: nCount decoded records one after the other; pnScores one per record. */
int TvrFace_Search_Ex(const FaceTemplateRecord* pProbe, const FaceTemplateRecord* pGallery, int nCount,
                      int* pnScores, void* pReserved, char* pszMessage) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
