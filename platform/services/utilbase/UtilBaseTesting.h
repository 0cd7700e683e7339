// How UtilBase's boxes and progress windows reach a screen. Until a dialog
// framework installs a presenter, a box is answered as one on a terminal
// without a display would be: recorded, and the default answer (OK) given.
// Tests read the record and choose the answer.
#pragma once

#include <string>
#include <vector>

#include "core/WinTypes.h"

struct RecordedBox {
    std::wstring text;
    std::wstring caption;
    UINT nType = 0;
    int nAnswer = 0;
};

// The boxes shown so far (oldest first); bClear empties the record.
std::vector<RecordedBox> UtilBaseRecordedBoxes(bool bClear = true);
// The answer boxes give from now on (IDOK or IDCANCEL), without being shown
// even when a presenter is installed; 0 shows them again through the
// presenter (and answers IDOK without one).
void UtilBaseSetBoxAnswer(int nAnswer);

// A presenter draws boxes and progress windows for real. Every member is required.
struct UtilBaseDialogPresenter {
    int (*pfnMessageBox)(const WCHAR* pszText, const WCHAR* pszCaption, UINT nType, void* pFont);
    void* (*pfnCreateProgress)(HWND hParent, int nLength, int nIntervalMs, COLORREF crBack, COLORREF crBar);
    void (*pfnShowProgress)(void* pProgress, int nShow);
    void (*pfnCloseProgress)(void* pProgress);
};
// Installs the presenter (null returns to headless answers).
void UtilBaseSetDialogPresenter(const UtilBaseDialogPresenter* pPresenter);
