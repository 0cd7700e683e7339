// The battery monitor's two alarm dialogs: CPowerAlarmDlg, a small warning
// with an OK button, and CDisableUseDlg, a large picture of the battery that
// only the monitor closes. Both show one picture per alarm level and a text
// the monitor may change while they are open.
#pragma once

#include <span>
#include <string>

#include "ColorBkDialog.h"
#include "JButton.h"

class CBatteryAlarmDlg : public CColorBkDialog
{
public:
    // Stores the level and the text, and shows them at once when the window
    // is open (called from the monitor's thread).
    void SetAlarmInfo(int nLevel, const std::wstring& text);
    int Level() const { return m_level; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    CBatteryAlarmDlg(UINT nIdTemplate, std::span<const UINT> pictureIds);
    // Shows only the picture of the stored level.
    void ShowLevelPicture();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

    BYTE m_level = 0;
    CString m_strMessage;

private:
    std::span<const UINT> m_pictureIds;  // by level, from level 1
};

class CPowerAlarmDlg : public CBatteryAlarmDlg
{
public:
    CPowerAlarmDlg();

protected:
    BOOL OnInitDialog() override;

private:
    CJButton m_btnOk;
};

class CDisableUseDlg : public CBatteryAlarmDlg
{
public:
    CDisableUseDlg();

protected:
    BOOL OnInitDialog() override;
};
