// The vibrator test. "OK" and "Exit" leave the vibrator as it is: the tester
// may want to feel it run on.
#include "VibrationMoto.h"

#include "Resources.h"

BEGIN_MESSAGE_MAP(CVibrationMoto, CDialog)
    ON_BN_CLICKED(IDC_VIBRA_START, &CVibrationMoto::OnStart)
    ON_BN_CLICKED(IDC_VIBRA_STOP, &CVibrationMoto::OnStop)
END_MESSAGE_MAP()

CVibrationMoto::CVibrationMoto(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_VIBRATION, pParent), m_calls(calls) {}

void CVibrationMoto::OnStart()
{
    if (m_calls.VibraStart() == 0) ::MessageBoxW(m_hWnd, L"Open vibra moto error", L"HwProbe", MB_OK);
}

void CVibrationMoto::OnStop()
{
    if (m_calls.VibraStop() == 0) ::MessageBoxW(m_hWnd, L"Close vibra moto error", L"HwProbe", MB_OK);
}
