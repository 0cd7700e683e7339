// The grid keyboard.
#include "Keyboard1.h"

#include "CharFilter.h"
#include "KeyResources.h"

namespace {
// [page][row][column]; page 0 serves layouts 0 and 1, page 1 layout 2,
// page 2 layout 3. Below 256 the codes are virtual keys.
constexpr WORD GRID_CODES[3][GRID_ROWS][GRID_COLUMNS] = {
    {{261, 257, 258, 259, 260, 261},
     {65, 66, 67, 68, 69, 8},
     {70, 71, 72, 73, 74, 37},
     {75, 76, 77, 78, 79, 39},
     {80, 81, 82, 83, 84, 32},
     {85, 86, 87, 88, 89, 90}},
    {{261, 257, 258, 259, 260, 261},
     {49, 50, 51, 52, 53, 8},
     {54, 55, 56, 57, 48, 37},
     {49, 50, 51, 52, 53, 39},
     {54, 55, 56, 57, 48, 32},
     {255, 255, 255, 255, 255, 255}},
    {{261, 257, 258, 259, 260, 261},
     {192, 192, 189, 189, 187, 8},
     {187, 219, 221, 219, 221, 37},
     {220, 220, 186, 186, 222, 39},
     {222, 188, 190, 188, 190, 32},
     {191, 191, 255, 255, 255, 255}},
};

// Labels per layout, row × 6 + column. The top row and the last column of
// rows 1 to 4 show icons. "&&" draws one ampersand.
using GridLabels = const wchar_t* const[GRID_ROWS * GRID_COLUMNS];
// Labels are indexed by layout (four of them), while codes are indexed by page. Layouts 0 and 1
// share page 0 codes and differ only in their labels and in the Shift state added in SendKey.
constexpr GridLabels GRID_LABELS[4] = {
    {L"", L"", L"", L"", L"", L"",
     L"a", L"b", L"c", L"d", L"e", L"",
     L"f", L"g", L"h", L"i", L"j", L"",
     L"k", L"l", L"m", L"n", L"o", L"",
     L"p", L"q", L"r", L"s", L"t", L"",
     L"u", L"v", L"w", L"x", L"y", L"z"},
    {L"", L"", L"", L"", L"", L"",
     L"A", L"B", L"C", L"D", L"E", L"",
     L"F", L"G", L"H", L"I", L"J", L"",
     L"K", L"L", L"M", L"N", L"O", L"",
     L"P", L"Q", L"R", L"S", L"T", L"",
     L"U", L"V", L"W", L"X", L"Y", L"Z"},
    {L"", L"", L"", L"", L"", L"",
     L"1", L"2", L"3", L"4", L"5", L"",
     L"6", L"7", L"8", L"9", L"0", L"",
     L"!", L"@", L"#", L"$", L"%", L"",
     L"^", L"&&", L"*", L"(", L")", L"",
     L"", L"", L"", L"", L"", L""},
    {L"", L"", L"", L"", L"", L"",
     L"~", L"`", L"-", L"_", L"+", L"",
     L"=", L"{", L"}", L"[", L"]", L"",
     L"|", L"\\", L":", L";", L"\"", L"",
     L"'", L"<", L">", L",", L".", L"",
     L"?", L"/", L"", L"", L"", L""},
};

// m_hIcons[i] holds the icon loaded for GRID_ICONS[i], so the two arrays must stay in the same
// order.
struct GridIcon {
    WORD nCode;
    UINT nIconId;
};
constexpr GridIcon GRID_ICONS[9] = {
    {257, IDI_GRID_LAYOUT0}, {258, IDI_GRID_LAYOUT1}, {259, IDI_GRID_LAYOUT2}, {260, IDI_GRID_LAYOUT3},
    {261, IDI_GRID_HIDE},    {8, IDI_GRID_BACK},      {37, IDI_GRID_LEFT},     {39, IDI_GRID_RIGHT},
    {32, IDI_GRID_SPACE},
};

// Per layout: normal and pressed colours of the character cells and the
// hide, Backspace, arrow and Space keys.
constexpr KeyColours GRID_COLOURS[4] = {
    {0xFAFAFA, 0xE6E6E6, 0x646464, 0x00B400},
    {0xFAFAFA, 0xFAFAFA, 0x646464, 0x0000B4},
    {0xFAFAFA, 0xFAFAFA, 0x646464, 0xB40000},
    {0xFAFAFA, 0xFAFAFA, 0x646464, 0x00A0A0},
};
// Used for a character cell whose centre lies in m_rcPressed.
constexpr KeyColours GRID_PRESSED_COLOURS[4] = {
    {0x000000, 0x000000, 0xFAFAFA, 0x00FF00},
    {0x000000, 0x000000, 0xFAFAFA, 0x0000FF},
    {0x000000, 0x000000, 0xFAFAFA, 0xFF0000},
    {0x000000, 0x000000, 0xFAFAFA, 0x00FFFF},
};
// The four layout keys never use the per-layout colours: the current layout's key gets the light
// face, and the others get the grey one.
constexpr KeyColours LAYOUT_KEY_CURRENT = {0x000000, 0x000000, 0xF0F0F0, 0xF0B4B4};
constexpr KeyColours LAYOUT_KEY_OTHER = {0xDCDCDC, 0xDCDCDC, 0xA0A0A0, 0xA07878};

// Maps layout 0 to page 0, 1 to page 0, 2 to page 1 and 3 to page 2.
constexpr int PageOfLayout(int nLayout) { return nLayout <= 1 ? 0 : nLayout - 1; }

// The codes listed here must match GRID_ICONS. Both OnPaint and PlaceMagnifier rely on this test
// to tell icon keys from character keys.
constexpr bool HasIcon(WORD nCode)
{
    return nCode == 8 || nCode == 32 || nCode == 37 || nCode == 39 || (nCode >= 257 && nCode <= 261);
}

bool IsOneOf(wchar_t c, const wchar_t* pszSet)
{
    for (; *pszSet; ++pszSet)
        if (*pszSet == c) return true;
    return false;
}
}

