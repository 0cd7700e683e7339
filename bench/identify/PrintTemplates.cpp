/*
 * Builds the fingerprint templates for the identify benchmarks from image files under the data
 * folder: FVC2002 images and 500 x 500 cuts of rolled ten-print images go through the given
 * extractor once and are cached by Templates, and TemplatesByCount, SearchGallery and SearchProbes
 * derive their sets from that cache. Records are fixed-size byte arrays read field by field: 8
 * header bytes, then 8 bytes per minutia with little-endian row, column and direction, and the
 * count at bytes 1020 and 1021. MoveRecord and CutRecord work on copies, so the cached source
 * never changes.
 */
#include "PrintTemplates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace bench {

namespace {

const std::filesystem::path DATA = std::filesystem::path(TVR_DATA_DIR) / "fingerprints";

// A rolled print of the ten-print card as the reference decoder wrote it
// (about 800 x 750 at 500 ppi), and 500 x 500 cuts of it.
struct RolledPrint {
    std::vector<unsigned char> pixels;
    int nWidth = 0;
    int nHeight = 0;
};

// Width and height come from the PIX_WIDTH and PIX_HEIGHT tokens of the .ncm file; without them
// both stay 0, and the print is refused unless both are at least 500 and the raw file holds
// exactly width × height bytes.
std::optional<RolledPrint> LoadRolledPrint(int nPrint)
{
    const auto folder = DATA / "nist_a025_tenprint_wsq";
    const std::string name = "fp-" + std::to_string(nPrint) + ".nbis-dwsq";
    RolledPrint print;
    std::ifstream header(folder / (name + ".ncm"));
    for (std::string key; header >> key;) {
        if (key == "PIX_WIDTH") header >> print.nWidth;
        else if (key == "PIX_HEIGHT") header >> print.nHeight;
    }
    std::ifstream in(folder / (name + ".raw"), std::ios::binary);
    print.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (print.nWidth < 500 || print.nHeight < 500 || print.pixels.size() != size_t(print.nWidth) * size_t(print.nHeight))
        return std::nullopt;
    return print;
}

// Callers must keep nTop + 500 within the height and nLeft + 500 within the width, as the copy
// indexes the print directly.
GreyImage Cut500(const RolledPrint& print, int nTop, int nLeft)
{
    GreyImage image;
    image.nWidth = 500;
    image.nHeight = 500;
    image.pixels.resize(500 * 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            image.pixels[size_t(y * 500 + x)] = print.pixels[size_t(y + nTop) * size_t(print.nWidth) + size_t(x + nLeft)];
    return image;
}

}  // namespace

// The middle 500 x 500 pixels of the first rolled print.
std::optional<GreyImage> RolledPrint500()
{
    const auto print = LoadRolledPrint(1);
    if (!print) return std::nullopt;
    return Cut500(*print, 126, 152);
}

std::optional<GreyImage> Fvc(const char* pszSet, int nFinger, int nImpression)
{
    return LoadGreyImage(DATA / pszSet / (std::to_string(nFinger) + "_" + std::to_string(nImpression) + ".tif"));
}

std::optional<Record> Extract(const std::optional<GreyImage>& image, ExtractFn extract)
{
    if (!image) return std::nullopt;
    Record record{};
    MntImageInfo info{};
    // Only a return value of 1 counts as success; the info structure is passed but not kept.
    if (extract(image->pixels.data(), image->nWidth, image->nHeight, record.data(), int(record.size()), &info) != 1)
        return std::nullopt;
    return record;
}

int Count(const Record& r) { return r[1020] | (r[1021] << 8); }

Record MoveRecord(Record r, int nTurn, int dRow, int dCol, int nRow0, int nCol0)
{
    // One step is 1/504 of a full turn: nTurn = 6 gives about 0.0748 rad, or 4.3 degrees.
    const double a = 2.0 * std::numbers::pi * nTurn / 504.0;
    for (int k = 0; k < Count(r); ++k) {
        const size_t at = 8 + 8 * size_t(k);
        const double row = int16_t(r[at] | (r[at + 1] << 8)) - nRow0;
        const double col = int16_t(r[at + 2] | (r[at + 3] << 8)) - nCol0;
        // Each minutia's row and column, taken relative to (nRow0, nCol0), are rotated by a,
        // rounded to whole pixels, moved back and then shifted by (dRow, dCol).
        const int nRow = int(std::lround(col * std::sin(a) + row * std::cos(a))) + nRow0 + dRow;
        const int nCol = int(std::lround(col * std::cos(a) - row * std::sin(a))) + nCol0 + dCol;
        // Directions share the 504-step scale and wrap: direction 2 turned by -6 becomes 500.
        const int nDir = ((r[at + 4] | (r[at + 5] << 8)) + nTurn + 504) % 504;
        for (const auto& [off, v] : { std::pair{ 0, nRow }, std::pair{ 2, nCol }, std::pair{ 4, nDir } }) {
            r[at + size_t(off)] = uint8_t(v);
            r[at + size_t(off) + 1] = uint8_t(v >> 8);
        }
    }
    return r;
}

namespace {

// The record cut to its n minutiae nearest the centroid, in record order.
Record CutRecord(const Record& r, int n)
{
    const int nCount = Count(r);
    auto field = [&](int k, int off) { return int(int16_t(r[8 + 8 * size_t(k) + size_t(off)] | (r[9 + 8 * size_t(k) + size_t(off)] << 8))); };
    double row0 = 0;
    double col0 = 0;
    for (int k = 0; k < nCount; ++k) {
        row0 += field(k, 0);
        col0 += field(k, 2);
    }
    row0 /= std::max(nCount, 1);
    col0 /= std::max(nCount, 1);
    std::vector<int> order(static_cast<size_t>(nCount));
    for (int k = 0; k < nCount; ++k) order[size_t(k)] = k;
    auto distance = [&](int k) { return std::hypot(field(k, 0) - row0, field(k, 2) - col0); };
    // The stable sort keeps record order among minutiae at equal distance, so which of them
    // survive the cut is deterministic.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
    order.resize(size_t(std::min(n, nCount)));
    // Sorting the kept indices restores record order in the output.
    std::sort(order.begin(), order.end());
    // The output starts zeroed: only the 8 header bytes, the kept minutiae and the count are
    // copied in.
    Record out{};
    std::copy_n(r.begin(), 8, out.begin());
    for (size_t k = 0; k < order.size(); ++k)
        std::copy_n(r.begin() + 8 + 8 * order[k], 8, out.begin() + 8 + 8 * std::ptrdiff_t(k));
    // Only the low count byte is written, which holds the count while n stays below 256.
    out[1020] = uint8_t(order.size());
    out[1021] = 0;
    return out;
}

}  // namespace

const TemplateSource& Templates(ExtractFn extract)
{
    // The static is built on the first call only, with that call's extractor; later calls return
    // the same set whatever extractor they pass.
    static const TemplateSource s_source = [extract] {
        TemplateSource source;
        for (const std::string set : { "fvc2002_DB1_B", "fvc2002_DB2_B" })
            for (int f = 101; f <= 110; ++f)
                for (int i = 1; i <= 8; ++i)
                    if (auto r = Extract(Fvc(set.c_str(), f, i), extract)) source.fvc.push_back(*r);
        for (int f = 1; f <= 10; ++f) {
            const auto print = LoadRolledPrint(f);
            if (!print) continue;
            const int nBottom = print->nHeight - 500;
            const int nRight = print->nWidth - 500;
            // Three cuts per print, top-left, bottom-right and centre, so ten prints give up to 30
            // rolled templates.
            for (const auto& [nTop, nLeft] : { std::pair{ 0, 0 }, std::pair{ nBottom, nRight }, std::pair{ nBottom / 2, nRight / 2 } })
                if (auto r = Extract(Cut500(*print, nTop, nLeft), extract)) source.rolled.push_back(*r);
        }
        return source;
    }();
    return s_source;
}

std::vector<Record> TemplatesByCount(const TemplateSource& source, int n)
{
    std::vector<Record> cut;
    for (const auto* pSet : { &source.fvc, &source.rolled })
        for (const Record& r : *pSet)
            if (Count(r) >= n) cut.push_back(CutRecord(r, n));
    return cut;
}

std::vector<Record> SearchGallery(const TemplateSource& source)
{
    std::vector<Record> gallery;
    if (source.fvc.empty()) return gallery;
    // Cycles through the FVC templates: with 160 of them, i = 170 takes template 10, turned by -5
    // steps and shifted by -1 row and +2 columns; the empty check keeps the modulo from dividing
    // by zero.
    for (size_t i = 0; gallery.size() < 2560; ++i)
        gallery.push_back(MoveRecord(source.fvc[i % source.fvc.size()], int(i / source.fvc.size() % 13) - 6,
                                     int(i % 7) - 3, int(i / 7 % 5) - 2));
    return gallery;
}

std::vector<Record> SearchProbes(const TemplateSource& source, int n)
{
    std::vector<Record> probes;
    for (const Record& r : source.rolled)
        if (Count(r) >= n) probes.push_back(CutRecord(r, n));
    return probes;
}

}  // namespace bench
