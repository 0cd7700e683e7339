// CVoiceDlg: the loudspeaker's volume from a slider, and a notification
// sound played from memory.
#pragma once

#include <vector>

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CVoiceDlg : public CDialog
{
public:
    explicit CVoiceDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPlaySound();
    afx_msg void OnExit();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    bool LoadSound();

    CProbeCalls& m_calls;
    std::vector<BYTE> m_sound;   // the file's bytes once read
};
