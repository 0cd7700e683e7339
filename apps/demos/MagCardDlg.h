// CMagCardDlg: polls the magnetic-stripe reader every 500 ms and shows the
// tracks of each swiped card, or reads and writes raw bytes on the
// contactless and contact card readers, with an on-screen keyboard.
#pragma once

#include <string_view>
#include <vector>

#include "ColorBkDialog.h"
#include "DemosCalls.h"

// What "Write" sends: a batch of nLength bytes (S, zeros, E last), or a
// text in the ANSI code page up to its first zero.
std::vector<BYTE> BatchBytes(int nLength);
std::vector<BYTE> TextBytes(std::wstring_view text);

class CMagCardDlg : public CColorBkDialog
{
public:
    enum Mode { MODE_MAGNETIC = 0, MODE_CONTACTLESS = 1, MODE_CONTACT = 2 };
    CMagCardDlg(CDemosCalls& calls, Mode mode, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnKeyboard();
    afx_msg void OnBatch();
    afx_msg void OnWrite();
    afx_msg void OnFieldFocus();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void PollMagnetic();
    void PollPort();
    const WCHAR* PortName() const;
    CString OpenErrorText() const;
    std::vector<BYTE> WriteBytes();
    void EnableControls(std::initializer_list<int> ids, BOOL bEnable);

    CDemosCalls& m_calls;
    Mode m_mode;
    int m_hReader = -1;
    DWORD m_dwOpenedAt = 0;
    int m_nFailedOpens = 0;
    CFont m_fontKeyboard;
};
