// Cuts four-finger slaps whose neighbouring fingers touch, composed from
// single prints of the shared data (FVC2002 DB1 and DB2 first impressions,
// the NIST card's rolled prints), over several gaps and overlaps between the
// fingers, turns of the hand and both resolutions, with SlapSplitQuick asked
// for four fingers of a right hand. For each slap it reports the fingers
// found of those asked, how many cuts lie on one finger (centred within 0.2
// inch of it; a cut of two fingers lies between them), and, when the
// fingerprint SDK (libIdentify.so) lies beside this program, the rank of
// that finger for each such cut among the ten of its set (FVC: their second
// impressions; the card: its full rolled prints). With a folder argument it
// also writes every slap and cut there as PNG.
//
//   SlapSplitTouching [output folder]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CardSlaps.h"
#include "GreyImage.h"
#include "SdkMatcher.h"
#include "SlapSplit.h"
#include "TouchingSlaps.h"

namespace {

constexpr int FINGERS_ASKED = 4;
constexpr int SET_FINGERS = 10;
constexpr double GAPS_INCH[] = {0.04, 0.0, -0.03, -0.06};
constexpr double TURNS_DEGREES[] = {0.0, -20.0, 20.0};
constexpr int RESOLUTIONS[] = {500, 250};
constexpr double THREE_GAPS_INCH[] = {0.15, 0.0};
// A cut is on its finger when its centre lies this near the finger's: half
// the way to a neighbour, so a cut of two fingers lies on neither.
constexpr double ON_FINGER_INCH = 0.2;

struct PrintSet {
    std::string strName;
    std::vector<std::unique_ptr<SourcePrint>> probes;   // finger 1..10 at index 0..9
    std::vector<std::vector<int>> groups;                // four fingers each, left to right
    std::unique_ptr<CSdkMatcher> pMatcher;               // gallery finger 1..10 at index 0..9
    bool bGallery = false;
};

struct Tally {
    int nSlaps = 0, nAsked = 0, nFound = 0, nOnFinger = 0, nRanked = 0, nFirst = 0;
    int nExtra = 0;   // fingers found beyond those laid
    double dMillis = 0;
    void Add(const Tally& other)
    {
        nSlaps += other.nSlaps, nAsked += other.nAsked, nFound += other.nFound, nOnFinger += other.nOnFinger;
        nRanked += other.nRanked, nFirst += other.nFirst, dMillis += other.dMillis, nExtra += other.nExtra;
    }
};

void SaveImage(const std::filesystem::path& folder, const std::string& strName, const uint8_t* pPixels, int nWidth,
               int nHeight)
{
    if (folder.empty())
        return;
    GreyImage image;
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    image.pixels.assign(pPixels, pPixels + size_t(nWidth) * size_t(nHeight));
    SaveGreyImage(folder / (strName + ".png"), image);
}

PrintSet LoadFvcSet(const std::string& strSet)
{
    PrintSet set;
    set.strName = strSet;
    set.groups = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 2, 7}};
    set.pMatcher = std::make_unique<CSdkMatcher>();
    set.bGallery = set.pMatcher->IsReady();
    for (int n = 1; n <= SET_FINGERS; ++n) {
        std::optional<SourcePrint> probe = LoadFvcPrint(strSet, n, 1);
        std::optional<SourcePrint> gallery = LoadFvcPrint(strSet, n, 2);
        if (!probe || !gallery)
            return {};
        set.probes.push_back(std::make_unique<SourcePrint>(std::move(*probe)));
        set.bGallery = set.bGallery && set.pMatcher->AddToGallery(gallery->pixels.data(), gallery->nWidth,
                                                                  gallery->nHeight);
    }
    return set;
}

