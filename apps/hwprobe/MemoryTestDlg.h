// CMemoryTestDlg: free memory taken as one block, written with 0xAA and read
// back half a megabyte per tick.
#pragma once

#include <vector>

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CMemoryTestDlg : public CDialog
{
public:
    explicit CMemoryTestDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnStart();
    afx_msg void OnQuit();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    bool AllocateBlock();
    void Stop(const CString& result);

    CProbeCalls& m_calls;
    std::vector<BYTE> m_block;
    size_t m_cbVerified = 0;
    bool m_bStarted = false;
    bool m_bBusy = false;
};
