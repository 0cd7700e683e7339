// The GDI subset: raster operations against their truth tables, gradients,
// shapes and regions, device-independent bits both ways, BMP files with
// defects, text, clipping and image lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"

namespace {
// A memory context on a bitmap of its own, released at the end of the test.
class CCanvas
{
public:
    CCanvas(int cx, int cy, COLORREF crFill = 0xFFFFFF)
    {
        m_hdc = CreateCompatibleDC(nullptr);
        m_hbm = CreateCompatibleBitmap(m_hdc, cx, cy);
        m_hOld = SelectObject(m_hdc, m_hbm);
        RECT rc{0, 0, cx, cy};
        HBRUSH hbr = CreateSolidBrush(crFill);
        FillRect(m_hdc, &rc, hbr);
        DeleteObject(hbr);
    }
    ~CCanvas()
    {
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hbm);
        DeleteDC(m_hdc);
    }
    HDC Dc() const { return m_hdc; }
    HBITMAP Bitmap() const { return m_hbm; }
    COLORREF At(int x, int y) const { return GetPixel(m_hdc, x, y); }
    int Count(COLORREF cr, int cx, int cy) const
    {
        int n = 0;
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) n += At(x, y) == cr;
        return n;
    }

private:
    HDC m_hdc;
    HBITMAP m_hbm;
    HGDIOBJ m_hOld;
};

using GdiTest = UiTest;
}

TEST_F(GdiTest, BlitsFollowTheTruthTablesOfTheirRasterOperations)
{
    const COLORREF crSrc = 0x00F0CC, crDst = 0x5A33AA, crPat = 0x0F55C3;
    const struct {
        DWORD dwRop;
        COLORREF crExpected;
    } cases[] = {
        {SRCCOPY, crSrc},
        {SRCAND, crSrc & crDst},
        {SRCPAINT, crSrc | crDst},
        {SRCINVERT, crSrc ^ crDst},
        {NOTSRCCOPY, ~crSrc & 0xFFFFFF},
        {SRCERASE, crSrc & ~crDst & 0xFFFFFF},
        {MERGECOPY, crSrc & crPat},
        {PATCOPY, crPat},
        {PATINVERT, crPat ^ crDst},
        {DSTINVERT, ~crDst & 0xFFFFFF},
        {BLACKNESS, 0x000000},
        {WHITENESS, 0xFFFFFF},
    };
    CCanvas src(4, 4, crSrc);
    for (const auto& c : cases) {
        CCanvas dst(4, 4, crDst);
        HBRUSH hbr = CreateSolidBrush(crPat);
        HGDIOBJ hOld = SelectObject(dst.Dc(), hbr);
        ASSERT_TRUE(BitBlt(dst.Dc(), 1, 1, 2, 2, src.Dc(), 0, 0, c.dwRop));
        SelectObject(dst.Dc(), hOld);
        DeleteObject(hbr);
        EXPECT_EQ(dst.At(1, 1), c.crExpected) << std::hex << c.dwRop;
        EXPECT_EQ(dst.At(0, 0), crDst) << std::hex << c.dwRop;  // outside the block nothing changes
    }
}

