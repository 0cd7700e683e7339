// The storage card write test.
#include "SDCardDlg.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "DeviceResources.h"
#include "FileReport.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Sync.h"

namespace {
// Both are posted by the write worker. The WPARAM of WM_SD_WRITE_ENDED carries a WriteEnd.
constexpr UINT WM_SD_PROGRESS = WM_APP + 1;
constexpr UINT WM_SD_WRITE_ENDED = WM_APP + 2;
// 0x100000 is 1048576 bytes, which is one "M" in the size labels and progress lines.
constexpr size_t BLOCK_BYTES = 0x100000;
// Index 4 of SIZES is "30M".
constexpr int DEFAULT_SIZE_INDEX = 4;
const WCHAR* const TEST_FILE_FORMAT = L"%s/sdtest.dat";
const WCHAR* const CHECK_FOLDER = L"/Storage Card/SentravoData/Check";

struct SizeChoice {
    const WCHAR* pszLabel;
    int nBlocks;
};
// The combo box lists these in array order, so its selection index picks nBlocks directly.
constexpr std::array<SizeChoice, 8> SIZES = {{{L"1M", 1},
                                              {L"5M", 5},
                                              {L"10M", 10},
                                              {L"20M", 20},
                                              {L"30M", 30},
                                              {L"50M", 50},
                                              {L"80M", 80},
                                              {L"100M", 100}}};

// The fill check: folders of two files of the pattern block, until one
// more than FILL_LAST_FOLDER have been filled or the card takes no more.
constexpr UINT_PTR FILL_TIMER = 100;
// Filling stops once m_nFolders exceeds this. That makes folders 000 to 064, 65 in all, holding
// 130 one-block files.
constexpr int FILL_LAST_FOLDER = 64;
constexpr int FILL_FILES = 2;
// The read-back buffer is prefilled with the complement, 0x0F, so bytes a short read leaves
// untouched can never match.
constexpr BYTE FILL_PATTERN = 0xF0;
// Example: folder 7 is CHECK_FOLDER plus "/007", and its second file is "/007/001.dat".
const WCHAR* const FILL_FOLDER_FORMAT = L"%s/%03d";
const WCHAR* const FILL_FILE_FORMAT = L"%s/%03d/%03d.dat";

// Shared by every storage card dialog of the process: the pattern written
// and the block it is read back into.
std::vector<BYTE>& PatternBlock()
{
    // One block is shared by every dialog of the process. Each constructor refills it with
    // FILL_PATTERN.
    static std::vector<BYTE> s_block(BLOCK_BYTES);
    return s_block;
}
std::vector<BYTE>& ReadBackBlock()
{
    // Written only by VerifyPatternFile, on the dialog's thread.
    static std::vector<BYTE> s_block(BLOCK_BYTES);
    return s_block;
}

CString FillFile(int nFolder, int nFile)
{
    CString path;
    path.Format(FILL_FILE_FORMAT, CHECK_FOLDER, nFolder, nFile);
    return path;
}

// How the worker ended: shown by the dialog's thread.
enum WriteEnd : WPARAM { WRITE_DONE, WRITE_NO_MEMORY, WRITE_NO_FILE, WRITE_FAILED };

CString TestFile()
{
    CString path;
    path.Format(TEST_FILE_FORMAT, CHECK_FOLDER);
    return path;
}
}

BEGIN_MESSAGE_MAP(CSDCardDlg, CDialog)
    ON_BN_CLICKED(IDC_SD_WRITE, &CSDCardDlg::OnWrite)
    ON_BN_CLICKED(IDC_SD_DELETE, &CSDCardDlg::OnDelete)
    ON_BN_CLICKED(IDC_SD_START, &CSDCardDlg::OnStart)
    ON_BN_CLICKED(IDC_SD_QUIT, &CSDCardDlg::OnQuit)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_SD_PROGRESS, &CSDCardDlg::OnProgress)
    ON_MESSAGE(WM_SD_WRITE_ENDED, &CSDCardDlg::OnWriteEnded)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSDCardDlg::CSDCardDlg(CDeviceProbeCalls& /*calls*/, CWnd* pParent) : CDialog(IDD_SDCARD, pParent)
{
    // Fills the shared pattern block at construction, before any fill step reads it.
    std::fill(PatternBlock().begin(), PatternBlock().end(), FILL_PATTERN);
}

BOOL CSDCardDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const HWND hSize = ::GetDlgItem(m_hWnd, IDC_SD_SIZE);
    // Adds the labels in SIZES order, then selects the default entry.
    for (const SizeChoice& size : SIZES) ::SendMessageW(hSize, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size.pszLabel));
    ::SendMessageW(hSize, CB_SETCURSEL, DEFAULT_SIZE_INDEX, 0);
    return TRUE;
}

