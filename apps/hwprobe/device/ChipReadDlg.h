// CChipReadDlg: the electronic passport path end to end. The MRZ reader
// gives the MRZ, a worker polls the contactless PC/SC reader for the chip
// and reads its face image with Basic Access Control (and again without it
// when the chip refuses the MRZ), and the dialog draws the image.
#pragma once

#include <mutex>
#include <span>
#include <string>

#include "DeviceTests.h"
#include "ReaderDlgs.h"
#include "ui/Afx.h"

class CChipReadDlg : public CDialog
{
public:
    explicit CChipReadDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
    ~CChipReadDlg() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnReadAgain();
    afx_msg void OnReaderChange();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMrzBlocks(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWorkerNews(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    friend struct ChipReadWorker;
    static void OnMrzData(const BYTE* pData, int cbData);
    void ListReaders();
    void HandleMrzBlock(std::span<const BYTE> bytes);
    void ShowFields(const EP_MRZ_FIELDS& fields);
    void ClearFields();
    void RememberReader();
    void Shutdown();
    void DrawFace();

    CDeviceProbeCalls& m_calls;
    CReceivedBlocks m_mrzBlocks;
    bool m_bThreadStarted = false;
    bool m_bImagesReady = false;
    bool m_bShutDown = false;
    // The face is drawn into the status line until a status text replaces it.
    bool m_bFaceShown = false;
};
