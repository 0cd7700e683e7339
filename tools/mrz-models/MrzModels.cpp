// mrz-models: makes "EIGEN.DAT" (MrzScan) and "batch_templet.dat" (MrzCore)
// from OCR-B rendered into camera-like pictures and cut by the readers' own
// segmentation, so that training sees what reading sees.
//
//   mrz-models build <folder> [swipes] [pages]   write both model files
//   mrz-models dump <folder>                     save sample pictures (PNG)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GreyImage.h"
#include "MrzRender.h"
#include "Training.h"

namespace {

// Seeds of the training renders; the accuracy runs use seeds of their own.
constexpr uint32_t SCAN_SEED = 0x5EED0001u;
// Fixed seeds make each build reproducible: the same swipe and page counts give byte-identical
// model files from one run to the next.
constexpr uint32_t CORE_SEED = 0x5EED0002u;
constexpr uint32_t TEMPLATE_SEED = 0x5EED0003u;

// Returns false when the file cannot be opened or the write fails, since the stream's state
// reflects both; a partly written file may remain on disk.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

GreyImage AsImage(const GreyPicture& picture)
{
    GreyImage image;
    image.nWidth = picture.nWidth;
    image.nHeight = picture.nHeight;
    image.pixels = picture.pixels;
    return image;
}

int Build(const std::filesystem::path& folder, int nSwipes, int nPages)
{
    // The kernels are made first because the scan features are computed with them, and the same
    // two tables are also written into EIGEN.DAT.
    KernelTable kernelA{}, kernelB{};
    MakeKernels(kernelA, kernelB);
    MrzModel kernels;
    kernels.kernelA = kernelA;
    kernels.kernelB = kernelB;

    ScanSamples scan;
    CollectScanSamples(kernels, nSwipes, SCAN_SEED, scan);
    std::printf("MrzScan: %d swipes, %zu glyphs cut, %zu labelled\n", nSwipes, scan.nCut, scan.nLabelled);
    // Per-class sample counts show which characters the cutter rarely labelled; a class with no
    // samples gets a zero mean.
    for (int k = 0; k < MRZ_CLASSES; ++k) std::printf(" %c:%zu", MrzClassChar(k), scan.features[size_t(k)].size());
    std::printf("\n");
    const std::vector<uint8_t> eigen = TrainEigenModel(scan, kernelA, kernelB);

    CoreSamples core;
    CollectCoreSamples(nPages, CORE_SEED, core);
    std::printf("MrzCore: %d pages, %d segmented\n", core.nPages, core.nSegmented);
    for (int k = 0; k < MRZ_CLASSES; ++k) std::printf(" %c:%zu", MrzClassChar(k), core.glyphs[size_t(k)].size());
    std::printf("\n");
    const std::vector<uint8_t> templates = TrainTemplates(core, TEMPLATE_SEED);

    // Both models are trained before anything is written, so a failure in training leaves any
    // earlier model files untouched.
    std::filesystem::create_directories(folder);
    if (!WriteFile(folder / "EIGEN.DAT", eigen) || !WriteFile(folder / "batch_templet.dat", templates)) {
        std::fprintf(stderr, "cannot write the model files in %s\n", folder.c_str());
        return 1;
    }
    std::printf("wrote %zu and %zu bytes\n", eigen.size(), templates.size());
    return 0;
}

int Dump(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    // Fixed seeds (1 for the text and styles, 7 for the swipe, 9 for the page) give the same
    // sample pictures on every run.
    std::mt19937 rng(1);
    const MrzText text = RandomTd3Text(rng);
    std::printf("%s\n%s\n", text.line1.c_str(), text.line2.c_str());
    const std::vector<GreyPicture> frames = RenderSwipe(text, TrainingPrintStyle(rng, false), TrainingSwipeStyle(rng), 7);
    for (size_t i = 0; i < frames.size(); ++i)
        SaveGreyImage(folder / ("frame" + std::to_string(i) + ".png"), AsImage(frames[i]));
    SaveGreyImage(folder / "page.png", AsImage(RenderMrzPage(text, TrainingPrintStyle(rng, true), 40, 40, 9)));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Both renderers return empty pictures without the font, so checking first avoids training on
    // nothing.
    if (!MrzFontAvailable()) {
        std::fprintf(stderr, "the OCR-B font is missing (Debian package fonts-ocr-b)\n");
        return 1;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "build" && argc > 2)
        return Build(argv[2], argc > 3 ? std::atoi(argv[3]) : 300, argc > 4 ? std::atoi(argv[4]) : 400);
    if (command == "dump" && argc > 2) return Dump(argv[2]);
    std::fprintf(stderr, "usage: mrz-models build <folder> [swipes] [pages] | dump <folder>\n");
    return 2;
}
