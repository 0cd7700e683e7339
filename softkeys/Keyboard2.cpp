// The QWERTY keyboard.
#include "Keyboard2.h"

#include <iterator>
#include <span>

#include "CharFilter.h"
#include "KeyResources.h"
#include "core/Clock.h"

namespace {
// The board is drawn this far below the window's top edge.
constexpr int BOARD_TOP = 5;
// How long OnLButtonUp blocks the UI thread in Sleep before it hides a magnifier that is showing;
// the pen's release is not handled until this has passed.
constexpr DWORD MAGNIFIER_LINGER_MS = 200;

// The plain and pressed sets are paired field by field into the two KeyColours in OnPaint;
// BOARD_TOP_COLOUR and BOARD_BOTTOM_COLOUR are the ends of the background gradient.
constexpr COLORREF KEY_TEXT = 0xE6E6E6;
constexpr COLORREF KEY_TEXT_PRESSED = 0x000000;
constexpr COLORREF KEY_BORDER = 0x787878;
constexpr COLORREF KEY_BORDER_PRESSED = 0x000000;
constexpr COLORREF KEY_TOP = 0x464646;
constexpr COLORREF KEY_TOP_PRESSED = 0xF0F0F0;
constexpr COLORREF KEY_BOTTOM = 0xC8C8C8;
constexpr COLORREF KEY_BOTTOM_PRESSED = 0x00DC00;
constexpr COLORREF BOARD_TOP_COLOUR = 0xB4B4B4;
constexpr COLORREF BOARD_BOTTOM_COLOUR = 0x786E50;

// The three pages. Letter keys carry the upper-case virtual key and label;
// the digits page types its symbols as shifted digits.
KEY_BUTTON s_letterKeys[] = {
    {1.0f, 0.0f, 23.6f, 29.5f, 81, 0, nullptr, 0, L"Q"},
    {24.6f, 0.0f, 23.6f, 29.5f, 87, 0, nullptr, 0, L"W"},
    {48.2f, 0.0f, 23.6f, 29.5f, 69, 0, nullptr, 0, L"E"},
    {71.8f, 0.0f, 23.6f, 29.5f, 82, 0, nullptr, 0, L"R"},
    {95.4f, 0.0f, 23.6f, 29.5f, 84, 0, nullptr, 0, L"T"},
    {119.0f, 0.0f, 23.6f, 29.5f, 89, 0, nullptr, 0, L"Y"},
    {142.6f, 0.0f, 23.6f, 29.5f, 85, 0, nullptr, 0, L"U"},
    {166.2f, 0.0f, 23.6f, 29.5f, 73, 0, nullptr, 0, L"I"},
    {189.8f, 0.0f, 23.6f, 29.5f, 79, 0, nullptr, 0, L"O"},
    {213.4f, 0.0f, 23.6f, 29.5f, 80, 0, nullptr, 0, L"P"},
    {13.0f, 29.5f, 23.6f, 29.5f, 65, 0, nullptr, 0, L"A"},
    {36.6f, 29.5f, 23.6f, 29.5f, 83, 0, nullptr, 0, L"S"},
    {60.2f, 29.5f, 23.6f, 29.5f, 68, 0, nullptr, 0, L"D"},
    {83.8f, 29.5f, 23.6f, 29.5f, 70, 0, nullptr, 0, L"F"},
    {107.4f, 29.5f, 23.6f, 29.5f, 71, 0, nullptr, 0, L"G"},
    {131.0f, 29.5f, 23.6f, 29.5f, 72, 0, nullptr, 0, L"H"},
    {154.6f, 29.5f, 23.6f, 29.5f, 74, 0, nullptr, 0, L"J"},
    {178.2f, 29.5f, 23.6f, 29.5f, 75, 0, nullptr, 0, L"K"},
    {201.8f, 29.5f, 23.6f, 29.5f, 76, 0, nullptr, 0, L"L"},
    {1.0f, 59.0f, 33.6f, 29.5f, 20, 1, nullptr, 0, L"Caps"},
    {36.6f, 59.0f, 23.6f, 29.5f, 90, 0, nullptr, 0, L"Z"},
    {60.2f, 59.0f, 23.6f, 29.5f, 88, 0, nullptr, 0, L"X"},
    {83.8f, 59.0f, 23.6f, 29.5f, 67, 0, nullptr, 0, L"C"},
    {107.4f, 59.0f, 23.6f, 29.5f, 86, 0, nullptr, 0, L"V"},
    {131.0f, 59.0f, 23.6f, 29.5f, 66, 0, nullptr, 0, L"B"},
    {154.6f, 59.0f, 23.6f, 29.5f, 78, 0, nullptr, 0, L"N"},
    {178.2f, 59.0f, 23.6f, 29.5f, 77, 0, nullptr, 0, L"M"},
    {203.8f, 59.0f, 33.6f, 29.5f, 8, 1, nullptr, 0, L"Back"},
    {1.0f, 88.5f, 47.2f, 29.5f, 257, 0, nullptr, 0, L"1#0"},
    {48.2f, 88.5f, 70.8f, 29.5f, 32, 0, nullptr, 0, L"space"},
    {119.0f, 88.5f, 35.6f, 29.5f, 37, 1, nullptr, 0, L"Left"},
    {154.6f, 88.5f, 35.6f, 29.5f, 39, 1, nullptr, 0, L"Right"},
    {194.2f, 88.5f, 43.6f, 29.5f, 13, 1, nullptr, 0, L"Enter"},
};
// Each symbol key reuses its digit's virtual key, so "!" sends 49 like "1", and SendKey adds Shift
// for every key on this page except the digits and ".,;". The "+/-" key carries 258 and so
// switches to the punctuation page, and "ABC" carries 256, which goes back to letters.
KEY_BUTTON s_digitKeys[] = {
    {1.0f, 0.0f, 23.6f, 29.5f, 49, 0, nullptr, 0, L"1"},
    {24.6f, 0.0f, 23.6f, 29.5f, 50, 0, nullptr, 0, L"2"},
    {48.2f, 0.0f, 23.6f, 29.5f, 51, 0, nullptr, 0, L"3"},
    {71.8f, 0.0f, 23.6f, 29.5f, 52, 0, nullptr, 0, L"4"},
    {95.4f, 0.0f, 23.6f, 29.5f, 53, 0, nullptr, 0, L"5"},
    {119.0f, 0.0f, 23.6f, 29.5f, 54, 0, nullptr, 0, L"6"},
    {142.6f, 0.0f, 23.6f, 29.5f, 55, 0, nullptr, 0, L"7"},
    {166.2f, 0.0f, 23.6f, 29.5f, 56, 0, nullptr, 0, L"8"},
    {189.8f, 0.0f, 23.6f, 29.5f, 57, 0, nullptr, 0, L"9"},
    {213.4f, 0.0f, 23.6f, 29.5f, 48, 0, nullptr, 0, L"0"},
    {1.0f, 29.5f, 23.6f, 29.5f, 49, 0, nullptr, 0, L"!"},
    {24.6f, 29.5f, 23.6f, 29.5f, 50, 0, nullptr, 0, L"@"},
    {48.2f, 29.5f, 23.6f, 29.5f, 51, 0, nullptr, 0, L"#"},
    {71.8f, 29.5f, 23.6f, 29.5f, 52, 0, nullptr, 0, L"$"},
    {95.4f, 29.5f, 23.6f, 29.5f, 53, 0, nullptr, 0, L"%"},
    {119.0f, 29.5f, 23.6f, 29.5f, 54, 0, nullptr, 0, L"^"},
    {142.6f, 29.5f, 23.6f, 29.5f, 55, 0, nullptr, 0, L"&&"},
    {166.2f, 29.5f, 23.6f, 29.5f, 56, 0, nullptr, 0, L"*"},
    {189.8f, 29.5f, 23.6f, 29.5f, 57, 0, nullptr, 0, L"("},
    {213.4f, 29.5f, 23.6f, 29.5f, 48, 0, nullptr, 0, L")"},
    {1.0f, 59.0f, 33.6f, 29.5f, 258, 0, nullptr, 0, L"+/-"},
    {37.6f, 59.0f, 32.6f, 29.5f, 190, 0, nullptr, 0, L"."},
    {71.2f, 59.0f, 32.6f, 29.5f, 188, 0, nullptr, 0, L","},
    {103.8f, 59.0f, 32.6f, 29.5f, 191, 0, nullptr, 0, L"?"},
    {136.4f, 59.0f, 32.6f, 29.5f, 186, 0, nullptr, 0, L";"},
    {169.0f, 59.0f, 32.6f, 29.5f, 222, 0, nullptr, 0, L"\""},
    {204.6f, 59.0f, 33.6f, 29.5f, 8, 1, nullptr, 0, L"Back"},
    {1.0f, 88.5f, 47.2f, 29.5f, 256, 0, nullptr, 0, L"ABC"},
    {48.2f, 88.5f, 70.8f, 29.5f, 32, 0, nullptr, 0, L"space"},
    {119.0f, 88.5f, 35.6f, 29.5f, 37, 1, nullptr, 0, L"Left"},
    {154.6f, 88.5f, 35.6f, 29.5f, 39, 1, nullptr, 0, L"Right"},
    {194.2f, 88.5f, 43.6f, 29.5f, 13, 1, nullptr, 0, L"Enter"},
};
// Pairs share a virtual key, such as "~" and "`" on 192, and SendKey tells them apart by Shift:
// "~" is in its shifted set and "`" is not. "1#0" here carries 257 and opens the digits page.
KEY_BUTTON s_punctuationKeys[] = {
    {1.0f, 0.0f, 23.6f, 29.5f, 192, 0, nullptr, 0, L"~"},
    {24.6f, 0.0f, 23.6f, 29.5f, 192, 0, nullptr, 0, L"`"},
    {48.2f, 0.0f, 23.6f, 29.5f, 189, 0, nullptr, 0, L"_"},
    {71.8f, 0.0f, 23.6f, 29.5f, 189, 0, nullptr, 0, L"-"},
    {95.4f, 0.0f, 23.6f, 29.5f, 187, 0, nullptr, 0, L"+"},
    {119.0f, 0.0f, 23.6f, 29.5f, 187, 0, nullptr, 0, L"="},
    {142.6f, 0.0f, 23.6f, 29.5f, 219, 0, nullptr, 0, L"{"},
    {166.2f, 0.0f, 23.6f, 29.5f, 221, 0, nullptr, 0, L"}"},
    {189.8f, 0.0f, 23.6f, 29.5f, 219, 0, nullptr, 0, L"["},
    {213.4f, 0.0f, 23.6f, 29.5f, 221, 0, nullptr, 0, L"]"},
    {1.0f, 29.5f, 23.6f, 29.5f, 220, 0, nullptr, 0, L"|"},
    {24.6f, 29.5f, 23.6f, 29.5f, 220, 0, nullptr, 0, L"\\"},
    {48.2f, 29.5f, 23.6f, 29.5f, 186, 0, nullptr, 0, L":"},
    {71.8f, 29.5f, 23.6f, 29.5f, 186, 0, nullptr, 0, L";"},
    {95.4f, 29.5f, 23.6f, 29.5f, 222, 0, nullptr, 0, L"\""},
    {119.0f, 29.5f, 23.6f, 29.5f, 222, 0, nullptr, 0, L"'"},
    {142.6f, 29.5f, 23.6f, 29.5f, 188, 0, nullptr, 0, L"<"},
    {166.2f, 29.5f, 23.6f, 29.5f, 190, 0, nullptr, 0, L">"},
    {189.8f, 29.5f, 23.6f, 29.5f, 188, 0, nullptr, 0, L","},
    {213.4f, 29.5f, 23.6f, 29.5f, 190, 0, nullptr, 0, L"."},
    {1.0f, 59.0f, 33.6f, 29.5f, 257, 0, nullptr, 0, L"1#0"},
    {37.6f, 59.0f, 32.6f, 29.5f, 191, 0, nullptr, 0, L"?"},
    {71.2f, 59.0f, 32.6f, 29.5f, 191, 0, nullptr, 0, L"/"},
    {103.8f, 59.0f, 32.6f, 29.5f, 50, 0, nullptr, 0, L"@"},
    {136.4f, 59.0f, 32.6f, 29.5f, 52, 0, nullptr, 0, L"$"},
    {169.0f, 59.0f, 32.6f, 29.5f, 53, 0, nullptr, 0, L"%"},
    {204.6f, 59.0f, 33.6f, 29.5f, 8, 1, nullptr, 0, L"Back"},
    {1.0f, 88.5f, 47.2f, 29.5f, 256, 0, nullptr, 0, L"ABC"},
    {48.2f, 88.5f, 70.8f, 29.5f, 32, 0, nullptr, 0, L"space"},
    {119.0f, 88.5f, 35.6f, 29.5f, 37, 1, nullptr, 0, L"Left"},
    {154.6f, 88.5f, 35.6f, 29.5f, 39, 1, nullptr, 0, L"Right"},
    {194.2f, 88.5f, 43.6f, 29.5f, 13, 1, nullptr, 0, L"Enter"},
};

// Page 1 is never stored in m_nPage, because mode 1 is page 0 with Caps on, so the default branch
// serves page 0 and any unexpected value with the letters.
std::span<KEY_BUTTON> PageKeys(int nPage)
{
    switch (nPage) {
    case 2: return s_digitKeys;
    case 3: return s_punctuationKeys;
    default: return s_letterKeys;
    }
}

// Walks all three pages because the same code can sit on several of them, as VK_BACK does on each.
// The handle goes into the file-level tables, so every CKeyboard2 draws from the same icons.
void SetIcons(uint32_t nCode, HICON hIcon)
{
    for (int nPage : {0, 2, 3})
        for (KEY_BUTTON& key : PageKeys(nPage))
            if (key.code == nCode) key.hIcon = hIcon;
}

// A linear scan that stops at the set's terminator; an empty set, or c equal to L'\0', gives
// false.
bool IsOneOf(wchar_t c, const wchar_t* pszSet)
{
    for (; *pszSet; ++pszSet)
        if (*pszSet == c) return true;
    return false;
}

// The control keys and the three page keys (256 to 258) get no magnifier; only keys that type a
// character are enlarged.
bool HasNoMagnifier(uint32_t nCode)
{
    return nCode == VK_BACK || nCode == VK_RETURN || nCode == VK_CAPITAL || nCode == VK_SPACE || nCode == VK_LEFT ||
           nCode == VK_RIGHT || (nCode >= KEY_PAGE_LETTERS && nCode <= KEY_PAGE_PUNCTUATION);
}
}

