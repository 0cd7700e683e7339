// CBurnRunDlg: the endurance loop. A chosen number of cycles, each running
// the display, face camera, sound, finger camera and iris tests one after
// the other, spaced so that a cycle takes about the chosen seconds.
#pragma once

#include "AutoCheckDlg.h"
#include "CameraDlgs.h"
#include "DisplayDlg.h"
#include "VoiceDlg.h"

// The five test dialogs, built once when the program starts and run again
// in every cycle.
struct BurnChecks {
    explicit BurnChecks(CBurnCalls& calls) : display(calls), facial(calls), voice(calls), finger(calls), iris(calls) {}
    CDisplayDlg display;
    CFacialDlg facial;
    CVoiceDlg voice;
    CFingerDlg finger;
    CIrisDlg iris;
};

class CBurnRunDlg : public CDialog
{
public:
    CBurnRunDlg(CBurnCalls& calls, BurnChecks& checks, CWnd* pParent = nullptr);

    // The run's figures, for whoever watches it.
    int Cycles() const { return m_nCycles; }
    int StepWaitMs() const { return m_nStepWaitMs; }
    int RemainingSeconds() const { return m_nRemainSeconds; }
    int CompletedCycles() const { return m_nCompleted; }
    int Step() const { return m_nStep; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnStart();
    afx_msg void OnStop();
    afx_msg void OnChoice();
    afx_msg void OnDisableSound();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void ComputeFigures();
    void RunStep();
    void EnableChoices(BOOL bIdle);
    static int ChosenValue(const CComboBox& combo, int nDefault);

    CBurnCalls& m_calls;
    BurnChecks& m_checks;
    CComboBox m_comboCycles;
    CComboBox m_comboSeconds;
    int m_nCycles = 0;
    int m_nStepWaitMs = 0;
    int m_nSecondsPerCycle = 0;
    int m_nRemainSeconds = 0;
    int m_nCompleted = 0;
    int m_nStep = 1;
};
