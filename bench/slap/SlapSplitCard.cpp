// Cuts both slaps of the ten-print card and reports each finger: position
// code, box, centre and angle. When the fingerprint SDK (libIdentify.so) lies
// beside this program, each finger cut is also matched against the card's ten
// rolled prints (fp-1 .. fp-10, numbered by finger position code) and the
// report gives the rank of its own finger's print among the ten (its own
// finger: by its place on the card when four were cut, else by its code). With a folder argument it also
// writes each finger image there as PNG.
//
//   SlapSplitCard [output folder] [dpi]     (dpi 500 by default: the card's own)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CardSlaps.h"
#include "GreyImage.h"
#include "SdkMatcher.h"
#include "SlapSplit.h"

namespace {

constexpr int ROLLED_PRINTS = 10;

const char* RoadName(int nRoad)
{
    return nRoad == 0 ? "SlapSplitQuick" : nRoad == 1 ? "SlapSplitQuickNew" : "SeparateImages";
}

// The card's ten rolled prints as the gallery, fp-1 first; false when the SDK
// or a print is missing.
bool LoadRolledGallery(CSdkMatcher& matcher)
{
    for (int n = 1; n <= ROLLED_PRINTS; ++n) {
        std::optional<CardSlap> rolled = LoadCardImage("fp-" + std::to_string(n));
        if (!rolled || !matcher.AddToGallery(rolled->pixels.data(), rolled->nWidth, rolled->nHeight))
            return false;
    }
    return true;
}

// The card's finger code of the i-th finger from the left of a four-finger slap.
int CardFinger(int nHand, int i)
{
    return nHand == SLAP_TYPE_LEFT_FOUR ? 10 - i : 2 + i;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path outFolder = argc > 1 ? argv[1] : "";
    const int nDpi = argc > 2 ? std::atoi(argv[2]) : 500;
    const std::vector<CardSlap> slaps = LoadCardSlaps();
    if (slaps.empty()) {
        std::fprintf(stderr, "the ten-print card is not in the data folder (%s)\n", CardFolder().c_str());
        return 1;
    }
    if (!outFolder.empty())
        std::filesystem::create_directories(outFolder);
    CSdkMatcher matcher;
    const bool bMatch = LoadRolledGallery(matcher);
    std::printf("matching against the rolled prints: %s\n\n", bMatch ? "yes" : "no (libIdentify.so absent)");

    for (int nRoad = 0; nRoad < 3; ++nRoad) {
        // The slap type left to the library, then given as a capturing caller knows it.
        for (const bool bTypeGiven : {false, true}) {
            int nCut = 0, nCodeRight = 0, nRankedFirst = 0;
            for (const CardSlap& slap : slaps) {
                SlapSplitResultType* pResult = nullptr;
                const auto run = nRoad == 0 ? SlapSplitQuick : nRoad == 1 ? SlapSplitQuickNew : SeparateImages;
                const int nType = bTypeGiven ? slap.nExpectedType : 0;
                const int nCode = run(nDpi, nDpi, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, nType, &pResult);
                std::printf("%s %s (%dx%d at %d dpi, type given %d): code %d", RoadName(nRoad),
                            slap.strName.c_str(), slap.nWidth, slap.nHeight, nDpi, nType, nCode);
                if (nCode != 0 || pResult == nullptr) {
                    std::printf("\n");
                    continue;
                }
                std::printf(", type %d, %d fingers\n", pResult->nSlapType, pResult->nFingerCount);
                for (int i = 0; i < pResult->nFingerCount; ++i) {
                    const SlapFingerRecord& f = pResult->pFingers[i];
                    std::printf("  position %2d  box rows %4d..%4d cols %4d..%4d  (%4d x %4d)  centre (%4d, %4d)  "
                                "angle %6.1f deg",
                                f.nPosition, f.nTop, f.nBottom, f.nLeft, f.nRight, f.nWidth, f.nHeight, f.nCenterX,
                                f.nCenterY, double(f.fAngle) * 180.0 / 3.14159265358979);
                    nCut += 1;
                    nCodeRight += pResult->nFingerCount == 4 && f.nPosition == CardFinger(slap.nExpectedType, i);
                    if (bMatch && f.pImage != nullptr) {
                        std::vector<int> scores = matcher.Scores(f.pImage, f.nWidth, f.nHeight);
                        const int nFirst = BestOf(scores) + 1;   // 0: no template from the cut
                        if (scores.empty())
                            scores.assign(ROLLED_PRINTS, 0);
                        // The finger this cut is, by its place on the card when all four were cut
                        // (the full road numbers its fingers 0..3), else by its reported code.
                        const int nOwn = pResult->nFingerCount == 4 ? CardFinger(slap.nExpectedType, i)
                                         : nRoad != 2                ? f.nPosition
                                                                     : 0;
                        if (nOwn >= 1 && nOwn <= ROLLED_PRINTS) {
                            const int nRank = RankOf(scores, size_t(nOwn - 1));
                            nRankedFirst += nRank == 1;
                            std::printf("  own fp-%d: score %d, rank %d (first: fp-%d, %d)", nOwn,
                                        scores[size_t(nOwn - 1)], nRank, nFirst,
                                        nFirst > 0 ? scores[size_t(nFirst - 1)] : 0);
                        } else {
                            std::printf("  first: fp-%d (%d)", nFirst, nFirst > 0 ? scores[size_t(nFirst - 1)] : 0);
                        }
                    }
                    std::printf("\n");
                    if (!outFolder.empty() && f.pImage != nullptr && f.nWidth > 0 && f.nHeight > 0) {
                        GreyImage image;
                        image.nWidth = f.nWidth;
                        image.nHeight = f.nHeight;
                        image.pixels.assign(f.pImage, f.pImage + size_t(f.nWidth) * size_t(f.nHeight));
                        const std::string strFile = std::string(RoadName(nRoad)) + "-" + slap.strName +
                                                    "-type" + std::to_string(nType) + "-" + std::to_string(i) +
                                                    "-pos" + std::to_string(f.nPosition) + ".png";
                        SaveGreyImage(outFolder / strFile, image);
                    }
                }
                DestroySlapSplitResult1(&pResult);
            }
            std::printf("%s, type %s: %d fingers cut, %d with the card's position code", RoadName(nRoad),
                        bTypeGiven ? "given" : "inferred", nCut, nCodeRight);
            if (bMatch)
                std::printf(", %d matched to their own finger's rolled print first", nRankedFirst);
            std::printf("\n\n");
        }
    }
    DestroySlapSplitParameter();
    return 0;
}