// WM_ACTIVATE and WM_DESTROY reach CKeyboardWnd's handlers; the other messages reach CKeyboard2's
// own.
BEGIN_MESSAGE_MAP(CKeyboard2, CKeyboardWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CKeyboard2::CreateKeyboard(CWnd* pParent, const RECT* pRect, BOOL bPopup, UINT nId)
{
    // Caps stays as the last keyboard left it.
    m_nPage = 0;
    // CreateKeyboardWindow also clears the receive window, the pen and the pressed key, so a new
    // window starts on the letters page with nothing held.
    return CreateKeyboardWindow(pParent, pRect, bPopup, nId);
}

// Mode 1 means letters with Caps on; pages 2 and 3 report their own number whatever Caps is, so
// Caps on the digits page gives 2.
int CKeyboard2::GetKeyboardMode() const { return m_bCaps && m_nPage == 0 ? 1 : m_nPage; }

// Modes 0 and 1 pick the letters page with Caps off or on, and 2 and 3 pick a page while leaving
// Caps alone; any other value is ignored. A call that changes nothing returns before repainting,
// and with no window yet only the fields change.
void CKeyboard2::SetKeyboardMode(int nMode)
{
    switch (nMode) {
    case 0:
    case 1: {
        const BOOL bCaps = nMode == 1 ? TRUE : FALSE;
        if (m_nPage == 0 && m_bCaps == bCaps) return;
        SetCaps(bCaps);
        m_nPage = 0;
        break;
    }
    case 2:
    case 3:
        if (m_nPage == nMode) return;
        m_nPage = nMode;
        break;
    default: return;
    }
    if (m_hWnd) Invalidate();
}

// Swaps the Caps key's icon in the tables without repainting; callers invalidate what they need.
void CKeyboard2::SetCaps(BOOL bCaps)
{
    m_bCaps = bCaps;
    SetIcons(VK_CAPITAL, m_bCaps ? m_hCapsOnIcon : m_hCapsOffIcon);
}

// The float bounds are truncated: "Q" (x 1 to 24.6, y 0 to 29.5) hits at 1..24 by 5..34. PtInRect
// excludes the right edge, so x 24 belongs to "W", which starts at int(24.6) = 24.
CRect CKeyboard2::HitRect(const KEY_BUTTON& key)
{
    CRect rc(int(key.x), int(key.y), int(key.x + key.width), int(key.y + key.height));
    rc.OffsetRect(0, BOARD_TOP);
    return rc;
}

// Shrinks the hit rectangle by 1 on each side and 2 at the top and bottom, so "Q" is drawn at
// 2..23 by 7..32. The result also identifies the pressed key: OnPaint and OnMouseMove compare it
// with m_rcPressed by EqualRect.
CRect CKeyboard2::DrawRect(const KEY_BUTTON& key)
{
    CRect rc(int(key.x), int(key.y), int(key.x + key.width), int(key.y + key.height));
    rc.DeflateRect(1, 2);
    rc.OffsetRect(0, BOARD_TOP);
    return rc;
}

// Points in the gaps, such as x 5 on the second letter row, which starts at 13, match no key and
// give null.
const KEY_BUTTON* CKeyboard2::KeyFromPoint(CPoint point) const
{
    for (const KEY_BUTTON& key : PageKeys(m_nPage))
        if (HitRect(key).PtInRect(point)) return &key;
    return nullptr;
}

// The icons are reloaded on every create. SetCaps(m_bCaps) puts back the Caps icon for the state
// kept from the last window, and the filters are cleared so none carry over. OnDestroy kills the
// pen-watch timer again, and the magnifier is created only when it has no window yet.
int CKeyboard2::OnCreate(LPCREATESTRUCT pCreateStruct)
{
    if (CWnd::OnCreate(pCreateStruct) == -1) return -1;
    m_hCapsOffIcon = LoadKeyIcon(IDI_CAPS_OFF);
    m_hCapsOnIcon = LoadKeyIcon(IDI_CAPS_ON);
    SetIcons(VK_LEFT, LoadKeyIcon(IDI_LEFT));
    SetIcons(VK_RIGHT, LoadKeyIcon(IDI_RIGHT));
    SetIcons(VK_RETURN, LoadKeyIcon(IDI_ENTER));
    SetIcons(VK_BACK, LoadKeyIcon(IDI_BACK));
    SetCaps(m_bCaps);
    ClearCharFilters();
    SetTimer(PEN_WATCH_TIMER, PEN_WATCH_PERIOD_MS);
    CBitmap* pBitmap = MagnifierBitmap();
    if (m_magnifier.m_hWnd == nullptr) {
        const CRect rcMagnifier(0, 0, MAGNIFIER_BITMAP_SIZE, MAGNIFIER_BITMAP_SIZE);
        m_magnifier.Create(this, rcMagnifier, MAGNIFIER_ID, pBitmap, MAGNIFIER_TRANSPARENT);
        m_magnifier.SetFont(g_pTextFont, MAGNIFIER_TEXT_COLOUR, MAGNIFIER_FONT_GROWTH);
    }
    return 0;
}

// A key is drawn pressed when its DrawRect equals m_rcPressed. Special keys get an empty label and
// have their icon drawn at the key's unshrunk top-left corner.
void CKeyboard2::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    FillVerticalGradient(dc, rcClient, BOARD_TOP_COLOUR, BOARD_BOTTOM_COLOUR);
    const KeyColours normal{KEY_TEXT, KEY_BORDER, KEY_TOP, KEY_BOTTOM};
    const KeyColours pressed{KEY_TEXT_PRESSED, KEY_BORDER_PRESSED, KEY_TOP_PRESSED, KEY_BOTTOM_PRESSED};
    const HFONT hFont = TextFontHandle();
    for (const KEY_BUTTON& key : PageKeys(m_nPage)) {
        const CRect rcKey = DrawRect(key);
        const KeyColours& colours = rcKey.EqualRect(&m_rcPressed) ? pressed : normal;
        if (key.special) {
            DrawKey(dc, rcKey, L"", colours, hFont);
            if (key.hIcon)
                ::DrawIconEx(dc, int(key.x), int(key.y) + BOARD_TOP, key.hIcon, 0, 0, 0, nullptr, DI_NORMAL);
        } else {
            // Labels show as stored: the letters stay upper case whatever Caps is.
            DrawKey(dc, rcKey, key.label, colours, hFont);
        }
    }
}