BEGIN_MESSAGE_MAP(CKeyboard1, CKeyboardWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CKeyboard1::CreateKeyboard(CWnd* pParent, const RECT* pRect, BOOL bPopup, UINT nId)
{
    // Every creation starts on layout 0, whatever mode was set before.
    m_nLayout = 0;
    return CreateKeyboardWindow(pParent, pRect, bPopup, nId);
}

void CKeyboard1::SetKeyboardMode(int nMode)
{
    // Values outside 0 to 3, and the current layout itself, are ignored.
    if (nMode < 0 || nMode > 3 || nMode == m_nLayout) return;
    m_nLayout = nMode;
    // The mode may be set before the window exists; the first paint then uses it.
    if (m_hWnd) Invalidate();
}

bool CKeyboard1::CellFromPoint(CPoint point, int& nRow, int& nColumn) const
{
    CRect rcClient;
    GetClientRect(&rcClient);
    // Integer division. Example: a 200-pixel width gives 33-pixel cells, so x = 198 yields column
    // 6, which is rejected below.
    const int nCellWidth = rcClient.Width() / GRID_COLUMNS;
    const int nCellHeight = rcClient.Height() / GRID_ROWS;
    // A window narrower or lower than six pixels has no cells at all.
    if (nCellWidth <= 0 || nCellHeight <= 0 || point.x < 0 || point.y < 0) return false;
    nColumn = point.x / nCellWidth;
    nRow = point.y / nCellHeight;
    // The last few pixels of a size that is not a multiple of six map to a
    // seventh row or column, which is no cell.
    return nColumn < GRID_COLUMNS && nRow < GRID_ROWS;
}

CRect CKeyboard1::CellRect(int nRow, int nColumn) const
{
    CRect rcClient;
    GetClientRect(&rcClient);
    // Float division lets the drawn cells cover the whole client area. Example: at a width of 200,
    // column 5 spans 166 to 200.
    const float fCellWidth = float(rcClient.Width()) / 6.0f;
    const float fCellHeight = float(rcClient.Height()) / 6.0f;
    return CRect(int(float(nColumn) * fCellWidth), int(float(nRow) * fCellHeight),
                 int(float(nColumn) * fCellWidth + fCellWidth), int(float(nRow) * fCellHeight + fCellHeight));
}

int CKeyboard1::OnCreate(LPCREATESTRUCT pCreateStruct)
{
    if (CWnd::OnCreate(pCreateStruct) == -1) return -1;
    // Creating the grid keyboard empties every character filter, so filters have to be set after
    // KEY_CreateKeyboard.
    ClearCharFilters();
    // A failed load leaves a null handle, and OnPaint then skips that icon.
    for (int i = 0; i < 9; ++i) m_hIcons[i] = LoadKeyIcon(GRID_ICONS[i].nIconId);
    // Every 50 ms OnTimer checks whether the pen has left, so the magnifier can be hidden even
    // without a button-up here.
    SetTimer(PEN_WATCH_TIMER, PEN_WATCH_PERIOD_MS);
    CBitmap* pBitmap = MagnifierBitmap();
    // The magnifier is made once. Its font is copied from g_pTextFont at this moment, so a later
    // KEY_SetTextFont does not change it.
    if (m_magnifier.m_hWnd == nullptr) {
        const CRect rcMagnifier(0, 0, MAGNIFIER_BITMAP_SIZE, MAGNIFIER_BITMAP_SIZE);
        // With no bitmap Create returns FALSE and the magnifier stays windowless. PlaceMagnifier
        // checks m_hWnd for that reason.
        m_magnifier.Create(this, rcMagnifier, MAGNIFIER_ID, pBitmap, MAGNIFIER_TRANSPARENT);
        m_magnifier.SetFont(g_pTextFont, MAGNIFIER_TEXT_COLOUR, MAGNIFIER_FONT_GROWTH);
    }
    return 0;
}

void CKeyboard1::OnPaint()
{
    CPaintDC dc(this);
    const int nPage = PageOfLayout(m_nLayout);
    const HFONT hFont = TextFontHandle();
    for (int nRow = 0; nRow < GRID_ROWS; ++nRow) {
        for (int nColumn = 0; nColumn < GRID_COLUMNS; ++nColumn) {
            const WORD nCode = GRID_CODES[nPage][nRow][nColumn];
            const CRect rcCell = CellRect(nRow, nColumn);
            // The layout keys are drawn without a label, and the key of the current layout is
            // highlighted.
            if (nCode >= KEY_GRID_LAYOUT0 && nCode <= KEY_GRID_LAYOUT0 + 3) {
                const bool bCurrent = nCode - KEY_GRID_LAYOUT0 == m_nLayout;
                DrawKey(dc, rcCell, L"", bCurrent ? LAYOUT_KEY_CURRENT : LAYOUT_KEY_OTHER, hFont);
            } else {
                // The pressed rectangle always comes from CellRect, so testing the cell's centre
                // matches exactly the one cell that was pressed.
                const bool bPressed = !m_rcPressed.IsRectEmpty() && m_rcPressed.PtInRect(rcCell.CenterPoint());
                DrawKey(dc, rcCell, GRID_LABELS[m_nLayout][nRow * GRID_COLUMNS + nColumn],
                        bPressed ? GRID_PRESSED_COLOURS[m_nLayout] : GRID_COLOURS[m_nLayout], hFont);
            }
            if (!HasIcon(nCode)) continue;
            for (int i = 0; i < 9; ++i) {
                if (GRID_ICONS[i].nCode == nCode && m_hIcons[i])
                    ::DrawIconEx(dc, rcCell.left + 4, rcCell.top, m_hIcons[i], 0, 0, 0, nullptr, DI_NORMAL);
            }
        }
    }
}

void CKeyboard1::ReleasePressedCell()
{
    // An empty rectangle fails this width test, so nothing is invalidated twice.
    if (m_rcPressed.Width() > 1) {
        InvalidateRect(&m_rcPressed);
        m_rcPressed.SetRectEmpty();
    }
}

void CKeyboard1::OnLButtonDown(UINT nFlags, CPoint point)
{
    int nRow = 0;
    int nColumn = 0;
    if (!CellFromPoint(point, nRow, nColumn)) return;
    // Pressing again inside the pressed cell causes no repaint. A new cell invalidates both the
    // old and the new rectangle so that both are redrawn.
    if (!m_rcPressed.PtInRect(point)) {
        InvalidateRect(&m_rcPressed);
        m_rcPressed = CellRect(nRow, nColumn);
        InvalidateRect(&m_rcPressed);
    }
    m_bPenDown = TRUE;
    // PlaceMagnifier shows the pop-up only for labelled character keys.
    PlaceMagnifier(nRow, nColumn);
    CWnd::OnLButtonDown(nFlags, point);
}

void CKeyboard1::OnMouseMove(UINT nFlags, CPoint point)
{
    int nRow = 0;
    int nColumn = 0;
    // Moves are ignored unless a button-down on a cell came first.
    if (!m_bPenDown || !CellFromPoint(point, nRow, nColumn)) return;
    if (!m_rcPressed.PtInRect(point)) {
        InvalidateRect(&m_rcPressed);
        m_rcPressed = CellRect(nRow, nColumn);
        InvalidateRect(&m_rcPressed);
    }
    PlaceMagnifier(nRow, nColumn);
    CWnd::OnMouseMove(nFlags, point);
}

void CKeyboard1::OnLButtonUp(UINT nFlags, CPoint point)
{
    int nRow = 0;
    int nColumn = 0;
    const bool bOnCell = CellFromPoint(point, nRow, nColumn);
    // Lifting the pen off the grid still lets the pressed cell and the
    // magnifier go, or they would stay up until the next tap.
    m_magnifier.ShowWindow(SW_HIDE);
    ReleasePressedCell();
    m_bPenDown = FALSE;
    if (!bOnCell) return;
    // The code comes from the page of the current layout, and the label below from the layout
    // itself.
    const WORD nCode = GRID_CODES[PageOfLayout(m_nLayout)][nRow][nColumn];
    // The hide key does nothing while m_bCanHide is FALSE.
    if (nCode == KEY_GRID_HIDE) {
        if (m_bCanHide) ShowWindow(SW_HIDE);
        return;
    }
    // Tapping the current layout's key changes nothing and causes no repaint.
    if (nCode >= KEY_GRID_LAYOUT0 && nCode <= KEY_GRID_LAYOUT0 + 3) {
        if (nCode - KEY_GRID_LAYOUT0 != m_nLayout) {
            m_nLayout = nCode - KEY_GRID_LAYOUT0;
            Invalidate();
        }
        return;
    }
    // The first character of the label: "&&" gives '&', while icon keys and empty cells give '\0'.
    const wchar_t c = GRID_LABELS[m_nLayout][nRow * GRID_COLUMNS + nColumn][0];
    SendKey(nCode, c);
    CWnd::OnLButtonUp(nFlags, point);
}

void CKeyboard1::PlaceMagnifier(int nRow, int nColumn)
{
    const WORD nCode = GRID_CODES[PageOfLayout(m_nLayout)][nRow][nColumn];
    const wchar_t* pszLabel = GRID_LABELS[m_nLayout][nRow * GRID_COLUMNS + nColumn];
    if (HasIcon(nCode) || pszLabel[0] == L'\0' || m_magnifier.m_hWnd == nullptr) return;
    CRect rcCell = CellRect(nRow, nColumn);
    ClientToScreen(&rcCell);
    m_magnifier.ShowOverKey(rcCell);
    m_magnifier.SetCharacter(pszLabel[0]);
}

void CKeyboard1::SendKey(WORD nCode, wchar_t c)
{
    ActivateReceiveWindow(m_hReceive);
    // The receive window is activated before this test, so even an empty cell moves the activation
    // to it.
    if (nCode == KEY_EMPTY_CELL) return;
    if (c == L'\0') {
        // Backspace, the arrows and Space carry no label and pass unfiltered.
        if (nCode == VK_BACK || nCode == VK_LEFT || nCode == VK_RIGHT || nCode == VK_SPACE)
            SendKeyDown(BYTE(nCode), false);
        return;
    }
    // Only the low byte is tested against the filter; every label here is ASCII.
    if (!IsCharAllowed(BYTE(c & 0xFF))) return;
    bool bShifted = false;
    // Example: on layout 3, '{' sends code 219 with Shift and '[' sends 219 without it. On layout
    // 2, '!' sends 49 with Shift and '1' sends 49 alone.
    switch (m_nLayout) {
    case 1: bShifted = true; break;
    case 2: bShifted = !(c >= L'0' && c <= L'9'); break;
    case 3: bShifted = IsOneOf(c, L"\"+:<>?_{|}~"); break;
    default: break;
    }
    SendKeyDown(BYTE(nCode), bShifted);
}

void CKeyboard1::OnTimer(UINT_PTR nIdEvent)
{
    // Other timers are passed on to the base class.
    if (nIdEvent != PEN_WATCH_TIMER) {
        CWnd::OnTimer(nIdEvent);
        return;
    }
    // Only when PenLeftWindow reports TRUE are the magnifier and the pressed cell released.
    if (!PenLeftWindow()) return;
    m_magnifier.ShowWindow(SW_HIDE);
    ReleasePressedCell();
}
