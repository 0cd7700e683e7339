// The serial reader tests: the barcode engine's decoded codes and the MRZ
// reader's lines, each listed in a scrolling edit box. Both readers hand
// their bytes over on DevCtl's reader thread through a plain callback, so
// each dialog is reached through a process-wide pointer while it is open.
#pragma once

#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "DeviceTests.h"
#include "ui/Afx.h"

// The blocks a reader thread handed over, taken by the dialog's thread.
class CReceivedBlocks
{
public:
    void Add(std::span<const BYTE> bytes);
    std::vector<std::vector<BYTE>> TakeAll();

private:
    std::mutex m_lock;
    std::vector<std::vector<BYTE>> m_blocks;
};

class CSymbolBarcodeDlg : public CDialog
{
public:
    explicit CSymbolBarcodeDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnRecvData(std::span<const BYTE> bytes);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSetTriggerMode();
    afx_msg void OnCancelTriggerMode();
    afx_msg void OnClear();
    afx_msg void OnNothing();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnReceived(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void OnData(const BYTE* pData, int cbData);

    CDeviceProbeCalls& m_calls;
    CString m_strList;
    int m_nNumber = 0;
    CReceivedBlocks m_received;
};

class CCrxMrzDlg : public CDialog
{
public:
    explicit CCrxMrzDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
    void AppendBlock(std::span<const BYTE> bytes);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnClear();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnReceived(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void OnData(const BYTE* pData, int cbData);

    CDeviceProbeCalls& m_calls;
    CString m_strText;
    CEdit m_edit;
    CReceivedBlocks m_received;
};

// The text an MRZ block shows: the two lines between its first three
// carriage returns, or the whole block when it has fewer; zero bytes
// become 0x14.
CString MrzBlockText(std::span<const BYTE> bytes);
