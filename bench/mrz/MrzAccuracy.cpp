// mrz-accuracy: how well both readers read the accuracy runs' own test
// material, per degradation level: lines read exactly, character error rate,
// and the rate of wrong text returned as a success.
//
//   mrz-accuracy [model folder] [swipes per level] [pages per level]
//   mrz-accuracy save <folder> <clean|moderate|hard> <case>
//       writes that case's swipe frames and page as PGM files, in the
//       readers' memory layout (bottom-up), e.g. for the simulated camera
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestFrames.h"
#include "match/CoreEngine.h"
#include "scan/EigenModel.h"
#include "scan/ScanEngine.h"

namespace {

// One reader's figures at one level. Main starts a fresh one per reader per level.
struct Tally {
    int nCases = 0;
    int nSuccess = 0;          // the reader reported success
    int nExact = 0;            // both lines exactly right
    int nWrongSuccess = 0;     // success with a wrong character
    // Counted by position, not by edit distance, so a single inserted character counts every later
    // character as wrong.
    long nCharErrors = 0;
    long nChars = 0;

    // Takes line2 before line1. A failed read passed in as empty strings counts all 88 truth
    // characters as errors, and bSuccess false keeps it out of success and wrong-success.
    void Add(const std::string& read2, const std::string& read1, const MrzText& truth, bool bSuccess)
    {
        ++nCases;
        const bool bExact = read2 == truth.line2 && read1 == truth.line1;
        nSuccess += bSuccess ? 1 : 0;
        nExact += bExact ? 1 : 0;
        nWrongSuccess += bSuccess && !bExact ? 1 : 0;
        auto errors = [](const std::string& read, const std::string& want) {
            long n = 0;
            // Any position past the end of read is an error, e.g. a 40-character read of a
            // 44-character line gives at least 4. Characters of read beyond want are ignored.
            for (size_t i = 0; i < want.size(); ++i) n += i < read.size() && read[i] == want[i] ? 0 : 1;
            return n;
        };
        nCharErrors += errors(read2, truth.line2) + errors(read1, truth.line1);
        nChars += long(truth.line2.size() + truth.line1.size());
    }
    void Print(const char* pszReader, const char* pszLevel) const
    {
        // std::max(1, …) turns a run of zero cases into 0 % instead of a division by zero.
        std::printf("%-8s %-9s cases %4d  exact %6.2f %%  success %6.2f %%  wrong-success %5.2f %%  CER %6.3f %%\n",
                    pszReader, pszLevel, nCases, 100.0 * nExact / std::max(1, nCases), 100.0 * nSuccess / std::max(1, nCases),
                    100.0 * nWrongSuccess / std::max(1, nCases), 100.0 * double(nCharErrors) / double(std::max(1L, nChars)));
    }
};

int SaveCase(const std::filesystem::path& folder, const std::string& level, int nCase)
{
    // Any level word other than "hard" or "moderate" gives the clean level.
    const Degradation degradation = level == "hard" ? Degradation::Hard
                                    : level == "moderate" ? Degradation::Moderate
                                                          : Degradation::Clean;
    std::filesystem::create_directories(folder);
    auto save = [](const std::filesystem::path& path, const GreyPicture& picture) {
        std::ofstream file(path, std::ios::binary);
        // A binary PGM header: P5, then width, height and maximum grey 255, followed by the pixel
        // bytes in their stored row order.
        file << "P5\n" << picture.nWidth << " " << picture.nHeight << "\n255\n";
        file.write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
    };
    const SwipeCase swipeCase = MakeSwipeCase(degradation, nCase);
    for (size_t i = 0; i < swipeCase.frames.size(); ++i) {
        char szName[32];
        // Gives frame000.pgm, frame001.pgm and so on; the width of three keeps the names in frame
        // order.
        std::snprintf(szName, sizeof(szName), "frame%03zu.pgm", i);
        save(folder / szName, swipeCase.frames[i]);
    }
    const PageCase pageCase = MakePageCase(degradation, nCase);
    save(folder / "page.pgm", pageCase.page);
    // Four lines: the swipe's line1 and line2, then the page's. The page comes from its own
    // stream, so its text generally differs from the swipe's.
    std::ofstream(folder / "truth.txt") << swipeCase.text.line1 << "\n" << swipeCase.text.line2 << "\n"
                                        << pageCase.text.line1 << "\n" << pageCase.text.line2 << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // "save" needs four words after the program name; atoi gives 0 for a case that is not a
    // number.
    if (argc > 4 && std::string(argv[1]) == "save") return SaveCase(argv[2], argv[3], std::atoi(argv[4]));
    const std::filesystem::path folder = argc > 1 ? argv[1] : TVR_SOURCE_DIR "/models/mrz";
    // A count that is not a number gives 0 cases, which prints 0 % rows.
    const int nSwipes = argc > 2 ? std::atoi(argv[2]) : 200;
    const int nPages = argc > 3 ? std::atoi(argv[3]) : 100;
    // Any value of MRZ_VERBOSE, even an empty one, turns on the listing.
    const bool bVerbose = std::getenv("MRZ_VERBOSE") != nullptr;
    if (!MrzFontAvailable()) {
        std::fprintf(stderr, "the OCR-B font is missing (Debian package fonts-ocr-b)\n");
        return 1;
    }
    // The swipe reader needs the eigen model and the page reader needs the templates; without
    // either file no reader is measured.
    std::unique_ptr<MrzModel> model = LoadEigenModel(folder / EIGEN_FILE_NAME);
    const std::optional<TemplateSet> templates = LoadTemplates(folder / TEMPLATE_FILE_NAME);
    if (!model || !templates) {
        std::fprintf(stderr, "cannot load the model files of %s\n", folder.c_str());
        return 1;
    }
    for (Degradation level : {Degradation::Clean, Degradation::Moderate, Degradation::Hard}) {
        Tally scan;
        for (int n = 0; n < nSwipes; ++n) {
            const SwipeCase swipeCase = MakeSwipeCase(level, n);
            std::vector<const BYTE*> frames;
            // These pointers point into swipeCase.frames, which stays alive until the read
            // returns.
            for (const GreyPicture& frame : swipeCase.frames) frames.push_back(frame.pixels.data());
            const MrzReadResult result = ReadMrzFrames(*model, frames, 520, 280);
            scan.Add(result.line2, result.line1, swipeCase.text, result.bComplete);
            // Lists every swipe whose lines differ, failures included: truth then read for line2,
            // then for line1.
            if (bVerbose && (result.line2 != swipeCase.text.line2 || result.line1 != swipeCase.text.line1))
                std::printf("  swipe %d %s\n    %s\n    %s\n    %s\n    %s\n", n, result.bComplete ? "SUCCESS" : "fail",
                            swipeCase.text.line2.c_str(), result.line2.c_str(), swipeCase.text.line1.c_str(),
                            result.line1.c_str());
        }
        scan.Print("MrzScan", DegradationName(level));
        Tally core;
        for (int n = 0; n < nPages; ++n) {
            const PageCase pageCase = MakePageCase(level, n);
            // 88 characters (line1 in the first 44, line2 in the next 44) plus a terminating zero.
            char szResult[89] = {};
            const int nResult = ReadMrzImage(*templates, pageCase.page.pixels, pageCase.page.nWidth, pageCase.page.nHeight, szResult);
            // A nonzero result yields empty lines, so Add counts every character wrong.
            const std::string read1 = nResult == 0 ? std::string(szResult, 44) : std::string();
            const std::string read2 = nResult == 0 ? std::string(szResult + 44, 44) : std::string();
            core.Add(read2, read1, pageCase.text, nResult == 0);
            // Unlike swipes, only pages read as a success yet wrong are listed.
            if (bVerbose && nResult == 0 && (read2 != pageCase.text.line2 || read1 != pageCase.text.line1))
                std::printf("  page %d\n    %s\n    %s\n    %s\n    %s\n", n, pageCase.text.line2.c_str(), read2.c_str(),
                            pageCase.text.line1.c_str(), read1.c_str());
        }
        core.Print("MrzCore", DegradationName(level));
    }
    return 0;
}
