// The main dialog of the endurance test.
#include "BurnRunDlg.h"

#include <cwchar>
#include <iterator>

#include "UtilBase.h"

namespace {
// One timer waits before each test step; the other refreshes the countdown once a second.
constexpr UINT_PTR TIMER_STEP = 100;
constexpr UINT_PTR TIMER_CLOCK = 101;
constexpr UINT CLOCK_MS = 1000;

const WCHAR* const CYCLE_CHOICES[] = {L"300", L"500", L"800", L"1000", L"1500", L"2000"};
const WCHAR* const SECOND_CHOICES[] = {L"40", L"60", L"90", L"120", L"180", L"240", L"360"};
constexpr int CYCLES_AT_START = 2;    // 800
constexpr int SECONDS_AT_START = 3;   // 120
// These apply when a combo has no selection or its text does not read as a positive number.
constexpr int CYCLES_FALLBACK = 300;
constexpr int SECONDS_FALLBACK = 40;
// What the tests take of a cycle by themselves, near enough; the rest is
// spread over the waits between them.
constexpr int TESTS_SECONDS = 32;
// With 120 seconds per cycle, each wait is (120 - 32) * 1000 / 4 = 22000 ms.
constexpr int WAITS_PER_CYCLE = 4;
// A cycle counts as done after the fifth step, and step 5 shows a dialog only when the model is
// MODEL_WITH_IRIS.
constexpr int STEPS_PER_CYCLE = 5;
constexpr int MODEL_WITH_IRIS = 15;

// Only a screen taller than wide takes the main layout; a square one gets
// the placeholder, as a wide one does.
bool IsPortrait() { return GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN); }
}

// Both combos share OnChoice, so a change to either one recomputes the figures.
BEGIN_MESSAGE_MAP(CBurnRunDlg, CDialog)
    ON_BN_CLICKED(IDC_START, &CBurnRunDlg::OnStart)
    ON_BN_CLICKED(IDC_STOP, &CBurnRunDlg::OnStop)
    ON_BN_CLICKED(IDC_DISABLE_SOUND, &CBurnRunDlg::OnDisableSound)
    ON_CBN_SELCHANGE(IDC_CYCLES, &CBurnRunDlg::OnChoice)
    ON_CBN_SELCHANGE(IDC_SECONDS, &CBurnRunDlg::OnChoice)
    ON_WM_TIMER()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CBurnRunDlg::CBurnRunDlg(CBurnCalls& calls, BurnChecks& checks, CWnd* pParent)
    : CDialog(IDD_BURNRUN_DIALOG, pParent), m_calls(calls), m_checks(checks)
{
}

void CBurnRunDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CYCLES, m_comboCycles);
    DDX_Control(pDX, IDC_SECONDS, m_comboSeconds);
}

BOOL CBurnRunDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RetailMsg(L"CBurnRunDlg::OnInitDialog..1");
    HICON hIcon = ::LoadIconW(UiMainModule(), MAKEINTRESOURCE(IDR_MAINFRAME));
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
    SetWindowPos(&CWnd::wndTop, 0, 0, 240, 320, SWP_SHOWWINDOW);

    const struct {
        CComboBox* pCombo;
        const WCHAR* const* ppChoices;
        size_t nChoices;
        int nSelected;
    } combos[] = {{&m_comboCycles, CYCLE_CHOICES, std::size(CYCLE_CHOICES), CYCLES_AT_START},
                  {&m_comboSeconds, SECOND_CHOICES, std::size(SECOND_CHOICES), SECONDS_AT_START}};
    // Each combo is emptied before it is filled, so running the dialog again does not duplicate
    // entries.
    for (const auto& combo : combos) {
        combo.pCombo->ResetContent();
        for (size_t i = 0; i < combo.nChoices; ++i) combo.pCombo->AddString(combo.ppChoices[i]);
        combo.pCombo->SetCurSel(combo.nSelected);
    }
    EnableChoices(TRUE);
    ComputeFigures();
    RetailMsg(L"CBurnRunDlg::OnInitDialog..2");
    return TRUE;
}

int CBurnRunDlg::ChosenValue(const CComboBox& combo, int nDefault)
{
    const int nSelected = combo.GetCurSel();
    if (nSelected < 0 || nSelected >= combo.GetCount()) return nDefault;
    CString text;
    combo.GetLBText(nSelected, text);
    // wcstol yields 0 for text that is not a number, so such an entry falls back to nDefault like
    // a missing selection.
    const int nValue = int(std::wcstol(text, nullptr, 10));
    return nValue > 0 ? nValue : nDefault;
}

void CBurnRunDlg::ComputeFigures()
{
    m_nCycles = ChosenValue(m_comboCycles, CYCLES_FALLBACK);
    m_nSecondsPerCycle = ChosenValue(m_comboSeconds, SECONDS_FALLBACK);
    // For example, 800 cycles x 120 s = 96000 s, shown as 26 hours 40 minutes.
    m_nRemainSeconds = m_nCycles * m_nSecondsPerCycle;
    // This is integer arithmetic: with 40 s per cycle, (40 - 32) * 1000 / 4 = 2000 ms.
    m_nStepWaitMs = (m_nSecondsPerCycle - TESTS_SECONDS) * 1000 / WAITS_PER_CYCLE;
    CString text;
    text.Format(L"need about %d hours %d minutes", m_nRemainSeconds / 3600, (m_nRemainSeconds % 3600) / 60);
    SetDlgItemText(IDC_STATUS, text);
}