// Clears the pressed key only when it is wider than nMinWidth. Every real key is at least 21
// pixels wide once drawn, so 0 and 1 both clear any pressed key.
void CKeyboard2::ReleasePressedKey(int nMinWidth)
{
    if (m_rcPressed.Width() > nMinWidth) {
        InvalidateRect(&m_rcPressed);
        m_rcPressed.SetRectEmpty();
    }
}

// A press off every key is ignored completely: the pen does not count as down, so the move and
// release that follow do nothing.
void CKeyboard2::OnLButtonDown(UINT nFlags, CPoint point)
{
    const KEY_BUTTON* pKey = KeyFromPoint(point);
    if (pKey == nullptr) return;
    m_bPenDown = TRUE;
    m_rcPressed = DrawRect(*pKey);
    InvalidateRect(&m_rcPressed);
    PlaceMagnifier(*pKey);
    CWnd::OnLButtonDown(nFlags, point);
}

// Dragging moves the pressed look to the key under the pen, and a lift sends whatever key is under
// it then. Dragging off every key ends the press without sending anything, because m_bPenDown is
// cleared and OnLButtonUp then returns early.
void CKeyboard2::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bPenDown) return;
    if (!m_rcPressed.IsRectEmpty() && !m_rcPressed.PtInRect(point)) {
        InvalidateRect(&m_rcPressed);
        m_rcPressed.SetRectEmpty();
    }
    const KEY_BUTTON* pKey = KeyFromPoint(point);
    if (pKey == nullptr) {
        m_bPenDown = FALSE;
        m_magnifier.ShowWindow(SW_HIDE);
        InvalidateRect(&m_rcPressed);
        m_rcPressed.SetRectEmpty();
        return;
    }
    const CRect rcKey = DrawRect(*pKey);
    if (!rcKey.EqualRect(&m_rcPressed)) {
        InvalidateRect(&m_rcPressed);
        m_rcPressed = rcKey;
        InvalidateRect(&m_rcPressed);
    }
    PlaceMagnifier(*pKey);
    CWnd::OnMouseMove(nFlags, point);
}

