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

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Set-up */
HRESULT InitDirectShow(void) TVR_NOTHROW;
void ExitDirectShow(void) TVR_NOTHROW;
void GetVersionNumber(int* pnMajor, int* pnMinor) TVR_NOTHROW;

/* Finger */
void GetFingerSize(int* pnSize, int* pnWidth, int* pnHeight) TVR_NOTHROW;
void GetFingerPreviewSize(int* pnWidth, int* pnHeight) TVR_NOTHROW;
void GetDestSize_finger(int* pnSize) TVR_NOTHROW;
HRESULT StartCapture_finger(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview) TVR_NOTHROW;
HRESULT StartCapture_finger2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview,
                             CAM_FINGER_DETECT_CALLBACK pfnCallback) TVR_NOTHROW;
void StopCapture_finger(int nUnused) TVR_NOTHROW;
/* Freezes the finger image and copies it: 1 with a finger, 0 without. */
int StartCheck_finger(void* pBuffer, int nSize) TVR_NOTHROW;
int StopCheck_finger(void) TVR_NOTHROW;
int DecodeFinger(const void* pRaw, void* pDecoded) TVR_NOTHROW;
int SetGain_finger(int nGainStep) TVR_NOTHROW;
int SetExposure_finger(int nExposure) TVR_NOTHROW;
int SetDetect_finger(int nThreshold) TVR_NOTHROW;
int CalibrateSensor(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) TVR_NOTHROW;
int CalibrateSensor2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam) TVR_NOTHROW;

/* Face (type 0 full frame, 1 barcode strip, 2 passport strip) */
void GetFaceSize(int* pnSize, int* pnWidth, int* pnHeight, int nType) TVR_NOTHROW;
void GetFacePreviewSize(int* pnWidth, int* pnHeight, int nType) TVR_NOTHROW;
void GetDestSize_face(int* pnSize) TVR_NOTHROW;
void GetGrayImageSize(int* pnSize, int* pnWidth, int* pnHeight) TVR_NOTHROW;
HRESULT StartCapture_face(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nType,
                          BOOL bGuideFrame) TVR_NOTHROW;
void StopCapture_face(int nUnused) TVR_NOTHROW;
/* Freeze and copy: 1 when the image was copied, 0 when there was none. */
int StartCheck_face(void* pBuffer, int nSize) TVR_NOTHROW;
int GetFocusImage_face(void* pBuffer, int nSize) TVR_NOTHROW;
/* 0 success; 87 invalid code or buffer; 50 a conversion without a rule. */
int GetFocusImage_face2(void* pBuffer, int nSize, unsigned int uImageCode) TVR_NOTHROW;
int StopCheck_face(void) TVR_NOTHROW;
int DecodeFace(const void* pRaw, void* pDecoded) TVR_NOTHROW;
int SetFacialEnvironment(int nCode) TVR_NOTHROW;
int CalFocus(int nLensPosition) TVR_NOTHROW;
int SetGain_face(unsigned int uGain) TVR_NOTHROW;
int SetExposure_face(int nExposure) TVR_NOTHROW;
int LedSwitch_face(int nOn) TVR_NOTHROW;

/* MRZ */
void GetmrzSize(int* pnSize, int* pnWidth, int* pnHeight) TVR_NOTHROW;
void GetDestSize_mrz(int* pnSize) TVR_NOTHROW;
HRESULT StartCapture_mrz(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nUnused) TVR_NOTHROW;
HRESULT StartCapture_mrz2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nUnused,
                          CAM_MRZ_FRAME_CALLBACK pfnCallback) TVR_NOTHROW;
void StopCapture_mrz(int nUnused) TVR_NOTHROW;
int StartCheck_mrz(void* pBuffer, int nSize) TVR_NOTHROW;
int StopCheck_mrz(void) TVR_NOTHROW;
int Decodemrz(const void* pRaw, void* pDecoded) TVR_NOTHROW;
int SetKac9619Reg_mrz(int nValue) TVR_NOTHROW;

/* Iris */
void GetIrisSize(int* pnSize, int* pnWidth, int* pnHeight) TVR_NOTHROW;
void GetDestSize_iris(int* pnSize) TVR_NOTHROW;
HRESULT StartCapture_iris(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nEye) TVR_NOTHROW;
void StopCapture_iris(int nUnused) TVR_NOTHROW;
int StartCheck_iris(void* pBuffer, int nSize) TVR_NOTHROW;
int StopCheck_iris(void) TVR_NOTHROW;
int DecodeIris(const void* pRaw, void* pDecoded) TVR_NOTHROW;
void GetFocusImage_iris(void) TVR_NOTHROW;
void OpenLed_iris(void) TVR_NOTHROW;
void CloseLed_iris(void) TVR_NOTHROW;
void Motor_iris(void) TVR_NOTHROW;
void ResetMotor_iris(void) TVR_NOTHROW;
void Stop_Motor_iris(void) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
