/* CamHub: the camera manager library. The CAM_ family reaches the cameras of
 * the terminal model it runs on through that model's pipeline library.
 * Results: 1 success / 0 failure unless an export says otherwise.
 *
 * Image layouts. A raw image (CAM_Capture, CAM_CaptureImage) is the kind's
 * own bytes, each row exactly as many bytes as the image is wide: finger
 * 500 x 500 8-bit grey, rows top first; the face kinds the raw Bayer samples
 * of the face sensor, laid out as below. The MRZ camera's frames reach the
 * caller through the MRZ frame callback only, laid out as below. A decoded
 * image (CAM_DecodeToBmp) is the pixel array of a 24-bit DIB without any
 * header: three bytes a pixel in the order blue, green, red, rows of
 * exactly width * 3 bytes with no padding (every width used is a multiple
 * of four, so the rows already end on 32-bit boundaries). Its row order is the
 * pipeline's: the finger image is stored bottom row first, so that it shows
 * upright as a bottom-up DIB; an MRZ frame and a face image keep their
 * sensor's order, which shows upright as a bottom-up DIB too (the face also
 * turned left to right); the iris images keep the sensor's order, top row
 * first. The decoded size is width * height * 3.
 *
 * Face frame layout, the same for the camera and the programs: 1600 x 1200
 * raw Bayer samples, one byte each, rows of exactly 1600 bytes; the barcode
 * and passport strips are rows 400 to 799 and 450 to 749 of such a frame.
 * The frame lies bottom-up in memory: row 0 is the bottom of the picture, so
 * the chin is nearer row 0 and the hair farther from it; columns run as the
 * camera looks at the person. Red lies at even row and column, blue at odd
 * row and column, counted in this memory order. The face camera delivers
 * its frames this way, in the sensor's own row order. CAM_DecodeToBmp keeps
 * the row order and turns the columns over, and the preview is drawn the
 * same way: shown bottom-up, as ImgKit shows and saves 24-bit frames, the
 * person appears upright and turned left to right, as in a mirror. Programs
 * pass the decoded image to ImgKit unchanged.
 *
 * MRZ frame layout, the same for the camera and the MRZ readers: 520 x 280
 * bytes, 8-bit grey, rows of exactly 520 bytes. The frame lies bottom-up in
 * memory: row 0 is the bottom of the picture, so MRZ line 2 (document
 * number, dates) is the line nearer row 0 and MRZ line 1 (document code,
 * names) the one farther from it; columns run in reading order. The MRZ
 * camera (CAM_KIND_MRZ) delivers its frames this way, in the sensor's own
 * row order, and MrzScan reads them as they come, unchanged. */
#ifndef TVR_CAMHUB_H
#define TVR_CAMHUB_H

#include "core/WinTypes.h"

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CAM_KIND: the camera of every call. */
typedef int CAM_KIND;
#define CAM_KIND_FINGER 1
#define CAM_KIND_FACE 2
#define CAM_KIND_IRIS_LEFT 3
#define CAM_KIND_IRIS_RIGHT 4
#define CAM_KIND_BARCODE 5  /* barcode strip of the face camera */
#define CAM_KIND_PASSPORT 6 /* passport-page strip of the face camera */
#define CAM_KIND_MRZ 7

/* Sizes of one camera kind (all zero for a kind the model lacks). */
typedef struct CAM_SIZE_INFO {
    int rawSize;     /* bytes of a raw image */
    int rawWidth;
    int rawHeight;
    int decodedSize; /* bytes CAM_DecodeToBmp writes */
    int previewWidth;
    int previewHeight;
} CAM_SIZE_INFO;

/* CAM_OPEN_FLAGS (fourth argument of CAM_OpenCamera). */
#define CAM_OPEN_FOCUS_STILL 0x1u /* face: a capture with image code 0 takes a focused still */
#define CAM_OPEN_GUIDE_FRAME 0x2u /* face: draw the guide frame on the preview */

/* CAM_IMAGE_CODE (third argument of CAM_CaptureImage): 0 = the current frame
 * unchanged; else the low byte is the resolution, the second byte the format. */
