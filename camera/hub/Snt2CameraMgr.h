// The managers of the models with their own pipeline builds: model codes
// 1, 2, 3 and 30 (the CamPipe2 family, which hands finger images upside
// down on request), 15 (with the iris cameras) and 20 (with the barcode strip).
#pragma once

#include <vector>

#include "CameraMgr.h"

class CSnt2CameraMgr : public CPipelineMgr
{
public:
    ~CSnt2CameraMgr() override { Exit(); }

    int Init() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    void CloseCamera() override;
    int Capture(void* pBuffer, int nSize, unsigned int uImageCode) override;
    int DecodeToBmp(const void* pRaw, void* pDecoded) override;
    int SetFacialBacklightMode(int) override { return 0; }
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override;

protected:
    bool InitCameraFunctions() override;
    virtual const WCHAR* PipelineFile() const { return L"CamPipe2.dll"; }
    virtual bool HasFaceCamera() const { return true; }
    // The face capture of the kind 2 (the V5 build takes stills as CamPipe3 does).
    virtual int CaptureFace(void* pBuffer, int nSize, unsigned int uImageCode);
    // The sensor calibration through CalibrateSensor2 (Wet, V5 and KT6K).
    int CalibrateWithRecord(const WCHAR* pszLog, HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                            CAM_CALIB_PARAM* pParam);

    // The finger image record of the flip.
    bool FillFingerRecord();
    // Rows turned upside down in place; 0 when the buffer is smaller than the image.
    int FlipFinger(BYTE* pImage, int nSize);

    bool m_bFlipped = false;
    int m_nFingerWidth = 0;
    int m_nFingerHeight = 0;
    int m_nFingerSize = 0;
};

class CSnt2WetCameraMgr : public CSnt2CameraMgr
{
public:
    int Init() override;
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override;
    int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam);

protected:
    const WCHAR* PipelineFile() const override { return L"CamPipe2WET.dll"; }
};

class CSnt2V5CameraMgr : public CSnt2CameraMgr
{
public:
    int Init() override;
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override;

protected:
    const WCHAR* PipelineFile() const override { return L"CamPipe2V5.dll"; }
    int CaptureFace(void* pBuffer, int nSize, unsigned int uImageCode) override;
};

class CKT6KCameraMgr : public CSnt2CameraMgr
{
public:
    int Init() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override;

protected:
    const WCHAR* PipelineFile() const override { return L"CamPipeKT6K.dll"; }
};

class CSnt221CameraMgr : public CPipelineMgr
{
public:
    ~CSnt221CameraMgr() override { Exit(); }

    int Init() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    void CloseCamera() override;
    int Capture(void* pBuffer, int nSize, unsigned int uImageCode) override;
    int DecodeToBmp(const void* pRaw, void* pDecoded) override;
    int SetFacialBacklightMode(int) override { return 0; }
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override;
    int SetFingerSensorParam(int, int, int) override { return 0; }

protected:
    bool InitCameraFunctions() override;
};

class CRWVVCameraMgr : public CPipelineMgr
{
public:
    ~CRWVVCameraMgr() override { Exit(); }

    int Init() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    void CloseCamera() override;
    int Capture(void* pBuffer, int nSize, unsigned int uImageCode) override;
    int DecodeToBmp(const void* pRaw, void* pDecoded) override;
    int SetFacialBacklightMode(int nOn) override;
    int CalibrateFingerCamera(HWND, int, int, int, int) override { return 1; }

protected:
    bool InitCameraFunctions() override;
};