// With bIdle TRUE, Start, OK and the combos are usable and Stop is greyed; with FALSE it is the
// reverse, so a run cannot be closed with OK or have its figures changed.
void CBurnRunDlg::EnableChoices(BOOL bIdle)
{
    GetDlgItem(IDC_START)->EnableWindow(bIdle);
    GetDlgItem(IDC_STOP)->EnableWindow(!bIdle);
    GetDlgItem(IDOK)->EnableWindow(bIdle);
    GetDlgItem(IDC_CYCLES)->EnableWindow(bIdle);
    GetDlgItem(IDC_SECONDS)->EnableWindow(bIdle);
}

void CBurnRunDlg::OnChoice() { ComputeFigures(); }

void CBurnRunDlg::OnDisableSound() { g_bSoundOff = IsDlgButtonChecked(IDC_DISABLE_SOUND) == BST_CHECKED; }

void CBurnRunDlg::OnStart()
{
    m_nStep = 1;
    m_nCompleted = 0;
    // Recomputing here resets the remaining seconds, so a restart counts down from the full
    // estimate. The first test runs after one wait, not at once.
    ComputeFigures();
    SetTimer(TIMER_STEP, UINT(m_nStepWaitMs));
    SetTimer(TIMER_CLOCK, CLOCK_MS);
    EnableChoices(FALSE);
    SetDlgItemText(IDC_STATUS, L"Auto testing...");
}

void CBurnRunDlg::OnStop()
{
    // The message box runs its own message loop, which would still deliver the step timer, so that
    // timer is stopped before the box opens.
    KillTimer(TIMER_STEP);
    if (AfxMessageBox(L"Sure to stop?", MB_OKCANCEL) != IDOK) {
        // The step waits its whole time again. Once every cycle has passed
        // there is no step left to wait for: another would run a test past
        // the count the tester chose.
        if (m_nCompleted < m_nCycles) SetTimer(TIMER_STEP, UINT(m_nStepWaitMs));
        return;
    }
    // The clock keeps counting while the box is up and stops only once the stop is confirmed.
    KillTimer(TIMER_CLOCK);
    EnableChoices(TRUE);
    SetDlgItemText(IDC_STATUS, L"Test stopped");
}

void CBurnRunDlg::RunStep()
{
    // Each DoModal blocks until that test dialog closes itself. Steps 1 to 4 always run, and any
    // other step value runs the iris check only on that model.
    switch (m_nStep) {
    case 1: m_checks.display.DoModal(); break;
    case 2: m_checks.facial.DoModal(); break;
    case 3: m_checks.voice.DoModal(); break;
    case 4: m_checks.finger.DoModal(); break;
    default:
        if (m_calls.GetModel() == MODEL_WITH_IRIS) m_checks.iris.DoModal();
        break;
    }
}

void CBurnRunDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == TIMER_STEP) {
        // The timer is killed before RunStep, so the test dialog's modal loop cannot deliver it
        // again and start a nested step.
        KillTimer(TIMER_STEP);
        RunStep();
        // After the fifth step the cycle count rises, so 800 cycles end after 4000 steps.
        if (++m_nStep > STEPS_PER_CYCLE) {
            m_nStep = 1;
            ++m_nCompleted;
        }
        // Once every cycle is done, no step timer is set and "Passed!" stays. On its next tick the
        // clock sees the count reached and kills itself before writing.
        if (m_nCompleted < m_nCycles) {
            SetTimer(TIMER_STEP, UINT(m_nStepWaitMs));
        } else {
            CString text;
            text.Format(L"Test %d times. Passed!", m_nCompleted);
            SetDlgItemText(IDC_STATUS, text);
        }
        return;
    }
    if (nIdEvent != TIMER_CLOCK) return;
    if (m_nCompleted >= m_nCycles) {
        KillTimer(TIMER_CLOCK);
        return;
    }
    // The remaining seconds are the estimate from ComputeFigures, counted down by one each tick
    // rather than measured. At zero with cycles still left, the status goes blank.
    if (m_nRemainSeconds > 0) {
        CString text;
        text.Format(L"Test %d times, Remain %d h %d m %d s", m_nCompleted, m_nRemainSeconds / 3600,
                    (m_nRemainSeconds % 3600) / 60, m_nRemainSeconds % 60);
        SetDlgItemText(IDC_STATUS, text);
        --m_nRemainSeconds;
    } else {
        SetDlgItemText(IDC_STATUS, L"");
    }
}

void CBurnRunDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // The layout is chosen by screen shape on every resize, so rotating the screen switches
    // between the two dialog templates.
    UiRelayoutDialog(m_hResource, m_hWnd, MAKEINTRESOURCE(IsPortrait() ? IDD_BURNRUN_DIALOG : IDD_BURNRUN_DIALOG_WIDE));
}