PrintSet LoadCardSet()
{
    PrintSet set;
    set.strName = "nist_card_rolled";
    set.groups = {{2, 3, 4, 5}, {7, 8, 9, 10}};
    set.pMatcher = std::make_unique<CSdkMatcher>();
    set.bGallery = set.pMatcher->IsReady();
    for (int n = 1; n <= SET_FINGERS; ++n) {
        std::optional<SourcePrint> probe = LoadCardRolledPrint(n);
        std::optional<CardSlap> rolled = LoadCardImage("fp-" + std::to_string(n));
        if (!probe || !rolled)
            return {};
        set.probes.push_back(std::make_unique<SourcePrint>(std::move(*probe)));
        set.bGallery =
            set.bGallery && set.pMatcher->AddToGallery(rolled->pixels.data(), rolled->nWidth, rolled->nHeight);
    }
    return set;
}

std::string GapName(double dGap)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%+.2f", dGap);
    return sz;
}

Tally RunSlap(const PrintSet& set, const std::vector<int>& group, double dGap, double dTurn, int nDpi,
              const std::filesystem::path& outFolder)
{
    std::vector<const SourcePrint*> prints;
    std::string strGroup;
    for (int n : group) {
        prints.push_back(set.probes[size_t(n - 1)].get());
        strGroup += (strGroup.empty() ? "" : "-") + std::to_string(n);
    }
    const ComposedSlap slap = ComposeSlap(prints, dGap, dTurn, nDpi);
    const int nLaid = int(prints.size());
    char szName[160];
    std::snprintf(szName, sizeof(szName), "%s_%s_gap%s_turn%+.0f_%d", set.strName.c_str(), strGroup.c_str(),
                  GapName(dGap).c_str(), dTurn, nDpi);
    SaveImage(outFolder, szName, slap.pixels.data(), slap.nWidth, slap.nHeight);

    Tally tally;
    tally.nSlaps = 1;
    tally.nAsked = nLaid;
    SlapSplitResultType* pResult = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const int nCode = SlapSplitQuick(nDpi, nDpi, slap.pixels.data(), slap.nHeight, slap.nWidth, FINGERS_ASKED,
                                     SLAP_TYPE_RIGHT_FOUR, &pResult);
    tally.dMillis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-18s %-9s gap %s turn %+3.0f %d dpi:", set.strName.c_str(), strGroup.c_str(), GapName(dGap).c_str(),
                dTurn, nDpi);
    if (nCode != SLAP_OK || pResult == nullptr) {
        std::printf(" code %d\n", nCode);
        return tally;
    }
    tally.nFound = pResult->nFingerCount;
    tally.nExtra = std::max(0, pResult->nFingerCount - nLaid);
    std::vector<bool> claimed(slap.fingers.size(), false);
    std::string strRanks;
    for (int i = 0; i < pResult->nFingerCount; ++i) {
        const SlapFingerRecord& f = pResult->pFingers[i];
        const int nOwn = FingerNear(slap, f.nCenterX, f.nCenterY, ON_FINGER_INCH);
        if (f.pImage != nullptr)
            SaveImage(outFolder, std::string(szName) + "_cut" + std::to_string(i), f.pImage, f.nWidth, f.nHeight);
        if (nOwn < 0 || claimed[size_t(nOwn)]) {
            strRanks += nOwn < 0 ? " off" : " again";
            continue;
        }
        claimed[size_t(nOwn)] = true;
        tally.nOnFinger += 1;
        if (!set.bGallery || f.pImage == nullptr) {
            strRanks += " ok";
            continue;
        }
        int nWidth = 0, nHeight = 0;
        const std::vector<uint8_t> probe = AtSdkResolution(f.pImage, f.nWidth, f.nHeight, nDpi, nWidth, nHeight);
        const std::vector<int> scores = set.pMatcher->Scores(probe.data(), nWidth, nHeight);
        if (scores.empty()) {
            strRanks += " r-";
            continue;
        }
        const int nRank = RankOf(scores, size_t(slap.fingers[size_t(nOwn)].pSource->nFinger - 1));
        tally.nRanked += 1;
        tally.nFirst += nRank == 1;
        strRanks += " r" + std::to_string(nRank);
    }
    std::printf(" %d/%d found of %d laid, %d on a finger;%s  (%.2f ms)\n", tally.nFound, FINGERS_ASKED, nLaid,
                tally.nOnFinger, strRanks.c_str(),
                tally.dMillis);
    DestroySlapSplitResult1(&pResult);
    return tally;
}

