// The drawing calls on the headless screen: what shows where, and whether it
// is still there after the windows repaint.
#include <gtest/gtest.h>

#include <functional>

#include "ImgKit.h"
#include "TestImages.h"
#include "ui/WinGdi.h"
#include "ui/testing/UiFixture.h"

namespace fs = std::filesystem;
using namespace imgtest;

namespace {
// COLORREF keeps red in the low byte and blue in the high byte, so RED is 0x0000FF and BLUE
// 0xFF0000; captured pixels are compared with these directly.
constexpr COLORREF WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0x0000FF, GREEN = 0x00FF00, BLUE = 0xFF0000;

// Paints the parent white, then whatever the test adds (as a dialog's
// paint handler would).
std::function<void(HWND)>* s_pOnPaint = nullptr;

// Each WM_PAINT first covers the parent's whole client area with white and then hands the window
// to the test's hook, so whatever a test draws from the hook lands on a freshly whitened parent.
LRESULT CALLBACK ParentProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        HBRUSH hbr = CreateSolidBrush(WHITE);
        FillRect(hdc, &rc, hbr);
        DeleteObject(hbr);
        EndPaint(hWnd, &ps);
        // The hook runs only when the fixture has pointed s_pOnPaint at its member and a test has
        // filled that member; otherwise the paint ends at the white fill.
        if (s_pOnPaint && *s_pOnPaint) (*s_pOnPaint)(hWnd);
        return 0;
    }
    // Static children ask the parent for their background brush; white here makes the static's
    // empty area white, which the text test needs when it expects all 100 x 60 pixels white.
    if (uMsg == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class DisplayTest : public UiTest
{
protected:
    // The hook pointer is aimed at this fixture's member before the parent is created, so the
    // parent's first paint already sees it. RegisterClassW's result is not checked. The parent is
    // a popup at the screen origin, so a child's position in the parent is also its place on the
    // captured screen.
    void SetUp() override
    {
        UiTest::SetUp();
        s_pOnPaint = &m_onPaint;
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"ImgKitTestParent";
        RegisterClassW(&wc);
        m_hParent = CreateWindowExW(0, L"ImgKitTestParent", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hParent, nullptr);
        fs::create_directories(Host("Temp"));
    }
    void TearDown() override
    {
        // The hook is emptied before the base teardown because a test's hook may capture that
        // test's locals by reference, and those are gone once the body has returned.
        m_onPaint = nullptr;
        UiTest::TearDown();
        s_pOnPaint = nullptr;
    }

    // A static control at (20, 30), 100 x 60 on the screen.
    HWND MakeStatic(DWORD dwStyle = 0, const wchar_t* pszText = L"")
    {
        // The control id 1006 travels in the HMENU parameter, as child windows take it; (20, 30)
        // is the offset Area uses.
        return CreateWindowExW(0, L"static", pszText, WS_CHILD | WS_VISIBLE | dwStyle, 20, 30, 100, 60, m_hParent,
                               reinterpret_cast<HMENU>(intptr_t(1006)), nullptr, nullptr);
    }

    // Everything repaints, as when a message box over the dialog goes away.
    void RepaintAll()
    {
        // RDW_ALLCHILDREN carries the invalidation to the static and RDW_ERASE erases backgrounds
        // too, so a picture is still there afterwards only if it is drawn again during this
        // repaint.
        RedrawWindow(m_hParent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        Idle();
    }

    // The pixels of the static at (20, 30), 100 x 60.
    struct Area {
        UiImage screen;
        // At(0, 0) reads screen pixel (20, 30), the static's top-left corner.
        COLORREF At(int x, int y) const { return screen.At(20 + x, 30 + y); }
        int Count(const std::function<bool(COLORREF)>& pred) const
        {
            // All 6000 pixels are visited; the bool from pred adds 0 or 1.
            int n = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 100; ++x) n += pred(At(x, y));
            return n;
        }
    };
    Area Capture()
    {
        Idle();
        return Area{UiCaptureScreen()};
    }

    HWND m_hParent = nullptr;
    std::function<void(HWND)> m_onPaint;
};

// 40 x 20, bottom row first, blue-green-red: the top half green, the bottom
// half red on the left and blue on the right.
std::vector<BYTE> MakeFrame()
{
    // Each pixel is three bytes, blue, green, red, and rows run bottom first, so the first ten
    // rows written form the lower half. A row is 40 x 3 = 120 bytes, a multiple of 4, so the 2400
    // bytes need no row padding.
    std::vector<BYTE> frame;
    for (int yFromBottom = 0; yFromBottom < 20; ++yFromBottom)
        for (int x = 0; x < 40; ++x) {
            if (yFromBottom >= 10) frame.insert(frame.end(), {0, 255, 0});
            else if (x < 20) frame.insert(frame.end(), {0, 0, 255});
            else frame.insert(frame.end(), {255, 0, 0});
        }
    return frame;
}

// The frame fitted into 100 x 60 is 100 x 50 at y 5: black bands above and below.
void ExpectFittedFrame(const auto& area)
{
    // A 40 x 20 frame is 2:1; the width limits the scale to 100 / 40 = 2.5, giving 100 x 50,
    // centred with (60 - 50) / 2 = 5 black rows above and below. Rows 5–29 are green and rows
    // 30–54 split at x 50 into red and blue; each sample falls in one region.
    EXPECT_EQ(area.At(50, 2), BLACK);
    EXPECT_EQ(area.At(50, 12), GREEN);
    EXPECT_EQ(area.At(20, 45), RED);
    EXPECT_EQ(area.At(80, 45), BLUE);
    EXPECT_EQ(area.At(50, 57), BLACK);
}
}