void CSDCardDlg::OnWrite()
{
    const LRESULT nIndex = ::SendMessageW(::GetDlgItem(m_hWnd, IDC_SD_SIZE), CB_GETCURSEL, 0, 0);
    // CB_ERR (-1), or any index outside the table, falls back to one block.
    m_nBlocks = nIndex >= 0 && size_t(nIndex) < SIZES.size() ? SIZES[size_t(nIndex)].nBlocks : 1;
    if (m_hWorker) {   // the last run's thread has ended: it enabled the dialog
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
    }
    // The worker reads m_nBlocks, which is set just above, through this pointer.
    m_hWorker = CreateThread(nullptr, 0, WriteProc, this, 0, nullptr);
    if (!m_hWorker) {
        ::MessageBoxW(m_hWnd, L"Create Write Thread Failed", L"HwProbe", MB_OK);
        return;
    }
    // Stays disabled until OnWriteEnded, which every return path of the worker posts.
    EnableWindow(FALSE);
}

DWORD WINAPI CSDCardDlg::WriteProc(LPVOID pParameter)
{
    static_cast<CSDCardDlg*>(pParameter)->WriteFileBlocks();
    return 0;
}

void CSDCardDlg::Progress(const CString& text)
{
    {
        std::lock_guard lock(m_textLock);
        // Only the latest line is kept. If several posts arrive before the dialog thread runs,
        // each shows the newest text and intermediate ones are skipped.
        m_strProgress = text;
    }
    PostMessage(WM_SD_PROGRESS);
}

void CSDCardDlg::WriteFileBlocks()
{
    // The worker only posts to the dialog: its thread shows the texts and
    // boxes, and waits for this thread before the dialog goes.
    std::vector<BYTE> block;
    try {
        // A worker-local block, zero-filled by resize, not the pattern block. An allocation
        // failure ends the run with WRITE_NO_MEMORY.
        block.resize(BLOCK_BYTES);
    } catch (const std::bad_alloc&) {
        PostMessage(WM_SD_WRITE_ENDED, WRITE_NO_MEMORY);
        return;
    }
    // CREATE_ALWAYS replaces a file left by an earlier run. Share mode 0 keeps the file to this
    // handle while writing.
    HANDLE hFile = CreateFile(TestFile(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        PostMessage(WM_SD_WRITE_ENDED, WRITE_NO_FILE);
        return;
    }
    const DWORD dwStart = GetTickCount();
    CString text;
    for (int i = 1; i <= m_nBlocks; ++i) {
        DWORD cbWritten = 0;
        // A short write counts as failure just like a failed call. The partly written file stays
        // on the card until OnQuit or Delete removes it.
        if (!::WriteFile(hFile, block.data(), DWORD(block.size()), &cbWritten, nullptr) || cbWritten != block.size()) {
            CloseHandle(hFile);
            PostMessage(WM_SD_WRITE_ENDED, WRITE_FAILED);
            return;
        }
        // Example: after the third block at 420 ms, the line reads "3M, 420ms ...".
        text.Format(L"%dM, %dms ...", i, int(GetTickCount() - dwStart));
        Progress(text);
    }
    block = {};
    // A failed close is reported as a write failure as well.
    const BOOL bClosed = CloseHandle(hFile);
    if (!bClosed) {
        PostMessage(WM_SD_WRITE_ENDED, WRITE_FAILED);
        return;
    }
    text.Format(L"Finished: %dM, %dms", m_nBlocks, int(GetTickCount() - dwStart));
    // Posted from this thread before WM_SD_WRITE_ENDED, so the final line is set before the dialog
    // is enabled again.
    Progress(text);
    PostMessage(WM_SD_WRITE_ENDED, WRITE_DONE);
}

LRESULT CSDCardDlg::OnProgress(WPARAM, LPARAM)
{
    CString text;
    {
        std::lock_guard lock(m_textLock);
        // Copied under the lock and shown outside it.
        text = m_strProgress;
    }
    SetDlgItemText(IDC_SD_RESULT, text);
    return 0;
}

LRESULT CSDCardDlg::OnWriteEnded(WPARAM wParam, LPARAM)
{
    const WCHAR* pszError = nullptr;
    // WRITE_DONE, like any unlisted value, shows no box. The dialog is enabled again in every
    // case.
    switch (wParam) {
    case WRITE_NO_MEMORY: pszError = L"Memory out"; break;
    case WRITE_NO_FILE: pszError = L"Create file error"; break;
    case WRITE_FAILED: pszError = L"Write file exception!"; break;
    default: break;
    }
    if (pszError) ::MessageBoxW(m_hWnd, pszError, L"HwProbe", MB_OK);
    EnableWindow(TRUE);
    return 0;
}

void CSDCardDlg::OnDelete()
{
    // Times only the DeleteFile call.
    const DWORD dwStart = GetTickCount();
    const CString path = TestFile();
    // On failure, the result text keeps its last value.
    if (!DeleteFile(path)) {
        ReportFileError(std::wstring(path), m_hWnd);
        return;
    }
    CString text;
    text.Format(L"Finished: %d ms", int(GetTickCount() - dwStart));
    SetDlgItemText(IDC_SD_RESULT, text);
}

void CSDCardDlg::OnStart() {}

void CSDCardDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Other timer ids are passed to the base class.
    if (nIDEvent != FILL_TIMER) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // Each tick does one step: fill one folder, or verify and remove one.
    if (m_bVerifying) VerifyHighestFolder();
    else FillNextFolder();
}

