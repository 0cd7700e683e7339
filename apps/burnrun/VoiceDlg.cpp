// The sound test of the endurance loop.
#include "VoiceDlg.h"

#include "UtilBase.h"

namespace {
constexpr UINT TICK_MS = 1000;
constexpr int VOLUME_MAX = 65535;
constexpr int VOLUME_START = 6500;
constexpr int VOLUME_STEP = 6500;
// The first volume set is a little above the slider's start: the two have
// always differed, and testers know the first beep by it.
constexpr DWORD FIRST_VOLUME = 0x19961996;
// Close to the top: the last step ends the test.
constexpr int VOLUME_DONE = 65500;
const WCHAR SOUND_NAME[] = L"SystemQuestion";

constexpr DWORD BothHalves(int nVolume) { return (DWORD(nVolume) << 16) | DWORD(nVolume); }
}

BEGIN_MESSAGE_MAP(CVoiceDlg, CAutoCheckDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CVoiceDlg::CVoiceDlg(CBurnCalls& calls) : CAutoCheckDlg(IDD_VOICE_DIALOG, calls, TRUE) {}

void CVoiceDlg::DoDataExchange(CDataExchange* pDX)
{
    CAutoCheckDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VOLUME, m_slider);
}

BOOL CVoiceDlg::OnInitDialog()
{
    CAutoCheckDlg::OnInitDialog();
    RetailMsg(L"CVoiceDlg::OnInitDialog..1");
    m_slider.SetRange(0, VOLUME_MAX);
    m_slider.SetPos(VOLUME_START);
    m_calls.SetWaveVolume(FIRST_VOLUME);
    PlayUnlessOff();
    PlaceOnTop();
    SetTimer(TIMER_CHECK, TICK_MS);
    RetailMsg(L"CVoiceDlg::OnInitDialog..2");
    return TRUE;
}

void CVoiceDlg::PlayUnlessOff()
{
    if (!g_bSoundOff) m_calls.PlaySystemSound(SOUND_NAME);
}

void CVoiceDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CHECK) return;
    int nVolume = m_slider.GetPos() + VOLUME_STEP;
    if (nVolume > VOLUME_MAX) nVolume = VOLUME_MAX;
    m_slider.SetPos(nVolume);
    m_calls.SetWaveVolume(BothHalves(nVolume));
    PlayUnlessOff();
    if (nVolume >= VOLUME_DONE) {
        KillTimer(TIMER_CHECK);
        CloseSelf();
    }
}
