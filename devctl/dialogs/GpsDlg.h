// CGpsDlg: position, speed and altitude as text, one bar per satellite in
// view, and a sky plot of the satellites, read from the receiver's port every
// 300 ms; the port is reopened when the receiver falls silent, and "Reset"
// sends the receiver a cold start.
#pragma once

#include "ColorBkDialog.h"
#include "DevCtl.h"
#include "JButton.h"
#include "ScoreCtrl.h"

class CGpsDlg : public CColorBkDialog
{
public:
    explicit CGpsDlg(CWnd* pParent = nullptr);
    ~CGpsDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The receiver's port, opened by the caller before the dialog runs; -1 closed.
    int m_hPort = -1;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnReset();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateFromText(const char* pszText);
    void ShowSatellites();
    void DrawSkyPlot();

    // What the receiver said last.
    int m_bValid = 0;
    GPS_COORDINATE m_latitude{};
    GPS_COORDINATE m_longitude{};
    float m_fSpeed = 0;
    float m_fHeight = 0;
    BYTE m_nSatellites = 0;
    GPS_SATELLITE_INFO m_satellites[12]{};

    char m_szReceive[2048]{};
    int m_nRedrawMs = 2500;
    int m_nSilenceMs = 0;
    BOOL m_bBusy = FALSE;
    // Consecutive texts without the item; the display gives it up at ten.
    int m_nPositionMisses = 0;
    int m_nSpeedMisses = 0;
    int m_nHeightMisses = 0;
    int m_nSatelliteMisses = 0;

    CRect m_rcPlot;
    CImageList m_imlPlot;
    CJButton m_btnQuit;
    CJButton m_btnReset;
    CScoreCtrl m_bars[12];
};

// Opens the receiver's port as the dialog uses it: 9600 baud, 8N1, 50 ms
// read interval. -1 when it does not open.
int OpenGpsDialogPort();
