// Cuts both slaps of the ten-print card and reports each finger: position
// code, box, centre and angle. With a folder argument it also writes each
// finger image there as PNG, named by slap and position code.
//
//   SlapSplitCard [output folder] [dpi]     (dpi 500 by default: the card's own)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CardSlaps.h"
#include "GreyImage.h"
#include "SlapSplit.h"

namespace {

const char* RoadName(int nRoad)
{
    return nRoad == 0 ? "SlapSplitQuick" : nRoad == 1 ? "SlapSplitQuickNew" : "SeparateImages";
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

    for (int nRoad = 0; nRoad < 3; ++nRoad) {
        for (const CardSlap& slap : slaps) {
            SlapSplitResultType* pResult = nullptr;
            const auto run = nRoad == 0 ? SlapSplitQuick : nRoad == 1 ? SlapSplitQuickNew : SeparateImages;
            const int nCode = run(nDpi, nDpi, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &pResult);
            std::printf("%s %s (%dx%d at %d dpi, expected type %d): code %d", RoadName(nRoad), slap.strName.c_str(),
                        slap.nWidth, slap.nHeight, nDpi, slap.nExpectedType, nCode);
            if (nCode != 0 || pResult == nullptr) {
                std::printf("\n");
                continue;
            }
            std::printf(", type %d, %d fingers\n", pResult->nSlapType, pResult->nFingerCount);
            for (int i = 0; i < pResult->nFingerCount; ++i) {
                const SlapFingerRecord& f = pResult->pFingers[i];
                std::printf("  position %2d  box rows %4d..%4d cols %4d..%4d  (%4d x %4d)  centre (%4d, %4d)  "
                            "angle %6.1f deg\n",
                            f.nPosition, f.nTop, f.nBottom, f.nLeft, f.nRight, f.nWidth, f.nHeight, f.nCenterX,
                            f.nCenterY, double(f.fAngle) * 180.0 / 3.14159265358979);
                if (!outFolder.empty() && f.pImage != nullptr && f.nWidth > 0 && f.nHeight > 0) {
                    GreyImage image;
                    image.nWidth = f.nWidth;
                    image.nHeight = f.nHeight;
                    image.pixels.assign(f.pImage, f.pImage + size_t(f.nWidth) * size_t(f.nHeight));
                    const std::string strFile = std::string(RoadName(nRoad)) + "-" + slap.strName + "-" +
                                                std::to_string(i) + "-pos" + std::to_string(f.nPosition) + ".png";
                    SaveGreyImage(outFolder / strFile, image);
                }
            }
            DestroySlapSplitResult1(&pResult);
        }
    }
    DestroySlapSplitParameter();
    return 0;
}
