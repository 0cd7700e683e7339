// The camera tests of the endurance loop: a live picture, then a still, for
// the face camera (CFacialDlg), the finger camera (CFingerDlg) and, on the
// model that has them, both iris cameras (CIrisDlg).
#pragma once

#include <memory>

#include "AutoCheckDlg.h"

// The capture buffers and the still, shared by the three.
class CCameraCheckDlg : public CAutoCheckDlg
{
public:
    CCameraCheckDlg(UINT nIdTemplate, CBurnCalls& calls, BOOL bSwallowEnterEscape, const WCHAR* pszClass);

    BOOL HasStill() const { return m_bCaptured; }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // Remembers the sizes of a kind; false when the model has no such camera.
    bool TakeSizes(int nKind);
    // The rectangle of the live picture in client coordinates.
    CRect PreviewRect(int nInset);
    // Takes the current frame and shows it in the still's place; false when
    // the buffers could not be had (the next tick tries again).
    bool CaptureStill(bool bClearRaw);

    const WCHAR* m_pszClass;
    int m_nRawSize = 0;
    int m_nRawWidth = 0;
    int m_nRawHeight = 0;
    int m_nDecodedSize = 0;
    BOOL m_bCaptured = FALSE;

private:
    bool MakeBuffers();

    // Kept from cycle to cycle; grown only when a kind needs more.
    std::unique_ptr<BYTE[]> m_pRaw;
    std::unique_ptr<BYTE[]> m_pDecoded;
    size_t m_cbRaw = 0;
    size_t m_cbDecoded = 0;
};

// A face or finger run: 3 s of live picture, 3 s of still.
class CSingleCameraDlg : public CCameraCheckDlg
{
public:
    CSingleCameraDlg(UINT nIdTemplate, CBurnCalls& calls, int nKind, const WCHAR* pszClass, const WCHAR* pszError);

    BOOL IsOpen() const { return m_bOpen; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    int m_nKind;
    const WCHAR* m_pszError;
    BOOL m_bOpen = FALSE;
};

class CFacialDlg : public CSingleCameraDlg
{
public:
    explicit CFacialDlg(CBurnCalls& calls);
};

class CFingerDlg : public CSingleCameraDlg
{
public:
    explicit CFingerDlg(CBurnCalls& calls);
};

// The left eye, then (on the model with two iris cameras) the right one.
class CIrisDlg : public CCameraCheckDlg
{
public:
    explicit CIrisDlg(CBurnCalls& calls);

    int Step() const { return m_nStep; }
    BOOL IsRightEye() const { return m_bRightEye; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    void SwitchToRightEye();

    int m_nStep = 1;
    BOOL m_bRightEye = FALSE;
    CRect m_rcPreview;
};