void PrintTally(const char* pszWhat, const Tally& tally, bool bMatched)
{
    std::printf("  %-28s %3d slaps: %4d/%4d fingers found, %4d cut on their finger", pszWhat, tally.nSlaps, tally.nFound,
                tally.nAsked, tally.nOnFinger);
    if (tally.nExtra > 0)
        std::printf(", %d more than laid", tally.nExtra);
    if (bMatched)
        std::printf(", %4d/%4d matched their own finger first", tally.nFirst, tally.nRanked);
    std::printf(", %.2f ms a slap\n", tally.nSlaps > 0 ? tally.dMillis / tally.nSlaps : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path outFolder = argc > 1 ? argv[1] : "";
    if (!outFolder.empty())
        std::filesystem::create_directories(outFolder);
    std::vector<PrintSet> sets;
    sets.push_back(LoadFvcSet("fvc2002_DB1_B"));
    sets.push_back(LoadFvcSet("fvc2002_DB2_B"));
    sets.push_back(LoadCardSet());
    std::erase_if(sets, [](const PrintSet& set) { return set.probes.empty(); });
    if (sets.empty()) {
        std::fprintf(stderr, "no prints in the data folder (%s)\n", TVR_DATA_DIR);
        return 1;
    }
    bool bMatched = true;
    for (const PrintSet& set : sets) {
        std::printf("%s: %zu prints, %s\n", set.strName.c_str(), set.probes.size(),
                    set.bGallery ? "matched against their gallery" : "not matched (libIdentify.so absent)");
        bMatched = bMatched && set.bGallery;
    }
    std::printf("\n");

    Tally total;
    std::map<std::string, Tally> byGap, byDpi, byTurn, bySet;
    for (const PrintSet& set : sets)
        for (const std::vector<int>& group : set.groups)
            for (const int nDpi : RESOLUTIONS)
                for (const double dTurn : TURNS_DEGREES)
                    for (const double dGap : GAPS_INCH) {
                        const Tally tally = RunSlap(set, group, dGap, dTurn, nDpi, outFolder);
                        total.Add(tally);
                        byGap["gap " + GapName(dGap) + " inch"].Add(tally);
                        byDpi[std::to_string(nDpi) + " dpi"].Add(tally);
                        char szTurn[32];
                        std::snprintf(szTurn, sizeof(szTurn), "turn %+.0f deg", dTurn);
                        byTurn[szTurn].Add(tally);
                        bySet[set.strName].Add(tally);
                    }
    // Three fingers laid where four are asked (one finger missing from the
    // hand): none may be cut in two to make up the count.
    Tally three;
    for (const PrintSet& set : sets)
        for (const std::vector<int>& group : set.groups)
            for (const int nDpi : RESOLUTIONS)
                for (const double dTurn : TURNS_DEGREES)
                    for (const double dGap : THREE_GAPS_INCH)
                        three.Add(RunSlap(set, std::vector<int>(group.begin(), group.begin() + 3), dGap, dTurn, nDpi,
                                          outFolder));
    DestroySlapSplitParameter();

    std::printf("\nSlapSplitQuick, four fingers of a right hand asked:\n");
    for (const auto* pGroup : {&bySet, &byDpi, &byTurn, &byGap})
        for (const auto& [strWhat, tally] : *pGroup)
            PrintTally(strWhat.c_str(), tally, bMatched);
    PrintTally("all", total, bMatched);
    std::printf("\nSlapSplitQuick, three fingers laid, four asked:\n");
    PrintTally("all", three, bMatched);
    return 0;
}
