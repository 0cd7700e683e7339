// What the built-in controls share when they paint: the paint context with
// the control's font selected and the parent's colours asked for.
#pragma once

#include "ui/internal/WindowSystem.h"

// Wraps one paint pass of a control. The constructor begins painting, reads the client rectangle,
// selects the window's font (or the stock GUI font when it has none) and, for a nonzero message,
// gets a brush from ControlColors. The destructor restores the old font and ends painting, and
// copying is deleted so that happens once. The free helpers read a control's state, style, text
// and id.
class CControlPaint
{
public:
    CControlPaint(HWND hwnd, UINT nCtlColorMsg) : m_hwnd(hwnd)
    {
        m_hdc = BeginPaint(hwnd, &m_ps);
        GetClientRect(hwnd, &m_rc);
        HFONT hFont = WindowFont(hwnd);
        m_hOldFont = SelectObject(m_hdc, hFont ? static_cast<HGDIOBJ>(hFont) : GetStockObject(DEFAULT_GUI_FONT));
        // A zero message leaves m_hbr null, so FillBackground then draws nothing.
        if (nCtlColorMsg) m_hbr = ControlColors(hwnd, m_hdc, nCtlColorMsg);
    }
    ~CControlPaint()
    {
        // The old font goes back before EndPaint releases the DC.
        SelectObject(m_hdc, m_hOldFont);
        EndPaint(m_hwnd, &m_ps);
    }
    CControlPaint(const CControlPaint&) = delete;
    CControlPaint& operator=(const CControlPaint&) = delete;
    HDC Dc() const { return m_hdc; }
    const RECT& Rect() const { return m_rc; }
    HBRUSH Brush() const { return m_hbr; }
    void FillBackground() const
    {
        if (m_hbr) FillRect(m_hdc, &m_rc, m_hbr);
    }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_hdc = nullptr;
    RECT m_rc{};
    HGDIOBJ m_hOldFont = nullptr;
    HBRUSH m_hbr = nullptr;
};

inline bool IsEnabledWindow(HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; }
inline DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongW(hwnd, GWL_STYLE)); }
inline std::wstring TextOf(HWND hwnd)
{
    const int n = GetWindowTextLengthW(hwnd);
    // Leaves room for the terminator GetWindowTextW writes: n = 5 gives 6 slots, and the resize
    // below trims it back to 5.
    std::wstring text(size_t(n) + 1, L'\0');
    GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(size_t(n));
    return text;
}
inline int ControlId(HWND hwnd) { return GetDlgCtrlID(hwnd); }
void FillSolid(HDC hdc, const RECT& rc, COLORREF cr);
void FrameSolid(HDC hdc, const RECT& rc, COLORREF cr);
