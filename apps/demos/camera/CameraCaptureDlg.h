// CFingerCameraDlg and CFacialCameraDlg: the live picture of the finger or
// face camera, a frame frozen on "Capture", the raw frame saved to the
// storage card on "Save". One design, two cameras.
#pragma once

#include <vector>

#include "ColorBkDialog.h"
#include "DemosCalls.h"
#include "FramePicture.h"

// What tells the two capture dialogs apart.
struct CaptureKind {
    UINT nTemplate;
    int nKind;                  // CAM_KIND_FINGER or CAM_KIND_FACE
    unsigned int uImageCode;    // of CAM_CaptureImage
    const wchar_t* pszNothing;  // the box when nothing was taken
    const wchar_t* pszFile;     // the raw file's name pattern
};

class CCameraCaptureDlg : public CColorBkDialog
{
public:
    CCameraCaptureDlg(const CaptureKind& kind, CDemosCalls& calls, CWnd* pParent);

protected:
    BOOL OnInitDialog() override;
    // Opens the camera into the picture's rectangle (client coordinates).
    virtual BOOL OpenPreview(CRect rcPicture) = 0;
    afx_msg void OnCapture();
    afx_msg void OnSave();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CRect ClientRectOf(UINT nId);
    void EnableControl(UINT nId, BOOL bEnable);

    const CaptureKind& m_kind;
    CDemosCalls& m_calls;
    CCameraDemoCalls& m_camera;
    CAM_SIZE_INFO m_info{};

private:
    void PlacePicture();
    bool AllocateBuffers();
    bool SaveRawFrame();

    BOOL m_bLive = TRUE;
    bool m_bCaptured = false;   // a frame was frozen at least once
    std::vector<BYTE> m_raw;
    std::vector<BYTE> m_picture;
    CFramePicture m_pictureCtrl;
};

class CFingerCameraDlg final : public CCameraCaptureDlg
{
public:
    explicit CFingerCameraDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OpenPreview(CRect rcPicture) override;
};

class CFacialCameraDlg final : public CCameraCaptureDlg
{
public:
    explicit CFacialCameraDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OpenPreview(CRect rcPicture) override;
};

// Where the picture goes inside the preview area: the preview's size, shrunk
// to fit keeping its aspect but never enlarged, centred and 3 pixels down.
CRect FitPicture(const CRect& rcArea, int nPreviewWidth, int nPreviewHeight);
