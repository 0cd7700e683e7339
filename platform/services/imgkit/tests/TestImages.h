// Test pictures and the outside tools that check our files: ImageMagick's
// convert and identify, OpenJPEG's opj_compress and opj_decompress. Each is
// an independent reader or writer, so a test compares against it rather than
// against figures our own code produced.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RgbImage.h"

namespace imgtest {

// A picture with smooth gradients, flat blocks and one sharp edge: enough
// structure to show a swapped channel, a flipped row order or a shifted
// column, and smooth enough that lossy codecs stay close to it.
inline RgbImage MakePicture(int nWidth, int nHeight)
{
    RgbImage image;
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    image.pixels.resize(image.Stride() * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            BYTE* p = image.Row(y) + size_t(x) * 3;
            const int r = 30 + 190 * x / std::max(1, nWidth - 1);   // red grows to the right
            const int g = 40 + 170 * y / std::max(1, nHeight - 1);  // green grows downwards
            int b = 60;
            if (x < nWidth / 3 && y < nHeight / 3) b = 230;         // a blue block top left
            p[0] = BYTE(b);
            p[1] = BYTE(g);
            p[2] = BYTE(r);
        }
    }
    return image;
}

inline std::vector<BYTE> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Binary PPM (colour) or PGM (grey: the green channel).
inline void WritePnm(const std::filesystem::path& path, const RgbImage& image, bool bGrey = false)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << (bGrey ? "P5\n" : "P6\n") << image.nWidth << ' ' << image.nHeight << "\n255\n";
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x) {
            const BYTE* p = image.Row(y) + size_t(x) * 3;
            if (bGrey) out.put(char(p[1]));
            else out << char(p[2]) << char(p[1]) << char(p[0]);
        }
}

// Binary PPM or PGM with maxval 255, as ImageMagick and opj_decompress write
// them; an image of width 0 when unreadable.
inline RgbImage ReadPnm(const std::filesystem::path& path)
{
    RgbImage image;
    std::ifstream in(path, std::ios::binary);
    // Header fields, past any comment lines (OpenJPEG writes one).
    const auto Field = [&in]() {
        std::string field;
        while (in >> field && field[0] == '#') std::getline(in, field);
        return field;
    };
    const std::string magic = Field();
    image.nWidth = std::atoi(Field().c_str());
    image.nHeight = std::atoi(Field().c_str());
    const int nMax = std::atoi(Field().c_str());
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || nMax != 255 || image.nWidth <= 0 || image.nHeight <= 0) return {};
    const bool bGrey = magic == "P5";
    image.pixels.resize(image.Stride() * size_t(image.nHeight));
    for (size_t i = 0; i < size_t(image.nWidth) * size_t(image.nHeight); ++i) {
        BYTE rgb[3];
        in.read(reinterpret_cast<char*>(rgb), bGrey ? 1 : 3);
        if (bGrey) rgb[1] = rgb[2] = rgb[0];
        image.pixels[3 * i] = rgb[2];
        image.pixels[3 * i + 1] = rgb[1];
        image.pixels[3 * i + 2] = rgb[0];
    }
    if (!in) return {};
    return image;
}

inline bool HasTool(const char* pszName)
{
    return std::system(("command -v " + std::string(pszName) + " >/dev/null 2>&1").c_str()) == 0;
}

inline int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Output of a command (stdout only).
inline std::string Capture(const std::string& command)
{
    std::string text;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) text += buffer;
        pclose(p);
    }
    return text;
}

struct Difference {
    double dMean = 1e9;
    int nMax = 1 << 30;
};

inline Difference Compare(const RgbImage& a, const RgbImage& b)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return {};
    Difference d{0.0, 0};
    uint64_t nSum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int n = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        nSum += uint64_t(n);
        d.nMax = std::max(d.nMax, n);
    }
    d.dMean = double(nSum) / double(a.pixels.size());
    return d;
}

}
