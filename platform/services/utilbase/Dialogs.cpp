// Message boxes and progress windows, handed to the presenter the dialog
// framework installs; without one, answered headless and recorded.
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UtilBase.h"
#include "UtilBaseTesting.h"
#include "core/Handles.h"
#include "core/LastError.h"

namespace {
// Guards every static below.
std::mutex s_lock;
std::vector<RecordedBox> s_boxes;
// Answer for headless OK/Cancel boxes: IDOK until a test scripts another one.
int s_nAnswer = IDOK;
bool s_bScripted = false;  // a test chose the answer: boxes are not shown even with a presenter
const UtilBaseDialogPresenter* s_pPresenter = nullptr;
void* s_pFont = nullptr;

// A handle-table object. When it is destroyed it asks the presenter that created its window to
// close that window.
class CProgressObject final : public CKernelObject
{
public:
    ~CProgressObject() override
    {
        if (m_pPresented && m_pPresenter) m_pPresenter->pfnCloseProgress(m_pPresented);
    }
    // Captured at creation, so a later presenter change leaves this window with the presenter that
    // made it.
    const UtilBaseDialogPresenter* m_pPresenter = nullptr;
    void* m_pPresented = nullptr;
};

// Reads the presenter and font under the lock, then releases it before calling the presenter, so a
// box that blocks does not hold s_lock. A null text or caption is recorded as empty. Every box is
// logged and appended to the record after it is answered.
int ShowBox(const WCHAR* pszText, const WCHAR* pszCaption, UINT nType)
{
    const UtilBaseDialogPresenter* pPresenter;
    void* pFont;
    {
        std::lock_guard lock(s_lock);
        pPresenter = s_bScripted ? nullptr : s_pPresenter;
        pFont = s_pFont;
    }
    RecordedBox box{pszText ? pszText : L"", pszCaption ? pszCaption : L"", nType, 0};
    if (pPresenter) {
        box.nAnswer = pPresenter->pfnMessageBox(box.text.c_str(), box.caption.c_str(), nType, pFont);
    } else {
        std::lock_guard lock(s_lock);
        // An OK-only box can only be answered OK.
        box.nAnswer = (nType & 0xF) == MB_OKCANCEL ? s_nAnswer : IDOK;
    }
    RetailMsg(L"AfxMessageBoxEx.......%s: %s (%d)", box.caption.c_str(), box.text.c_str(), box.nAnswer);
    std::lock_guard lock(s_lock);
    s_boxes.push_back(box);
    return box.nAnswer;
}
}

// Returns a copy taken under the lock, oldest first.
std::vector<RecordedBox> UtilBaseRecordedBoxes(bool bClear)
{
    std::lock_guard lock(s_lock);
    std::vector<RecordedBox> boxes = s_boxes;
    if (bClear) s_boxes.clear();
    return boxes;
}

// A nonzero answer also bypasses the presenter. Passing 0 clears both the answer and the bypass.
void UtilBaseSetBoxAnswer(int nAnswer)
{
    std::lock_guard lock(s_lock);
    s_bScripted = nAnswer != 0;
    s_nAnswer = nAnswer != 0 ? nAnswer : IDOK;
}

// Only the pointer is kept, so the struct must stay alive while boxes and progress windows can
// reach it.
void UtilBaseSetDialogPresenter(const UtilBaseDialogPresenter* pPresenter)
{
    std::lock_guard lock(s_lock);
    s_pPresenter = pPresenter;
}

extern "C" int AfxMessageBoxEx(const WCHAR* pszText, const WCHAR* pszCaption, UINT nType, UINT)
{
    return ShowBox(pszText, pszCaption, nType);
}

extern "C" void SetMessageBoxFont(void* pFont)
{
    std::lock_guard lock(s_lock);
    s_pFont = pFont;
}

// Only the first "%d" is replaced: "Open failed, error %d!" with 21 gives "Open failed, error
// 21!". A null format shows an empty box, captioned "Error" with OK only.
extern "C" int MsgError(const WCHAR* pszFormat, int nError)
{
    std::wstring text;
    if (pszFormat) {
        // The format carries one "%d"; anything else in it is shown as written.
        std::wstring format(pszFormat);
        const size_t nAt = format.find(L"%d");
        text = nAt == std::wstring::npos ? format
                                         : format.substr(0, nAt) + std::to_wstring(nError) + format.substr(nAt + 2);
    }
    return ShowBox(text.c_str(), L"Error", MB_OK);
}

extern "C" HANDLE CreateProgressDlg(int, int nLength, int, HWND hParent, int, int, int nIntervalMs, COLORREF crBack,
                                    COLORREF crBar)
{
    // A zero or negative length fails before any handle is made.
    if (nLength <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto progress = std::make_shared<CProgressObject>();
    {
        std::lock_guard lock(s_lock);
        progress->m_pPresenter = s_pPresenter;
    }
    if (progress->m_pPresenter) {
        progress->m_pPresented = progress->m_pPresenter->pfnCreateProgress(hParent, nLength, nIntervalMs, crBack, crBar);
        // If the presenter cannot make the window, no handle is added.
        if (!progress->m_pPresented) return nullptr;
    }
    // Without a presenter the handle still exists, with no window behind it.
    return AddHandle(progress);
}

extern "C" BOOL ShowProgressDlg(HANDLE hProgress, int nShow)
{
    auto progress = LookupHandleAs<CProgressObject>(hProgress);
    if (!progress) return FALSE;
    // A headless handle has nothing to show but still reports success.
    if (progress->m_pPresented) progress->m_pPresenter->pfnShowProgress(progress->m_pPresented, nShow);
    return TRUE;
}

extern "C" BOOL CloseProgressDlg(HANDLE hProgress)
{
    // The type check means a handle of another kind is neither closed nor reported as closed.
    if (!LookupHandleAs<CProgressObject>(hProgress)) return FALSE;
    return CloseHandle(hProgress);
}
