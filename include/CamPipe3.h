/* CamPipe3: the camera pipeline library of the terminal model 5, loaded by
 * CamHub by file name and bound by entry-point name. One capture graph per
 * camera kind (finger, face, MRZ, iris). Start functions return an HRESULT
 * (0 also when the kind already runs, negative on failure); "rect" is four
 * ints: left, top, width, height in the preview window's client area.
 * The image layouts are those of CamHub.h. */
#ifndef TVR_CAMPIPE3_H
#define TVR_CAMPIPE3_H

#include "CamHub.h"
#include "core/WinTypes.h"

#ifdef __cplusplus
#define CAMPIPE_NOTHROW noexcept
extern "C" {
#else
#define CAMPIPE_NOTHROW
#endif

/* Set-up */
HRESULT InitDirectShow(void) CAMPIPE_NOTHROW;
void ExitDirectShow(void) CAMPIPE_NOTHROW;
void GetVersionNumber(int* pnMajor, int* pnMinor) CAMPIPE_NOTHROW;

/* Finger */
void GetFingerSize(int* pnSize, int* pnWidth, int* pnHeight) CAMPIPE_NOTHROW;
void GetFingerPreviewSize(int* pnWidth, int* pnHeight) CAMPIPE_NOTHROW;
void GetDestSize_finger(int* pnSize) CAMPIPE_NOTHROW;
HRESULT StartCapture_finger(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview) CAMPIPE_NOTHROW;
HRESULT StartCapture_finger2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview,
                             CAM_FINGER_DETECT_CALLBACK pfnCallback) CAMPIPE_NOTHROW;
void StopCapture_finger(int nUnused) CAMPIPE_NOTHROW;
/* Freezes the finger image and copies it: 1 with a finger, 0 without. */
int StartCheck_finger(void* pBuffer, int nSize) CAMPIPE_NOTHROW;
int StopCheck_finger(void) CAMPIPE_NOTHROW;
int DecodeFinger(const void* pRaw, void* pDecoded) CAMPIPE_NOTHROW;
int SetGain_finger(int nGainStep) CAMPIPE_NOTHROW;
int SetExposure_finger(int nExposure) CAMPIPE_NOTHROW;
int SetDetect_finger(int nThreshold) CAMPIPE_NOTHROW;
int CalibrateSensor(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) CAMPIPE_NOTHROW;
int CalibrateSensor2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam) CAMPIPE_NOTHROW;

/* Face (type 0 full frame, 1 barcode strip, 2 passport strip) */
void GetFaceSize(int* pnSize, int* pnWidth, int* pnHeight, int nType) CAMPIPE_NOTHROW;
void GetFacePreviewSize(int* pnWidth, int* pnHeight, int nType) CAMPIPE_NOTHROW;
void GetDestSize_face(int* pnSize) CAMPIPE_NOTHROW;
void GetGrayImageSize(int* pnSize, int* pnWidth, int* pnHeight) CAMPIPE_NOTHROW;
HRESULT StartCapture_face(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nType,
                          BOOL bGuideFrame) CAMPIPE_NOTHROW;
void StopCapture_face(int nUnused) CAMPIPE_NOTHROW;
/* Freeze and copy: 1 when the image was copied, 0 when there was none. */
int StartCheck_face(void* pBuffer, int nSize) CAMPIPE_NOTHROW;
int GetFocusImage_face(void* pBuffer, int nSize) CAMPIPE_NOTHROW;
/* 0 success; 87 invalid code or buffer; 50 a conversion without a rule. */
int GetFocusImage_face2(void* pBuffer, int nSize, unsigned int uImageCode) CAMPIPE_NOTHROW;
int StopCheck_face(void) CAMPIPE_NOTHROW;
int DecodeFace(const void* pRaw, void* pDecoded) CAMPIPE_NOTHROW;
int SetFacialEnvironment(int nCode) CAMPIPE_NOTHROW;
int CalFocus(int nLensPosition) CAMPIPE_NOTHROW;
int SetGain_face(unsigned int uGain) CAMPIPE_NOTHROW;
int SetExposure_face(int nExposure) CAMPIPE_NOTHROW;
int LedSwitch_face(int nOn) CAMPIPE_NOTHROW;

/* MRZ */
void GetmrzSize(int* pnSize, int* pnWidth, int* pnHeight) CAMPIPE_NOTHROW;
void GetDestSize_mrz(int* pnSize) CAMPIPE_NOTHROW;
HRESULT StartCapture_mrz(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nUnused) CAMPIPE_NOTHROW;
HRESULT StartCapture_mrz2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nUnused,
                          CAM_MRZ_FRAME_CALLBACK pfnCallback) CAMPIPE_NOTHROW;
void StopCapture_mrz(int nUnused) CAMPIPE_NOTHROW;
int StartCheck_mrz(void* pBuffer, int nSize) CAMPIPE_NOTHROW;
int StopCheck_mrz(void) CAMPIPE_NOTHROW;
int Decodemrz(const void* pRaw, void* pDecoded) CAMPIPE_NOTHROW;
int SetKac9619Reg_mrz(int nValue) CAMPIPE_NOTHROW;

/* Iris */
void GetIrisSize(int* pnSize, int* pnWidth, int* pnHeight) CAMPIPE_NOTHROW;
void GetDestSize_iris(int* pnSize) CAMPIPE_NOTHROW;
HRESULT StartCapture_iris(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nEye) CAMPIPE_NOTHROW;
void StopCapture_iris(int nUnused) CAMPIPE_NOTHROW;
int StartCheck_iris(void* pBuffer, int nSize) CAMPIPE_NOTHROW;
int StopCheck_iris(void) CAMPIPE_NOTHROW;
int DecodeIris(const void* pRaw, void* pDecoded) CAMPIPE_NOTHROW;
void GetFocusImage_iris(void) CAMPIPE_NOTHROW;
void OpenLed_iris(void) CAMPIPE_NOTHROW;
void CloseLed_iris(void) CAMPIPE_NOTHROW;
void Motor_iris(void) CAMPIPE_NOTHROW;
void ResetMotor_iris(void) CAMPIPE_NOTHROW;
void Stop_Motor_iris(void) CAMPIPE_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
