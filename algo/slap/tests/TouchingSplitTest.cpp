// The cut between touching fingers, on regions drawn at the working
// resolution: fingertip ellipses about 0.65 inch wide at 62 dpi.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "QuickSplit.h"
#include "TouchingSplit.h"

namespace {

constexpr int ROWS = 90;
constexpr int COLS = 140;
// Every covered pixel outside a light patch gets this weight.
constexpr uint8_t INK = 200;   // weight of a finger's working pixel
const TouchingSplitLimits LIMITS{18, 295};   // the defaults at 62 dpi

struct Ellipse {
    double cx, cy, dHalfWidth, dHalfLength, dTiltDegrees;
    // The brace lists give the half width before the half length, so {45, 45, 20, 32, 0} is 40
    // wide and 64 long.
    bool Covers(int x, int y) const
    {
        const double t = dTiltDegrees * std::numbers::pi / 180.0;
        const double dx = x - cx, dy = y - cy;
        const double u = (dx * std::sin(t) - dy * std::cos(t)) / dHalfLength;   // along, up
        const double v = (dx * std::cos(t) + dy * std::sin(t)) / dHalfWidth;    // across
        return u * u + v * v <= 1.0;
    }
};

struct Region {
    // The order comes from Draw scanning rows in the outer loop.
    std::vector<PixelPos> pixels;      // raster order
    std::vector<uint8_t> weights;      // ROWS x COLS
};

// The union of the ellipses; pixels inside a light patch weigh nothing.
Region Draw(const std::vector<Ellipse>& fingers, const std::vector<Ellipse>& lightPatches = {})
{
    Region region;
    region.weights.assign(size_t(ROWS) * COLS, 0);
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < COLS; ++x) {
            bool bIn = false;
            for (const Ellipse& e : fingers)
                bIn = bIn || e.Covers(x, y);
            if (!bIn)
                continue;
            // A pixel joins the region if any finger covers it. A light patch only zeroes its
            // weight, so the region stays one connected set.
            region.pixels.push_back({x, y});
            bool bLight = false;
            for (const Ellipse& e : lightPatches)
                bLight = bLight || e.Covers(x, y);
            region.weights[size_t(y) * COLS + size_t(x)] = bLight ? 0 : INK;
        }
    return region;
}

}  // namespace

