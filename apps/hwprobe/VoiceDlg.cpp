// The sound test.
#include "VoiceDlg.h"

#include <new>

#include "Resources.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "ui/CommCtrl.h"

namespace {
// The device volume holds one 16-bit level per channel, so a slider running from 0 to 65535 maps
// one-to-one onto a channel's level.
constexpr int VOLUME_MAX = 65535;
// A notification sound is short: a larger file is not one.
constexpr DWORD SOUND_FILE_LIMIT = 16u << 20;
}

BEGIN_MESSAGE_MAP(CVoiceDlg, CDialog)
    ON_BN_CLICKED(IDC_VOICE_PLAY, &CVoiceDlg::OnPlaySound)
    ON_BN_CLICKED(IDC_TEST_OK, &CVoiceDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CVoiceDlg::OnExit)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CVoiceDlg::CVoiceDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_VOICE, pParent), m_calls(calls) {}

BOOL CVoiceDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CVoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The slider starts at the low word of the device volume, which is the left channel. The high
    // word is not read.
    HWND hSlider = ::GetDlgItem(m_hWnd, IDC_VOICE_SLIDER);
    ::SendMessageW(hSlider, TBM_SETRANGEMIN, FALSE, 0);
    ::SendMessageW(hSlider, TBM_SETRANGEMAX, TRUE, VOLUME_MAX);
    ::SendMessageW(hSlider, TBM_SETPOS, TRUE, LPARAM(m_calls.GetWaveVolume() & 0xFFFF));
    return TRUE;
}

void CVoiceDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    HWND hSlider = ::GetDlgItem(m_hWnd, IDC_VOICE_SLIDER);
    // Only the volume slider is handled here. A scroll from any other control goes to the base
    // handler.
    if (pScrollBar == nullptr || pScrollBar->m_hWnd != hSlider) {
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    // The position is masked to 16 bits and written into both words, so both channels get the same
    // level. For example, 0x8000 becomes 0x80008000. The system sound then plays at once so the
    // tester hears the new level.
    const DWORD dwLevel = DWORD(::SendMessageW(hSlider, TBM_GETPOS, 0, 0)) & 0xFFFF;
    m_calls.SetWaveVolume(dwLevel | (dwLevel << 16));
    m_calls.PlaySystemSound(L"SystemQuestion");
}

bool CVoiceDlg::LoadSound()
{
    HANDLE hFile = CreateFile(L"/Windows/Notify.wav", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    bool bRead = false;
    const DWORD cbFile = GetFileSize(hFile, nullptr);
    // A size that cannot be read (0xFFFFFFFF) or that exceeds the limit is refused before any
    // buffer is allocated. A failed allocation is caught and counted as a failed load.
    if (cbFile != 0xFFFFFFFF && cbFile <= SOUND_FILE_LIMIT) {
        try {
            std::vector<BYTE> bytes(cbFile);
            DWORD cbDone = 0;
            // m_sound is replaced only after a complete read. A short read leaves it empty, so the
            // next click tries again.
            if (ReadFile(hFile, bytes.data(), cbFile, &cbDone, nullptr) && cbDone == cbFile) {
                m_sound = std::move(bytes);
                bRead = true;
            }
        } catch (const std::bad_alloc&) {
        }
    }
    CloseHandle(hFile);
    return bRead;
}

void CVoiceDlg::OnPlaySound()
{
    // Once a load succeeds, the file is not read again for this dialog; later clicks reuse the
    // stored bytes.
    if (m_sound.empty() && !LoadSound()) {
        ::MessageBoxW(m_hWnd, L"Can not Open Sound file", L"HwProbe", MB_OK);
        return;
    }
    m_calls.PlayWave(m_sound);
}

void CVoiceDlg::OnExit() { EndDialog(IDOK); }