TEST_F(DisplayTest, FrameIsFittedInTheControlAndSurvivesRepaints)
{
    HWND hStatic = MakeStatic();
    std::vector<BYTE> frame = MakeFrame();
    Idle();
    ASSERT_EQ(IMG_DisplayRGB24BmpData(hStatic, frame.data(), 40, 20), IMG_OK);
    ExpectFittedFrame(Capture());

    // The caller reuses its buffer at once; the picture stays through repaints.
    std::fill(frame.begin(), frame.end(), BYTE(0x80));
    RepaintAll();
    // The caller's buffer now holds grey, yet the red, green and blue frame is still shown after
    // the repaint, so the display kept its own pixels.
    ExpectFittedFrame(Capture());

    // A new frame replaces the old one.
    ASSERT_EQ(IMG_DisplayRGB24BmpData(hStatic, frame.data(), 40, 20), IMG_OK);
    // Every byte 0x80 makes blue, green and red all 0x80, COLORREF 0x808080; (50, 30) lies inside
    // the fitted area.
    EXPECT_EQ(Capture().At(50, 30), 0x808080u);

    DestroyWindow(hStatic);
    Idle();
    // The parent is a live window and 40 x 20 a valid size, so each row varies one argument: a
    // destroyed or null window gives IMG_ERR_DRAW, a null buffer or a width or height of zero or
    // below IMG_ERR_ARGUMENT, width 100000 IMG_ERR_TOO_LARGE.
    const struct {
        HWND hWnd;
        const void* pFrame;
        int nWidth, nHeight, nExpected;
    } cases[] = {
        {hStatic, frame.data(), 40, 20, IMG_ERR_DRAW},   // destroyed
        {nullptr, frame.data(), 40, 20, IMG_ERR_DRAW},
        {m_hParent, nullptr, 40, 20, IMG_ERR_ARGUMENT},
        {m_hParent, frame.data(), 0, 20, IMG_ERR_ARGUMENT},
        {m_hParent, frame.data(), 40, -20, IMG_ERR_ARGUMENT},
        {m_hParent, frame.data(), 100000, 20, IMG_ERR_TOO_LARGE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMG_DisplayRGB24BmpData(c.hWnd, c.pFrame, c.nWidth, c.nHeight), c.nExpected) << c.nWidth;
}

TEST_F(DisplayTest, TextReplacesThePreviousOneInItsColour)
{
    // Text is smoothed: count the pixels mostly in the text's colour.
    const auto Dark = [](COLORREF cr) { return (cr & 0xFF) < 64 && ((cr >> 8) & 0xFF) < 64 && (cr >> 16) < 64; };
    // Both tests need red and blue under 64, Dark green under 64 and Green green over 200, so
    // smoothed edge pixels in between count for neither; cr >> 16 needs no mask because a
    // COLORREF's top byte is zero.
    const auto Green = [](COLORREF cr) { return (cr & 0xFF) < 64 && ((cr >> 8) & 0xFF) > 200 && (cr >> 16) < 64; };
    HWND hStatic = MakeStatic(SS_CENTER, L"old");
    // Showing the old black label first makes the later Dark count of 0 prove it was removed
    // rather than never drawn.
    ASSERT_GT(Capture().Count(Dark), 5);  // the static's own black text

    ASSERT_EQ(IMG_DisplayTextInWnd(hStatic, L"Shift", nullptr, GREEN), IMG_OK);
    wchar_t szText[16] = {};
    GetWindowTextW(hStatic, szText, 16);
    // Besides drawing, the call sets the static's window text.
    EXPECT_STREQ(szText, L"Shift");
    Area area = Capture();
    EXPECT_GT(area.Count(Green), 5);
    EXPECT_EQ(area.Count(Dark), 0);
    RepaintAll();
    // The green text is still there after the repaint, so it is not a one-off drawing.
    EXPECT_GT(Capture().Count(Green), 5);

    // "No key" is written as one space: nothing of the old label remains.
    ASSERT_EQ(IMG_DisplayTextInWnd(hStatic, L" ", nullptr, GREEN), IMG_OK);
    // On the white background from WM_CTLCOLORSTATIC one space leaves all 100 x 60 = 6000 pixels
    // exactly white.
    EXPECT_EQ(Capture().Count([](COLORREF cr) { return cr == WHITE; }), 100 * 60);

    EXPECT_EQ(IMG_DisplayTextInWnd(hStatic, nullptr, nullptr, GREEN), IMG_ERR_ARGUMENT);
    // A window handle passed as the font is rejected as an argument.
    EXPECT_EQ(IMG_DisplayTextInWnd(hStatic, L"x", reinterpret_cast<HFONT>(hStatic), GREEN), IMG_ERR_ARGUMENT);
    DestroyWindow(hStatic);
    // The same handle after DestroyWindow gives IMG_ERR_DRAW.
    EXPECT_EQ(IMG_DisplayTextInWnd(hStatic, L"x", nullptr, GREEN), IMG_ERR_DRAW);
}

TEST_F(DisplayTest, BmpImagePaintedFromTheParentsPaintHandlerStaysVisible)
{
    HWND hStatic = MakeStatic();
    const std::vector<BYTE> frame = MakeFrame();
    // The 54 extra bytes are the 14-byte file header plus the 40-byte info header.
    std::vector<BYTE> bmp(frame.size() + 54);
    ASSERT_EQ(IMG_AddBmpHeaderToRGB24(bmp.data(), int(bmp.size()), frame.data(), int(frame.size()), 40, 20), IMG_OK);
    int nResult = 1;
    // Runs inside the parent's WM_PAINT after the white fill and captures this test's locals by
    // reference.
    m_onPaint = [&](HWND) { nResult = IMG_DisplayBmpInWnd(hStatic, bmp.data()); };
    RepaintAll();
    EXPECT_EQ(nResult, IMG_OK);
    ExpectFittedFrame(Capture());

    // No copy is kept: once the parent stops painting it, it is gone.
    m_onPaint = nullptr;
    RepaintAll();
    // Unlike IMG_DisplayRGB24BmpData in the first test, this drawing is gone after a repaint
    // without the hook: not one green pixel remains.
    EXPECT_EQ(Capture().Count([](COLORREF cr) { return cr == GREEN; }), 0);

    std::vector<BYTE> badMagic = bmp, sixteenBits = bmp, huge = bmp, lying = bmp;
    badMagic[0] = 'X';
    // Byte 28 is the info header's bit count (14 bytes in), changed from 24 to 16.
    sixteenBits[28] = 16;
    huge[19] = 0x7F;                  // width 0x7F000028
    lying[10] = 0xFF, lying[11] = 0xFF;  // pixels far beyond the header's own size
    EXPECT_EQ(IMG_DisplayBmpInWnd(hStatic, badMagic.data()), IMG_ERR_FORMAT);
    EXPECT_EQ(IMG_DisplayBmpInWnd(hStatic, sixteenBits.data()), IMG_ERR_FORMAT);
    EXPECT_EQ(IMG_DisplayBmpInWnd(hStatic, huge.data()), IMG_ERR_TOO_LARGE);
    EXPECT_EQ(IMG_DisplayBmpInWnd(hStatic, lying.data()), IMG_ERR_FORMAT);
    EXPECT_EQ(IMG_DisplayBmpInWnd(hStatic, nullptr), IMG_ERR_ARGUMENT);
    DestroyWindow(hStatic);
    EXPECT_EQ(IMG_DisplayBmpInWnd(hStatic, bmp.data()), IMG_ERR_DRAW);
}

TEST_F(DisplayTest, FileImagesAreFittedIntoTheRectangleOnly)
{
    // Without ImageMagick's convert the test is skipped, not failed.
    if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    // 40 x 20: left half red, right half blue, in three formats.
    const fs::path ppm = Host("Temp/in.ppm");
    RgbImage picture = MakePicture(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            BYTE* p = picture.Row(y) + size_t(x) * 3;
            // Bytes are blue, green, red: x < 20 gives (0, 0, 255), red, the rest (255, 0, 0),
            // blue.
            p[0] = x < 20 ? 0 : 255, p[1] = 0, p[2] = x < 20 ? 255 : 0;
        }
    WritePnm(ppm, picture);
    for (const char* pszName : {"face.jpg", "face.png", "face.bmp"})
        ASSERT_EQ(RunTool("convert " + Quote(ppm) + " -quality 98 " + Quote(Host("Temp") / pszName)), 0);

    HDC hdc = GetDC(m_hParent);
    ASSERT_EQ(IMG_InitImageFactory(), IMG_OK);
    // The spellings differ in separator and case from the files written as Temp/face.*, and each
    // is expected to open.
    for (const wchar_t* pszPath : {L"\\temp\\face.jpg", L"/TEMP/FACE.PNG", L"/Temp/face.bmp"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(pszPath)));
        RECT rcWhite{0, 0, 240, 320};
        // Whitening the whole parent each round keeps one format's drawing from passing the next
        // format's checks.
        FillRect(hdc, &rcWhite, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const RECT rc{20, 30, 120, 90};  // 100 x 60: the picture becomes 100 x 50 at y 35
        ASSERT_EQ(IMG_DrawFileImage(hdc, &rc, pszPath), IMG_OK);
        const UiImage screen = UiCaptureScreen();
        // Up to 12 per channel is allowed, for JPEG loss.
        const auto Near = [](COLORREF a, COLORREF b) {
            for (int nShift : {0, 8, 16})
                if (std::abs(int((a >> nShift) & 0xFF) - int((b >> nShift) & 0xFF)) > 12) return false;
            return true;
        };
        // (40, 60) and (100, 60) fall at picture x 20 and x 80 of 100, row 25 of 50: the red and
        // blue halves.
        EXPECT_PRED2(Near, screen.At(40, 60), RED);
        EXPECT_PRED2(Near, screen.At(100, 60), BLUE);
        // Row 32 is above the picture's first row 35 and row 88 below its last row 84, so no black
        // bands are painted here.
        EXPECT_EQ(screen.At(70, 32), WHITE);  // the rectangle's margins are left alone
        EXPECT_EQ(screen.At(70, 88), WHITE);
        EXPECT_EQ(screen.At(10, 60), WHITE);  // and so is everything outside it
    }

    WriteBytes(Host("Temp/cut.jpg"), [&] {
        std::vector<BYTE> b = ReadBytes(Host("Temp/face.jpg"));
        b.resize(b.size() / 2);
        return b;
    }());
    const RECT rc{0, 0, 50, 50};
    EXPECT_EQ(IMG_DrawFileImage(hdc, &rc, L"/Temp/missing.jpg"), IMG_ERR_FILE);
    // Half a valid JPEG is truncated, and the PPM is refused as a format.
    EXPECT_EQ(IMG_DrawFileImage(hdc, &rc, L"/Temp/cut.jpg"), IMG_ERR_FORMAT);
    EXPECT_EQ(IMG_DrawFileImage(hdc, &rc, L"/Temp/in.ppm"), IMG_ERR_FORMAT);
    EXPECT_EQ(IMG_DrawFileImage(hdc, nullptr, L"/Temp/face.jpg"), IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_DrawFileImage(reinterpret_cast<HDC>(m_hParent), &rc, L"/Temp/face.jpg"), IMG_ERR_DRAW);
    // After IMG_ExitImageFactory a file that worked before gives IMG_ERR_NOT_READY, so
    // IMG_InitImageFactory must come first.
    ASSERT_EQ(IMG_ExitImageFactory(), IMG_OK);
    EXPECT_EQ(IMG_DrawFileImage(hdc, &rc, L"/Temp/face.jpg"), IMG_ERR_NOT_READY);
    ReleaseDC(m_hParent, hdc);
}

TEST_F(DisplayTest, CaptionsSitBetweenTheMarginsAboveTheBottom)
{
    HFONT hFont = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    HDC hdcWindow = GetDC(m_hParent);
    const struct {
        int nWidth, nHeight, nSize, nLeft, nRight;
        bool bSelected;  // handed over in a memory context that already holds it
    } cases[] = {
        {240, 56, 18, 0, 200, false},  // "Exit" on the left of a bar
        {240, 56, 12, 60, 102, true},
        {88, 27, 6, 34, 0, false},     // "OFF" on the right of a switch
    };
    // The caption must lie between nLeft and nWidth - nRight, centred there, its lowest row within
    // 7 rows above nHeight - nSize: the first case gives x 0–39 and rows 31–37, the third x 34–87
    // and rows 14–20.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nLeft);
        HBITMAP hBitmap = CreateCompatibleBitmap(hdcWindow, c.nWidth, c.nHeight);
        HDC hdcMemory = CreateCompatibleDC(hdcWindow);
        HGDIOBJ hOld = SelectObject(hdcMemory, hBitmap);
        const RECT rcAll{0, 0, c.nWidth, c.nHeight};
        FillRect(hdcMemory, &rcAll, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // A bitmap can be selected into only one DC at a time, so for these cases it is taken out
        // and the function gets the window DC with a free bitmap; it is selected again afterwards
        // to read pixels.
        if (!c.bSelected) SelectObject(hdcMemory, hOld);

        ASSERT_EQ(IMG_AddTextToBmpBottom(c.bSelected ? hdcMemory : hdcWindow, hBitmap, L"Exit", c.nSize, hFont,
                                         0xE6E6E6, c.nLeft, c.nRight),
                  IMG_OK);
        if (!c.bSelected) SelectObject(hdcMemory, hBitmap);
        int nLeftmost = c.nWidth, nRightmost = -1, nLowest = -1, nFull = 0;
        for (int y = 0; y < c.nHeight; ++y)
            for (int x = 0; x < c.nWidth; ++x) {
                const COLORREF cr = GetPixel(hdcMemory, x, y);
                // Black is the untouched fill; any other pixel, smoothed edges included, counts as
                // caption, while nFull counts only exact 0xE6E6E6.
                if (cr == BLACK) continue;
                nLeftmost = std::min(nLeftmost, x), nRightmost = std::max(nRightmost, x);
                nLowest = std::max(nLowest, y);
                nFull += cr == 0xE6E6E6;
            }
        EXPECT_GT(nFull, 10);
        EXPECT_GE(nLeftmost, c.nLeft);
        EXPECT_LT(nRightmost, c.nWidth - c.nRight);
        // The second case's ink centre must be within 2 of (60 + 240 - 102) / 2 = 99.
        EXPECT_NEAR((nLeftmost + nRightmost) / 2, (c.nLeft + c.nWidth - c.nRight) / 2, 2);
        EXPECT_LT(nLowest, c.nHeight - c.nSize);
        EXPECT_GT(nLowest, c.nHeight - c.nSize - 8);  // just above the line, not anywhere higher
        SelectObject(hdcMemory, hOld);
        DeleteDC(hdcMemory);
        DeleteObject(hBitmap);
    }

    HBITMAP hBitmap = CreateCompatibleBitmap(hdcWindow, 88, 27);
    // Each call varies one argument: margins 50 + 38 covering all 88 columns, size 27 equal to the
    // height, a negative margin, null text and a font handle as bitmap give IMG_ERR_ARGUMENT; a
    // bitmap handle as the DC gives IMG_ERR_DRAW.
    EXPECT_EQ(IMG_AddTextToBmpBottom(hdcWindow, hBitmap, L"ON", 6, hFont, 0, 50, 38), IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_AddTextToBmpBottom(hdcWindow, hBitmap, L"ON", 27, hFont, 0, 0, 29), IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_AddTextToBmpBottom(hdcWindow, hBitmap, L"ON", 6, hFont, 0, -1, 29), IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_AddTextToBmpBottom(hdcWindow, hBitmap, nullptr, 6, hFont, 0, 0, 29), IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_AddTextToBmpBottom(hdcWindow, reinterpret_cast<HBITMAP>(hFont), L"ON", 6, hFont, 0, 0, 29),
              IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_AddTextToBmpBottom(reinterpret_cast<HDC>(hBitmap), hBitmap, L"ON", 6, hFont, 0, 0, 29), IMG_ERR_DRAW);
    DeleteObject(hBitmap);
    DeleteObject(hFont);
    ReleaseDC(m_hParent, hdcWindow);
}