TEST(TouchingSplit, CutsBetweenTouchingFingersOnlyWhereTwoFingersMeet)
{
    // In "pressed together" the edges fall at 65 and 63, so the fingers overlap by 2 columns. In
    // "overlapping by a sixth" the centres are 33 apart for 40-wide fingers, an overlap of 7. In
    // the seam case the edges fall at 65 and 66, and the patch zeroes columns 64..67 across the
    // join.
    const struct {
        const char* pszName;
        std::vector<Ellipse> fingers;
        std::vector<Ellipse> lightPatches;
        bool bCut;
    } cases[] = {
        {"pressed together", {{45, 45, 20, 32, 0}, {83, 40, 20, 32, 0}}, {}, true},
        {"overlapping by a sixth", {{45, 45, 20, 32, 0}, {78, 40, 20, 32, 0}}, {}, true},
        {"leaning right", {{50, 32, 20, 32, 20}, {86, 45, 20, 32, 20}}, {}, true},
        {"leaning left", {{50, 45, 20, 32, -20}, {86, 32, 20, 32, -20}}, {}, true},
        {"a light seam the smoothing closed", {{45, 45, 20, 32, 0}, {86, 45, 20, 32, 0}}, {{65.5, 45, 1.5, 40, 0}},
         true},
        {"one wide finger", {{60, 45, 30, 35, 0}}, {}, false},
        {"one finger with a punched hole", {{60, 45, 26, 35, 0}}, {{45, 50, 8, 8, 0}}, false},
        {"a sliver beside a finger", {{45, 45, 20, 32, 0}, {70, 45, 7, 20, 0}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const Region region = Draw(c.fingers, c.lightPatches);
        // COLS is the row stride of the weights.
        const std::optional<TouchingCut> cut = FindTouchingCut(region.pixels, region.weights, COLS, LIMITS);
        ASSERT_EQ(cut.has_value(), c.bCut);
        if (!cut)
            continue;
        // Each finger's centre on its own side, and the cut's slant the fingers' lean.
        const Ellipse& left = c.fingers[0];
        const Ellipse& right = c.fingers[1];
        EXPECT_TRUE(IsLeftOfCut(*cut, {int(left.cx), int(left.cy)}));
        EXPECT_FALSE(IsLeftOfCut(*cut, {int(right.cx), int(right.cy)}));
        // fSlant is read as a tangent: turned back into degrees, it must lie within 10 of the left
        // finger's tilt. Both fingers share one tilt in every cutting case.
        EXPECT_NEAR(std::atan(cut->fSlant) * 180.0 / std::numbers::pi, left.dTiltDegrees, 10.0);
        // Nearly every pixel of a finger, away from where they meet, on its side.
        int nWrong = 0, nCounted = 0;
        for (const PixelPos& pixel : region.pixels) {
            const bool bLeft = left.Covers(pixel.nX, pixel.nY) && !right.Covers(pixel.nX, pixel.nY);
            const bool bRight = right.Covers(pixel.nX, pixel.nY) && !left.Covers(pixel.nX, pixel.nY);
            // Pixels covered by both ellipses or by neither belong to no single finger, so they
            // are not counted.
            if (bLeft == bRight)
                continue;
            nCounted += 1;
            nWrong += IsLeftOfCut(*cut, pixel) != bLeft;
        }
        // Fewer than one in twenty of the counted pixels may fall on the wrong side.
        EXPECT_LT(nWrong, nCounted / 20);
    }
}

TEST(TouchingSplit, SplitsTheRegionAndItsLabelsKeepingTheOthers)
{
    // Two touching fingers (label 256) and one on its own (257).
    const Region pair = Draw({{40, 45, 20, 32, 0}, {78, 45, 20, 32, 0}});
    const Region single = Draw({{118, 45, 16, 32, 0}});
    std::vector<int32_t> labelMap(size_t(ROWS) * COLS, 255);
    std::vector<uint8_t> weights(size_t(ROWS) * COLS, 0);
    for (const auto& [pRegion, nLabel] : {std::pair{&pair, 256}, std::pair{&single, 257}})
        for (const PixelPos& pixel : pRegion->pixels) {
            labelMap[size_t(pixel.nY) * COLS + size_t(pixel.nX)] = nLabel;
            weights[size_t(pixel.nY) * COLS + size_t(pixel.nX)] = INK;
        }
    // Each entry is {count, label, centreX, centreY}; 59 is the midpoint of the two pair centres.
    std::vector<LabelRegion> kept = {{int32_t(pair.pixels.size()), 256, 59, 45},
                                     {int32_t(single.pixels.size()), 257, 118, 45}};

    // 300 labels the new half. It is inserted right after the region it came from, ahead of 257,
    // while the half holding the left finger keeps 256.
    ASSERT_TRUE(SplitDeepestTouchingRegion(kept, labelMap, ROWS, COLS, weights, LIMITS, 300));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].nLabel, 256);
    EXPECT_EQ(kept[1].nLabel, 300);
    EXPECT_EQ(kept[2].nLabel, 257);
    EXPECT_EQ(kept[0].nCount + kept[1].nCount, int32_t(pair.pixels.size()));
    EXPECT_NEAR(kept[0].nCenterX, 40, 3);
    EXPECT_NEAR(kept[1].nCenterX, 78, 3);
    EXPECT_EQ(labelMap[45 * COLS + 40], 256);
    EXPECT_EQ(labelMap[45 * COLS + 78], 300);
    EXPECT_EQ(labelMap[45 * COLS + 118], 257);
    // The counts agree with the map.
    for (const LabelRegion& region : kept)
        EXPECT_EQ(std::count(labelMap.begin(), labelMap.end(), region.nLabel), region.nCount);

    // Three single fingers now: nothing more to cut, nothing changed.
    const std::vector<int32_t> before = labelMap;
    // No region splits, so kept and labelMap stay as they were and label 301 goes unused.
    EXPECT_FALSE(SplitDeepestTouchingRegion(kept, labelMap, ROWS, COLS, weights, LIMITS, 301));
    EXPECT_EQ(kept.size(), 3u);
    EXPECT_EQ(labelMap, before);
}