void CSDCardDlg::FillNextFolder()
{
    CString folder;
    folder.Format(FILL_FOLDER_FORMAT, CHECK_FOLDER, m_nFolders);
    // Failing here, whether because the folder exists or the card has no room, ends filling
    // without marking a fault.
    if (!CreateDirectory(folder, nullptr)) {
        m_bVerifying = true;   // the card takes no more folders
        return;
    }
    // Counted before its files: a folder that could not be filled is still
    // read back (and fails) and removed.
    const int nFolder = m_nFolders++;
    const std::vector<BYTE>& pattern = PatternBlock();
    for (int nFile = 0; nFile < FILL_FILES; ++nFile) {
        HANDLE hFile = CreateFile(FillFile(nFolder, nFile), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) {
            // The folder is already counted, so it is still read back and removed.
            m_bFault = true;
            m_bVerifying = true;
            return;
        }
        // A short write is not looked at here: reading back finds it.
        DWORD cbWritten = 0;
        ::WriteFile(hFile, pattern.data(), DWORD(pattern.size()), &cbWritten, nullptr);
        CloseHandle(hFile);
    }
    CString text;
    // Two 1 MiB files per folder: after folder 000, m_nFolders is 1 and the text is "size=2048K".
    // After 65 folders it reads "size=133120K".
    text.Format(L"size=%dK", m_nFolders * 2048);
    SetDlgItemText(IDC_SD_RESULT, text);
    if (m_nFolders > FILL_LAST_FOLDER) m_bVerifying = true;
}

bool CSDCardDlg::VerifyPatternFile(const CString& path)
{
    HANDLE hFile = CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    std::vector<BYTE>& readBack = ReadBackBlock();
    // Prefilled with the complement so leftover bytes from a previous read cannot pass.
    std::fill(readBack.begin(), readBack.end(), BYTE(~FILL_PATTERN));
    DWORD cbRead = 0;
    const BOOL bRead = ::ReadFile(hFile, readBack.data(), DWORD(readBack.size()), &cbRead, nullptr);
    CloseHandle(hFile);
    // True only if a single ReadFile returned all 1048576 bytes and they equal the pattern.
    return bRead && cbRead == readBack.size() && readBack == PatternBlock();
}

void CSDCardDlg::VerifyHighestFolder()
{
    if (m_nFolders >= 1) {
        // Highest folder first, one per tick. Its files are deleted whatever their verdict.
        const int nFolder = --m_nFolders;
        for (int nFile = 0; nFile < FILL_FILES; ++nFile) {
            const CString path = FillFile(nFolder, nFile);
            if (!VerifyPatternFile(path)) m_bFault = true;
            DeleteFile(path);
        }
        CString folder;
        folder.Format(FILL_FOLDER_FORMAT, CHECK_FOLDER, nFolder);
        RemoveDirectory(folder);
    }
    // While folders remain, the next tick continues.
    if (m_nFolders >= 1) return;
    // Example: after a full fill of 65 folders, this is reached on the 65th verifying tick.
    KillTimer(FILL_TIMER);
    SetDlgItemText(IDC_SD_RESULT, m_bFault ? L"CHECK...FAULT" : L"CHECK...OK");
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SD_START), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SD_QUIT), TRUE);
    // Ready for another check.
    m_bVerifying = false;
    m_bFault = false;
}

void CSDCardDlg::OnQuit()
{
    const CString path = TestFile();
    // Removes the write test's file if one exists, then closes the dialog.
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) DeleteFile(path);
    EndDialog(IDOK);
}

void CSDCardDlg::OnDestroy()
{
    // Closed while writing (the dialog is disabled, but a close message
    // still comes through): the worker posts only, so waiting is safe.
    if (m_hWorker) {
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
        m_hWorker = nullptr;
    }
    CDialog::OnDestroy();
}