#define CAM_IMAGE_320X240 0x01u
#define CAM_IMAGE_640X480 0x02u
#define CAM_IMAGE_800X600 0x03u
#define CAM_IMAGE_1024X768 0x04u
#define CAM_IMAGE_1600X1200 0x05u
#define CAM_IMAGE_2048X1536 0x06u
#define CAM_IMAGE_GREY 0x0100u  /* one byte a pixel */
#define CAM_IMAGE_RGB 0x0200u   /* three bytes a pixel */
#define CAM_IMAGE_FLIP 0x80000000u

/* Called on the capture thread with the 500 x 500 finger image (250000
 * bytes, flag 1) when a finger is detected; the finger camera stays frozen
 * until CAM_FingerCallbackDone or a capture. */
typedef void (*CAM_FINGER_DETECT_CALLBACK)(unsigned char* pImage, int nSize, int nFlag);
/* Called on the capture thread with every raw 520 x 280 MRZ frame (145600
 * bytes, extra value 145408); the frame is valid during the call only. */
typedef void (*CAM_MRZ_FRAME_CALLBACK)(unsigned char* pFrame, int nSize, int nExtra);

/* CAM_CALIB_RESULT: result of the finger sensor calibration. */
#define CAM_CALIB_NO_ERROR 0
#define CAM_CALIB_SATURATED 1
#define CAM_CALIB_TOO_DARK 2
#define CAM_CALIB_LOW_BRIGHTNESS 3
#define CAM_CALIB_DIRTY_WINDOW 4
#define CAM_CALIB_SMALL_RANGE 5
/* Refusals: -5 also answers a calibration the model or the missing camera
 * manager cannot make; -4 and -3 a non-positive height or width. */
#define CAM_CALIB_INVALID_INPUT -5
#define CAM_CALIB_INVALID_INPUT_1 -4
#define CAM_CALIB_INVALID_INPUT_2 -3
#define CAM_CALIB_INVALID_INPUT_3 -2
#define CAM_CALIB_INVALID_INPUT_4 -1

/* The measurements of the last calibration step and the settings found. */
typedef struct CAM_CALIB_PARAM {
    float result;
    float var;
    float mean;
    float saturation;
    float gain;
    float exposure;
} CAM_CALIB_PARAM;

int CAM_CameraInit(void) TVR_NOTHROW;
int CAM_CameraExit(void) TVR_NOTHROW;
/* Fills the sizes of the kind; the decoded size, 0 without a manager. */
int CAM_GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) TVR_NOTHROW;
/* The preview is drawn into pRect (client coordinates of hWnd). */
int CAM_OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) TVR_NOTHROW;
void CAM_CloseCamera(void) TVR_NOTHROW;
/* 1 when an image was taken into the buffer (finger: 0 when no finger lies on the sensor). */
int CAM_Capture(void* pBuffer, int nSize) TVR_NOTHROW;
int CAM_CaptureImage(void* pBuffer, int nSize, unsigned int uImageCode) TVR_NOTHROW;
/* Raw image of the open kind to 24-bit pixels (see the layouts above). */
int CAM_DecodeToBmp(const void* pRaw, void* pDecoded) TVR_NOTHROW;
void CAM_SetFacialBacklightMode(int nOn) TVR_NOTHROW;
int CAM_CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) TVR_NOTHROW;
int CAM_CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                               CAM_CALIB_PARAM* pParam) TVR_NOTHROW;
int CAM_CalibrateSensorFP(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                          CAM_CALIB_PARAM* pParam) TVR_NOTHROW;
void CAM_SetFingerDetectCallback(CAM_FINGER_DETECT_CALLBACK pfnCallback) TVR_NOTHROW;
int CAM_FingerCallbackDone(void) TVR_NOTHROW;
/* Bit mask: 1 gain set, 2 exposure set, 4 detection threshold set. */
int CAM_SetFingerSensorParam(int nGain, int nExposure, int nThreshold, int nUnused1, int nUnused2,
                             int nUnused3) TVR_NOTHROW;
void CAM_SetMrzFrameCallback(CAM_MRZ_FRAME_CALLBACK pfnCallback) TVR_NOTHROW;
int CAM_SetMrzParam(int nValue) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