// The key sent is the one under the lift point, found afresh, not the one pressed at pen-down.
void CKeyboard2::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bPenDown) return;
    m_bPenDown = FALSE;
    if (m_magnifier.IsWindowVisible()) {
        // The enlarged key stays a moment, so that a quick tap is seen.
        Sleep(MAGNIFIER_LINGER_MS);
        m_magnifier.ShowWindow(SW_HIDE);
    }
    ReleasePressedKey(0);
    const KEY_BUTTON* pKey = KeyFromPoint(point);
    if (pKey == nullptr) return;
    switch (pKey->code) {
    // Only the Caps key is repainted, because the letter labels are drawn in upper case whichever
    // state Caps is in.
    case VK_CAPITAL:
        SetCaps(!m_bCaps);
        {
            const CRect rcCaps = DrawRect(*pKey);
            InvalidateRect(&rcCaps);
        }
        return;
    case KEY_PAGE_LETTERS:
    case KEY_PAGE_DIGITS:
    case KEY_PAGE_PUNCTUATION:
        // Maps 256 to page 0, 257 to 2 and 258 to 3, leaving Caps as it was; the whole board is
        // repainted because every key changes.
        m_nPage = pKey->code == KEY_PAGE_LETTERS ? 0 : pKey->code == KEY_PAGE_DIGITS ? 2 : 3;
        Invalidate();
        return;
    default: break;
    }
    // The label's first character stands for the key's character, so "&&" gives '&'.
    SendKey(pKey->code, pKey->label[0]);
    CWnd::OnLButtonUp(nFlags, point);
}

