// The camera tests' shared frame: the picture area (the preview's size
// centred in the frame that holds it, shrunk to fit but never enlarged), the
// still's buffers, and the raw still saved to the storage card.
#pragma once

#include <vector>

#include "ProbeCalls.h"
#include "ui/Afx.h"

// rcFrame is the frame already shrunk by its margins; the picture sits
// 3 pixels below the frame's centre.
CRect FitPictureInFrame(const CRect& rcFrame, int nPreviewWidth, int nPreviewHeight);

// A camera test window: a live preview, a frozen still on "Capture", F4
// closes it through the window handle it keeps in hOpenWnd while open.
class CCameraTestDlg : public CDialog
{
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    CCameraTestDlg(UINT nIdTemplate, CProbeCalls& calls, HWND& hOpenWnd, CWnd* pParent);
    ~CCameraTestDlg() override;

    BOOL OnInitDialog() override;

    CRect ClientRectOf(UINT nId);
    // Moves the picture area into its frame, shrunk by the insets, at the
    // preview's size.
    void PlacePicture(int nInsetX, int nInsetY);
    // The still's buffers, at the sizes the camera reports; allocated on the
    // first capture and kept for the run.
    bool AllocateBuffers();
    void FreeBuffers();
    // Draws the decoded still, only when the decoded buffer holds the whole
    // picture the library is told to read.
    void ShowStill();
    // From the still back to the live preview; false when the preview shows.
    bool LeaveStill();
    // Saves the raw still as <pszPrefix><date and time>.raw in the storage
    // card's check folder after the user agrees to pszPrompt. The folder is
    // the card's: never created here, so a missing card shows as a failure.
    void SaveRawStill(const wchar_t* pszPrompt, const wchar_t* pszPrefix, const wchar_t* pszSaved,
                      const wchar_t* pszFailed);

    CProbeCalls& m_calls;
    CAM_SIZE_INFO m_info{};
    // Empty until the first capture.
    std::vector<BYTE> m_raw;
    std::vector<BYTE> m_decoded;
    bool m_bAllocated = false;
    BOOL m_bPreview = TRUE;

private:
    HWND& m_hOpenWnd;
};