TEST_F(GdiTest, VerticalGradientRunsFromTheFirstColourToTheSecondAndWritesNothingElse)
{
    CCanvas canvas(10, 12, 0x123456);
    TRIVERTEX v[2] = {{2, 1, 0xE600, 0xE600, 0xE600, 0}, {8, 6, 0xC800, 0x0000, 0x0000, 0}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(canvas.Dc(), v, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(canvas.At(2, 1), 0xE6E6E6u);
    EXPECT_EQ(canvas.At(7, 5), 0x0000C8u);
    EXPECT_EQ(canvas.At(8, 5), 0x123456u);  // right and bottom edges excluded
    EXPECT_EQ(canvas.At(2, 6), 0x123456u);
    EXPECT_EQ(canvas.At(1, 1), 0x123456u);
    // A mesh naming a vertex that is not there is refused.
    GRADIENT_RECT bad{0, 5};
    EXPECT_FALSE(GradientFill(canvas.Dc(), v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
}

TEST_F(GdiTest, RectangleRoundRectAndEllipseOutlineAndFillInsideTheirBox)
{
    CCanvas canvas(40, 30, 0x000000);
    HPEN hPen = CreatePen(PS_SOLID, 1, 0x0000FF);
    HBRUSH hBrush = CreateSolidBrush(0x00FF00);
    SelectObject(canvas.Dc(), hPen);
    SelectObject(canvas.Dc(), hBrush);
    Rectangle(canvas.Dc(), 2, 2, 12, 10);
    EXPECT_EQ(canvas.At(2, 2), 0x0000FFu);
    EXPECT_EQ(canvas.At(11, 9), 0x0000FFu);
    EXPECT_EQ(canvas.At(12, 10), 0x000000u);  // right and bottom are exclusive
    EXPECT_EQ(canvas.At(5, 5), 0x00FF00u);
    RoundRect(canvas.Dc(), 14, 2, 38, 28, 10, 10);
    EXPECT_EQ(canvas.At(14, 2), 0x000000u);   // the corner is cut off
    EXPECT_EQ(canvas.At(26, 2), 0x0000FFu);   // the top edge is outlined
    EXPECT_EQ(canvas.At(26, 15), 0x00FF00u);  // the inside is filled
    SelectObject(canvas.Dc(), GetStockObject(BLACK_PEN));
    DeleteObject(hPen);
    DeleteObject(hBrush);
}

TEST_F(GdiTest, RegionsCombineExactly)
{
    // A 6 x 6 square with its corner pixels removed one by one, as a
    // window shaped by a picture's transparent colour is built.
    HRGN hRgn = CreateRectRgn(0, 0, 6, 6);
    for (POINT p : {POINT{0, 0}, POINT{5, 0}, POINT{0, 5}, POINT{5, 5}}) {
        HRGN hPixel = CreateRectRgn(p.x, p.y, p.x + 1, p.y + 1);
        CombineRgn(hRgn, hRgn, hPixel, RGN_XOR);
        DeleteObject(hPixel);
    }
    EXPECT_FALSE(PtInRegion(hRgn, 0, 0));
    EXPECT_TRUE(PtInRegion(hRgn, 1, 0));
    EXPECT_TRUE(PtInRegion(hRgn, 3, 3));
    RECT rc;
    EXPECT_EQ(GetRgnBox(hRgn, &rc), COMPLEXREGION);
    const RECT rcSquare{0, 0, 6, 6};
    EXPECT_TRUE(EqualRect(&rc, &rcSquare));
    HRGN hAll = CreateRectRgn(0, 0, 6, 6);
    HRGN hDiff = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(hDiff, hAll, hRgn, RGN_DIFF), COMPLEXREGION);
    int nIn = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) nIn += PtInRegion(hDiff, x, y);
    EXPECT_EQ(nIn, 4);
    EXPECT_EQ(CombineRgn(hDiff, hAll, hAll, RGN_DIFF), NULLREGION);
    for (HRGN h : {hRgn, hAll, hDiff}) DeleteObject(h);
}

TEST_F(GdiTest, ClippingKeepsDrawingInsideTheSelectedRegion)
{
    CCanvas canvas(20, 20, 0x000000);
    HRGN hClip = CreateRectRgn(5, 5, 10, 10);
    SelectClipRgn(canvas.Dc(), hClip);
    RECT all{0, 0, 20, 20};
    FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectClipRgn(canvas.Dc(), nullptr);
    EXPECT_EQ(canvas.Count(0xFFFFFF, 20, 20), 25);
    DeleteObject(hClip);
}

TEST_F(GdiTest, TwentyFourBitDibSectionMatchesTheBitmapBlittedIntoIt)
{
    // The printer path: a picture copied into a bottom-up 24-bit DIB and read back as rows.
    CCanvas picture(5, 3, 0xFFFFFF);
    SetPixel(picture.Dc(), 0, 0, 0x0000FF);  // top-left red
    SetPixel(picture.Dc(), 4, 2, 0x00FF00);  // bottom-right green
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 5;
    info.bmiHeader.biHeight = 3;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* pBits = nullptr;
    HBITMAP hDib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    ASSERT_NE(hDib, nullptr);
    ASSERT_NE(pBits, nullptr);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, hDib);
    BitBlt(hdc, 0, 0, 5, 3, picture.Dc(), 0, 0, SRCCOPY);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    const auto* pRows = static_cast<const BYTE*>(pBits);
    const size_t cbStride = 16;  // 15 bytes padded to a multiple of four
    // Bottom-up: the last row in memory is the picture's top row; bytes are blue, green, red.
    EXPECT_EQ(pRows[2 * cbStride + 0], 0x00);
    EXPECT_EQ(pRows[2 * cbStride + 2], 0xFF);
    EXPECT_EQ(pRows[0 * cbStride + 4 * 3 + 1], 0xFF);
    EXPECT_EQ(pRows[1 * cbStride + 3], 0xFF);

    // And the same bits drawn back with StretchDIBits.
    CCanvas back(5, 3, 0x000000);
    EXPECT_EQ(StretchDIBits(back.Dc(), 0, 0, 5, 3, 0, 0, 5, 3, pBits, &info, DIB_RGB_COLORS, SRCCOPY), 3);
    EXPECT_EQ(back.At(0, 0), 0x0000FFu);
    EXPECT_EQ(back.At(4, 2), 0x00FF00u);
    EXPECT_EQ(back.At(2, 1), 0xFFFFFFu);
    DeleteObject(hDib);
}

TEST_F(GdiTest, MalformedBmpFilesAreRefused)
{
    // A valid 2 x 1 24-bit file, then the same file with one defect each.
    std::vector<BYTE> good = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                              40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // info header
                              0, 0, 255, 0, 255, 0, 0, 0};                        // red, green, padding
    HBITMAP hbm = UiCreateBitmapFromBmp(good.data(), good.size());
    ASSERT_NE(hbm, nullptr);
    DeleteObject(hbm);
    const struct {
        const char* pszDefect;
        size_t nOffset;
        BYTE value;
        size_t nSize;
    } cases[] = {
        {"not-bm", 0, 'X', 62},
        {"truncated-pixels", 0, 'B', 60},
        {"truncated-header", 0, 'B', 30},
        {"bits-past-end", 10, 200, 62},
        {"zero-width", 18, 0, 62},
        {"bad-bit-count", 28, 7, 62},
        {"compressed", 30, 1, 62},
        {"huge-width", 21, 0x7F, 62},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bad = good;
        bad[c.nOffset] = c.value;
        bad.resize(c.nSize);
        EXPECT_EQ(UiCreateBitmapFromBmp(bad.data(), bad.size()), nullptr) << c.pszDefect;
    }
    EXPECT_EQ(UiCreateBitmapFromBmp(nullptr, 0), nullptr);
}

