// The card reader tests: the card test menu, the magnetic stripe test, and
// the contactless and contact chip card tests.
#pragma once

#include <string>
#include <vector>

#include "DeviceTests.h"
#include "ui/Afx.h"

class CMagcardMainDlg : public CDialog
{
public:
    explicit CMagcardMainDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    afx_msg void OnSwipeCard();
    afx_msg void OnContactlessCard();
    afx_msg void OnIcCard();
    afx_msg void OnSmartCard();
    afx_msg void OnFreqUp();
    afx_msg void OnFreqDown();
    DECLARE_MESSAGE_MAP()

private:
    bool Refuse(std::initializer_list<int> models);

    CDeviceProbeCalls& m_calls;
    // Stays open when the menu ends, as the reader keeps its frequency.
    HANDLE m_hFrequency = INVALID_HANDLE_VALUE;
};

class CSwipeCardDlg : public CDialog
{
public:
    explicit CSwipeCardDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnWrite();
    afx_msg void OnClear();
    afx_msg void OnSave();
    afx_msg void OnDestroy();
    afx_msg void OnEnd();
    DECLARE_MESSAGE_MAP()

private:
    CDeviceProbeCalls& m_calls;
    int m_hReader = -1;
    CString m_strRead;
};

// The contactless (reader type 3) and contact (type 2) tests differ in a
// few steps only.
class CChipCardDlg : public CDialog
{
public:
    CChipCardDlg(UINT nIdTemplate, bool bContact, CDeviceProbeCalls& calls, CWnd* pParent);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnShowKeyboard();
    afx_msg void OnReadLengthLeft();
    afx_msg void OnBatch();
    afx_msg void OnWrite();
    afx_msg void OnRead();
    afx_msg void OnAutoRead();
    afx_msg void OnClear();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnEnd();
    afx_msg void OnNothing();
    DECLARE_MESSAGE_MAP()

private:
    void OpenContactReader();
    int ReadIntoBuffer();
    void ShowReaderText(bool bCut);
    CString BufferText(bool bCut) const;
    void ContactTick();
    void ContactlessTick();

    const bool m_bContact;
    CDeviceProbeCalls& m_calls;
    int m_hReader = -1;
    CString m_strRead;
    CFont m_fontBold;
    int m_nReadLength = 30;
    bool m_bAutoRead = false;
    bool m_bBusy = false;
    std::vector<BYTE> m_buffer;
};

class CContactlessCardDlg : public CChipCardDlg
{
public:
    explicit CContactlessCardDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
};

class CICCardDlg : public CChipCardDlg
{
public:
    explicit CICCardDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
};

// The batch text of n bytes: "S", n - 2 zeros, "E" ("E" alone for n = 1).
std::string BatchText(int nLength);
// The length typed into a field: its first 9 characters as a decimal number.
int LengthOf(const CString& text);
