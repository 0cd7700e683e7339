// CGpsDlg: the GPS test: reads the receiver's raw NMEA text every 300 ms,
// shows time, position, height, speed and satellites parsed by DevCtl,
// keeps a scrolling log of the text, and can cold-start the receiver.
#pragma once

#include <string>

#include "ModemTests.h"
#include "ui/Afx.h"

class CGpsDlg : public CDialog
{
public:
    CGpsDlg(CModemProbeCalls& modem, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnStop();
    afx_msg void OnReset();
    afx_msg void OnOk();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The parse results of the last text read.
    struct GpsFix {
        SYSTEMTIME time;
        int bValid;
        GPS_COORDINATE latitude;
        GPS_COORDINATE longitude;
        float fSpeed;
        float fHeight;
        BYTE nVisible;
        BYTE nAvailable;
        GPS_SATELLITE_INFO satellites[12];
    };
    enum Line { LINE_TIME, LINE_POSITION, LINE_SPEED, LINE_HEIGHT, LINE_SATELLITES, LINE_COUNT };

    void UpdateDisplay(const char* pszText);
    // A line's failure in a row; true on the fifth, which shows its default.
    bool Failed(Line line);
    void AppendLog(const char* pszText);

    CModemProbeCalls& m_modem;
    int m_hPort = -1;
    bool m_bPaused = false;
    bool m_bResetBusy = false;
    std::wstring m_log;
    GpsFix m_fix;
    int m_nFailures[LINE_COUNT] = {};
};