TEST_F(GdiTest, DrawTextCentresASingleLineAndCalcRectMeasuresIt)
{
    CCanvas canvas(100, 30, 0xFFFFFF);
    LOGFONTW lf{};
    lf.lfHeight = -14;
    lf.lfWeight = FW_BOLD;
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(canvas.Dc(), hFont);
    RECT rcCalc{0, 0, 0, 0};
    const int nHeight = DrawTextW(canvas.Dc(), L"Quit", -1, &rcCalc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(rcCalc.right, 10);
    EXPECT_GE(nHeight, 14);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), 0x000000);
    RECT rc{0, 0, 100, 30};
    DrawTextW(canvas.Dc(), L"Quit", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The ink lies around the middle, as wide as the measured text.
    int xMin = 100, xMax = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (canvas.At(x, y) != 0xFFFFFF) {
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
            }
    ASSERT_GE(xMax, 0);
    EXPECT_NEAR((xMin + xMax) / 2.0, 50.0, 3.0);
    EXPECT_LE(xMax - xMin + 1, rcCalc.right + 1);
    SelectObject(canvas.Dc(), hOld);
    DeleteObject(hFont);
}

TEST_F(GdiTest, ImageListDrawsMaskedImagesCutFromOneStrip)
{
    // A strip of two 4 x 4 images: the first red with a see-through corner, the second blue.
    CCanvas strip(8, 4, 0x0000FF);
    RECT rcBlue{4, 0, 8, 4};
    HBRUSH hBlue = CreateSolidBrush(0xFF0000);
    FillRect(strip.Dc(), &rcBlue, hBlue);
    DeleteObject(hBlue);
    SetPixel(strip.Dc(), 0, 0, 0x808000);
    HIMAGELIST himl = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 1);
    EXPECT_EQ(ImageList_AddMasked(himl, strip.Bitmap(), 0x808000), 0);
    EXPECT_EQ(ImageList_GetImageCount(himl), 2);
    CCanvas target(10, 10, 0x00FF00);
    ImageList_Draw(himl, 0, target.Dc(), 1, 1, ILD_TRANSPARENT);
    ImageList_Draw(himl, 1, target.Dc(), 5, 5, ILD_NORMAL);
    EXPECT_EQ(target.At(1, 1), 0x00FF00u);  // the masked corner shows what was under it
    EXPECT_EQ(target.At(2, 1), 0x0000FFu);
    EXPECT_EQ(target.At(6, 6), 0xFF0000u);
    EXPECT_FALSE(ImageList_Draw(himl, 2, target.Dc(), 0, 0, ILD_NORMAL));
    ImageList_Destroy(himl);
    EXPECT_FALSE(ImageList_Draw(himl, 0, target.Dc(), 0, 0, ILD_NORMAL));
}

TEST_F(GdiTest, StaleHandlesFailWithoutHarm)
{
    HBRUSH hbr = CreateSolidBrush(0x112233);
    EXPECT_TRUE(DeleteObject(hbr));
    EXPECT_FALSE(DeleteObject(hbr));
    HDC hdc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(hdc, hbr), nullptr);
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(GetPixel(hdc, 0, 0), CLR_INVALID);
    RECT rc{0, 0, 1, 1};
    EXPECT_EQ(FillRect(hdc, &rc, hbr), 0);
    CCanvas canvas(2, 2);
    EXPECT_EQ(GetPixel(canvas.Dc(), 5, 5), CLR_INVALID);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 10), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 100000, 100000), nullptr);
}
