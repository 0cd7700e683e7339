// CAutoCheckDlg: what the endurance loop's test dialogs share. Each runs on
// its own timer and closes itself; the object is built once and run again
// every cycle, so a run sets up everything it needs in OnInitDialog.
#pragma once

#include "BurnCalls.h"
#include "Resources.h"
#include "ui/Afx.h"

// The run's one timer.
constexpr UINT_PTR TIMER_CHECK = 100;

// Set from the main dialog's "DisableSound"; the sound test plays nothing then.
extern BOOL g_bSoundOff;

class CAutoCheckDlg : public CDialog
{
public:
    CAutoCheckDlg(UINT nIdTemplate, CBurnCalls& calls, BOOL bSwallowEnterEscape);

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Full screen, above every other window.
    void PlaceOnTop();
    // Ends the run the way the tester's close would.
    void CloseSelf() { SendMessage(WM_CLOSE); }

    CBurnCalls& m_calls;

private:
    BOOL m_bSwallowEnterEscape;
};
