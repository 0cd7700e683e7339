// CSymbolBarcodeDlg: drives the barcode engine directly: power through
// "SYB1:", decoded barcodes from "COM1:", the trigger pulled while the scan
// key is held, and the engine's trigger-mode parameter.
#pragma once

#include <array>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "ColorBkDialog.h"
#include "DemosCalls.h"

// The engine's parameter frame that sets (TRUE) or cancels the trigger mode.
std::array<BYTE, 9> TriggerModeFrame(BOOL bSet);
// A read of the data port is a barcode unless it is an engine packet
// (six bytes or more with a zero third byte).
bool IsBarcodeRead(std::span<const BYTE> bytes);

// The numbered lines of the barcodes read so far; the 999th starts the
// text afresh and the numbering again from 1.
class CBarcodeLog
{
public:
    // Appends a barcode's line; returns the line (without CR LF).
    CString Add(std::span<const BYTE> bytes);
    void Clear() { m_strText.Empty(); }
    const CString& Text() const { return m_strText; }

private:
    int m_nCount = 0;
    CString m_strText;
};

class CSymbolBarcodeDlg : public CColorBkDialog
{
public:
    explicit CSymbolBarcodeDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnSetTriggerMode();
    afx_msg void OnCancelTriggerMode();
    afx_msg void OnClear();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnBarcodeRead(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static DWORD WINAPI ReaderProc(LPVOID pParameter);
    void ReadPort();
    void ShowBarcode(const std::vector<BYTE>& bytes);
    void Trigger(DWORD dwCode);

    CDemosCalls& m_calls;
    int m_hPort = -1;
    HANDLE m_hPower = INVALID_HANDLE_VALUE;
    HANDLE m_hReader = nullptr;
    CBarcodeLog m_log;
    // Reads handed from the reader thread to the dialog's thread.
    std::mutex m_readsLock;
    std::vector<std::vector<BYTE>> m_reads;
};