// Letters are shown in lower case while Caps is off. The magnifier is placed in screen coordinates
// over the key's drawn rectangle, and an empty label keeps the character it showed last.
void CKeyboard2::PlaceMagnifier(const KEY_BUTTON& key)
{
    if (HasNoMagnifier(key.code) || m_magnifier.m_hWnd == nullptr) return;
    wchar_t c = key.label[0];
    if (c >= L'A' && c <= L'Z' && !m_bCaps) c = wchar_t(c - L'A' + L'a');
    CRect rcKey = DrawRect(key);
    ClientToScreen(&rcKey);
    m_magnifier.ShowOverKey(rcKey);
    if (c != L'\0') m_magnifier.SetCharacter(c);
}

// The receive window is activated first so that the key reaches it. Enter sends nothing and only
// hides the keyboard when hiding is allowed. Backspace and the arrows skip both the filter and
// Shift.
void CKeyboard2::SendKey(uint32_t nCode, wchar_t c)
{
    ActivateReceiveWindow(m_hReceive);
    if (nCode == VK_RETURN) {
        if (m_bCanHide) ShowWindow(SW_HIDE);
        return;
    }
    if (nCode == VK_BACK || nCode == VK_LEFT || nCode == VK_RIGHT) {
        SendKeyDown(BYTE(nCode), false);
        return;
    }
    // Space is tested as the first letter of its label.
    if (c >= L'A' && c <= L'Z' && !m_bCaps) c = wchar_t(c - L'A' + L'a');
    // The filter sees only the low byte of the character after case folding, so with Caps off "Q"
    // is tested as 'q' and Space is tested as 's'.
    if (!IsCharAllowed(BYTE(c & 0xFF))) return;
    bool bShifted = false;
    // On page 2, "?" (191) is shifted because it is not a digit or one of ".,;". On page 3, "/"
    // (also 191) is not in the set and goes unshifted. On the letters page, Shift follows Caps,
    // which is what makes a letter upper case.
    switch (m_nPage) {
    case 2: bShifted = !((c >= L'0' && c <= L'9') || IsOneOf(c, L".,;")); break;
    case 3: bShifted = IsOneOf(c, L"\"$%+:<>?@_{|}~"); break;
    default: bShifted = m_bCaps != FALSE; break;
    }
    SendKeyDown(BYTE(nCode), bShifted);
}

// When the pen has gone off the window, PenLeftWindow has already marked it lifted, so the later
// release sends nothing; here only the magnifier and the pressed look are cleared.
void CKeyboard2::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != PEN_WATCH_TIMER) {
        CWnd::OnTimer(nIdEvent);
        return;
    }
    if (!PenLeftWindow()) return;
    if (m_magnifier.IsWindowVisible()) m_magnifier.ShowWindow(SW_HIDE);
    ReleasePressedKey(1);
}
