/*
 * Builds the accuracy runs' test cases so that a level and case number always give the same case.
 * CaseRng seeds one 64-bit generator per case. That generator's first draw seeds a 32-bit
 * generator for the zone text. Later draws, in a fixed order, pick the print style, the swipe or
 * page layout and the renderer's seed. Adding, removing or reordering a draw therefore changes
 * every later value of every case. The page flag in the seed makes a swipe case and a page case
 * with the same number draw from different streams.
 */
#include "TestFrames.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;
// Far from the training tool's seeds; one stream per case.
constexpr uint64_t SEED_BASE = 0xACC0'0000'0000ull;

// Keeps the top 53 bits of the draw and divides by 2^53, which gives a uniform value in [0, 1).
// The result then lies in [a, b), e.g. a = 38, b = 48 with a fraction of 0.5 gives 43.
double Between(std::mt19937_64& rng, double a, double b)
{
    return a + (b - a) * (double(rng() >> 11) / 9007199254740992.0);
}

// A symmetric range around zero, e.g. Signed(rng, 0.3) lies in [-0.3, 0.3).
double Signed(std::mt19937_64& rng, double dLimit) { return Between(rng, -dLimit, dLimit); }

// Each level draws its print and camera from its own ranges; the clean
// level is a well-lit, sharp, straight page.
PrintStyle StyleFor(Degradation level, std::mt19937_64& rng, bool bSinglePage)
{
    PrintStyle style;
    // A single page uses a smaller em of 38 to 48, while swipe frames use 48 to 53. Pitch and line
    // spacing are then scaled from this em.
    const double dEm = bSinglePage ? Between(rng, 38.0, 48.0) : Between(rng, 48.0, 53.0);
    style.dEm = dEm;
    style.dPitch = dEm * 0.717 * Between(rng, 0.99, 1.02);
    style.dLineSpacing = dEm * Between(rng, 1.28, 1.42);
    switch (level) {
    case Degradation::Clean:
        // The angle is drawn in degrees and turned into radians, so 0.3 degrees becomes about
        // 0.0052. The clean level draws no italic or ink spread, so those keep the values
        // PrintStyle starts with.
        style.dRotation = Signed(rng, 0.3) * PI / 180.0;
        style.dBlur = Between(rng, 0.6, 0.9);
        // int() truncates, so paper grey ends up between 190 and 224.
        style.nPaper = int(Between(rng, 190.0, 225.0));
        style.nInk = int(Between(rng, 20.0, 45.0));
        style.dNoise = Between(rng, 1.0, 3.0);
        style.dLightX = Signed(rng, 0.1);
        style.dLightY = Signed(rng, 0.1);
        break;
    case Degradation::Moderate:
        style.dRotation = Signed(rng, 0.8) * PI / 180.0;
        style.dItalic = Signed(rng, 0.04);
        style.dBlur = Between(rng, 0.8, 1.3);
        style.dInkSpread = Between(rng, -0.08, 0.15);
        style.nPaper = int(Between(rng, 160.0, 220.0));
        style.nInk = int(Between(rng, 30.0, 60.0));
        style.dNoise = Between(rng, 3.0, 6.0);
        style.dLightX = Signed(rng, 0.25);
        style.dLightY = Signed(rng, 0.25);
        break;
    case Degradation::Hard:
        style.dRotation = Signed(rng, 1.3) * PI / 180.0;
        style.dItalic = Signed(rng, 0.07);
        style.dBlur = Between(rng, 1.2, 1.8);
        style.dInkSpread = Between(rng, -0.1, 0.2);
        style.nPaper = int(Between(rng, 130.0, 200.0));
        style.nInk = int(Between(rng, 40.0, 70.0));
        style.dNoise = Between(rng, 6.0, 10.0);
        style.dLightX = Signed(rng, 0.4);
        style.dLightY = Signed(rng, 0.4);
        break;
    }
    // Drawn after the switch for every level. The levels draw different numbers of values before
    // it, but each case has its own stream, so this causes no problem.
    style.nOutside = int(Between(rng, 2.0, 18.0));
    return style;
}

std::mt19937_64 CaseRng(Degradation level, int nCase, bool bSinglePage)
{
    // Uses the enumerators' values 0, 1 and 2. For example, Moderate case 2 as a page is SEED_BASE
    // + 1000003 + 15838 + 1.
    return std::mt19937_64(SEED_BASE + uint64_t(level) * 1'000'003ull + uint64_t(nCase) * 7919ull + (bSinglePage ? 1ull : 0ull));
}

}  // namespace

const char* DegradationName(Degradation level)
{
    switch (level) {
    case Degradation::Clean: return "clean";
    case Degradation::Moderate: return "moderate";
    case Degradation::Hard: return "hard";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

SwipeCase MakeSwipeCase(Degradation level, int nCase)
{
    std::mt19937_64 rng = CaseRng(level, nCase, false);
    // The text depends only on this first draw, so style draws that come after it cannot change
    // the text.
    std::mt19937 textRng{static_cast<uint32_t>(rng())};
    SwipeCase swipeCase;
    swipeCase.text = RandomTd3Text(textRng);
    const PrintStyle style = StyleFor(level, rng, false);
    SwipeStyle swipe;
    // Clean swipes advance at most 110 per frame; the other levels advance up to 150.
    swipe.dStep = Between(rng, 60.0, level == Degradation::Clean ? 110.0 : 150.0);
    swipe.nJitterRows = level == Degradation::Clean ? 1 : 3;
    swipe.dLine1CentreY = Between(rng, 100.0, 120.0);
    swipe.nPageMargin = int(Between(rng, 45.0, 85.0));
    // The last draw seeds the renderer.
    swipeCase.frames = RenderSwipe(swipeCase.text, style, swipe, uint32_t(rng()));
    return swipeCase;
}

PageCase MakePageCase(Degradation level, int nCase)
{
    std::mt19937_64 rng = CaseRng(level, nCase, true);
    std::mt19937 textRng{static_cast<uint32_t>(rng())};
    PageCase pageCase;
    pageCase.text = RandomTd3Text(textRng);
    const PrintStyle style = StyleFor(level, rng, true);
    pageCase.page = RenderMrzPage(pageCase.text, style, int(Between(rng, 30.0, 60.0)), int(Between(rng, 30.0, 55.0)),
                                  uint32_t(rng()));
    return pageCase;
}
