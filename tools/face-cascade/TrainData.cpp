// Annotated faces, the held-out split, negatives and window sampling.
#include "TrainData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "FaceImage.h"

// Each line must give six whitespace-separated fields: path, image-left eye x and y, image-right
// eye x and y, then identity. Lines that fail to parse are dropped silently, and so are blank
// lines and '#' lines. A missing file yields an empty vector, because the first getline already
// fails. A line with -1 eyes still parses and is kept; HasEyes tells such faces apart.
std::vector<AnnotatedFace> LoadAnnotations(const std::filesystem::path& facesDir, const std::string& strFile)
{
    std::vector<AnnotatedFace> faces;
    std::ifstream in(facesDir / strFile);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.empty() || strLine[0] == '#')
            continue;
        std::istringstream fields(strLine);
        AnnotatedFace face;
        if (fields >> face.strPath >> face.fLeftX >> face.fLeftY >> face.fRightX >> face.fRightY >> face.strIdentity)
            faces.push_back(face);
    }
    return faces;
}

namespace {

// FNV-1a: a fixed split that does not depend on the order of the files.
uint32_t SplitHash(const std::string& str)
{
    // These are the offset basis and (below) the prime of 32-bit FNV-1a; the multiply wraps modulo
    // 2^32 as unsigned arithmetic.
    uint32_t nHash = 2166136261u;
    for (unsigned char c : str) {
        nHash ^= c;
        nHash *= 16777619u;
    }
    return nHash;
}

} // namespace

bool IsHeldOutIdentity(const std::string& strIdentity)
{
    // The hash puts each identity into a bucket 0..99, and buckets 0..14 are held out, so about
    // 15% of identities. Every face of one identity falls on the same side.
    return SplitHash(strIdentity) % 100u < 15u;
}

// Duplicates collapse in the sorted set, then positions 3, 7, 11, ... are taken. For example,
// {a,b,c,d,e,f,g,h} gives {d,h}, and fewer than four identities give an empty set.
std::set<std::string> EveryFourthIdentity(const std::vector<AnnotatedFace>& faces)
{
    std::set<std::string> all;
    for (const AnnotatedFace& f : faces)
        all.insert(f.strIdentity);
    std::set<std::string> held;
    int i = 0;
    for (const std::string& s : all)
        if (i++ % 4 == 3)
            held.insert(s);
    return held;
}

bool IsValidationBackground(const std::string& strPath)
{
    // Only the file name is hashed, so the same photograph under another folder lands on the same
    // side; buckets 0..24 (about a quarter) are validation.
    return SplitHash(std::filesystem::path(strPath).filename().string()) % 100u < 25u;
}

FaceBox FaceBoxFromEyes(double dLeftX, double dLeftY, double dRightX, double dRightY, double dRatio, double dEyeLine)
{
    // hypot gives the true eye spacing even for a tilted pair; identical eye points give a
    // zero-size box.
    const double dDistance = std::hypot(dRightX - dLeftX, dRightY - dLeftY);
    FaceBox box;
    box.dSize = dRatio * dDistance;
    box.dLeft = (dLeftX + dRightX) * 0.5 - box.dSize * 0.5;
    // Worked case: eyes (40,50) and (60,50) with the defaults 2.1 and 0.19 give distance 20, size
    // 42, left 50-21=29, top 50-7.98=42.02.
    box.dTop = (dLeftY + dRightY) * 0.5 - box.dSize * dEyeLine;
    return box;
}

// pOut must hold 400 bytes (20 x 20, row-major). Each source row and column index is clamped into
// the image, so positions outside repeat the edge pixels. On the last row or column the 2 x 2
// block repeats that pixel.
void SampleFaceWindow(const GreyImage& prepared, double dLeft, double dTop, double dSize, uint8_t* pOut)
{
    // Example: a box of side 40 gives step 2, so output (i,j) averages the 2 x 2 block at
    // (left+2i, top+2j), as if the image were halved.
    const double dStep = dSize / 20.0;
    const int nW = prepared.nWidth, nH = prepared.nHeight;
    for (int j = 0; j < 20; ++j) {
        const int nRow = std::clamp(int(std::floor(dTop + j * dStep)), 0, nH - 1);
        const int nRow2 = std::min(nRow + 1, nH - 1);
        for (int i = 0; i < 20; ++i) {
            const int nCol = std::clamp(int(std::floor(dLeft + i * dStep)), 0, nW - 1);
            const int nCol2 = std::min(nCol + 1, nW - 1);
            // A step within about 1% of one pixel (0.99 < step < about 1.0101) maps one source
            // pixel to each output pixel, with no averaging.
            if (dStep < 1.0 / 0.99 && dStep > 0.99) {
                pOut[j * 20 + i] = prepared.At(nCol, nRow);
                continue;
            }
            const int nSum = prepared.At(nCol, nRow) + prepared.At(nCol2, nRow) + prepared.At(nCol, nRow2) +
                             prepared.At(nCol2, nRow2);
            // Adding 2 rounds to nearest: a block sum of 5 gives 1, and a sum of 6 gives 2.
            pOut[j * 20 + i] = uint8_t((nSum + 2) / 4);
        }
    }
}

GreyImage PreparedCopy(const GreyImage& image)
{
    // The caller's image stays unchanged; PrepareImage works in place on the copy's buffer.
    GreyImage copy = image;
    PrepareImage(copy.pixels.data(), copy.nWidth, copy.nHeight);
    return copy;
}

namespace {

uint8_t Bilinear(const GreyImage& image, double dX, double dY)
{
    dX = std::clamp(dX, 0.0, double(image.nWidth - 1));
    dY = std::clamp(dY, 0.0, double(image.nHeight - 1));
    // The base corner is capped at width-2 so that its right neighbour exists. At dX = width-1,
    // say 9.0 in a 10-wide image, nX becomes 8 with fx = 1, so column 9 supplies the whole value.
    // A one-pixel-wide image caps at 0.
    const int nX = std::min(int(dX), image.nWidth - 2 < 0 ? 0 : image.nWidth - 2);
    const int nY = std::min(int(dY), image.nHeight - 2 < 0 ? 0 : image.nHeight - 2);
    const int nX2 = std::min(nX + 1, image.nWidth - 1), nY2 = std::min(nY + 1, image.nHeight - 1);
    const double fx = dX - nX, fy = dY - nY;
    const double v = image.At(nX, nY) * (1 - fx) * (1 - fy) + image.At(nX2, nY) * fx * (1 - fy) +
                     image.At(nX, nY2) * (1 - fx) * fy + image.At(nX2, nY2) * fx * fy;
    // Adding 0.5 rounds to nearest, and the clamp keeps the byte in 0..255.
    return uint8_t(std::clamp(int(v + 0.5), 0, 255));
}

} // namespace

// This is inverse mapping: each output pixel reads the source point found by turning its offset
// from the centre by minus the angle. Source points outside the image clamp to the edge in
// Bilinear, so uncovered corners fill with repeated edge pixels. The output keeps the input's
// size.
GreyImage RotateAbout(const GreyImage& image, double dCentreX, double dCentreY, double dDegrees)
{
    GreyImage out = image;
    const double dRad = dDegrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(dRad), s = std::sin(dRad);
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x) {
            const double dx = x - dCentreX, dy = y - dCentreY;
            // Output point (x, y) comes from the source point turned back.
            const double sx = dCentreX + dx * c + dy * s;
            const double sy = dCentreY - dx * s + dy * c;
            out.pixels[size_t(y) * size_t(image.nWidth) + size_t(x)] = Bilinear(image, sx, sy);
        }
    return out;
}

GreyImage MirrorImage(const GreyImage& image)
{
    // Column x takes source column width-1-x; the size is unchanged.
    GreyImage out = image;
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x)
            out.pixels[size_t(y) * size_t(image.nWidth) + size_t(x)] = image.At(image.nWidth - 1 - x, y);
    return out;
}

// Each output side is rounded and is at least 1. dFactor must be positive, because its reciprocal
// sets the sampling positions.
GreyImage ScaleImage(const GreyImage& image, double dFactor)
{
    GreyImage out;
    out.nWidth = std::max(1, int(image.nWidth * dFactor + 0.5));
    out.nHeight = std::max(1, int(image.nHeight * dFactor + 0.5));
    out.pixels.resize(size_t(out.nWidth) * size_t(out.nHeight));
    const double dInv = 1.0 / dFactor;
    for (int y = 0; y < out.nHeight; ++y)
        for (int x = 0; x < out.nWidth; ++x) {
            uint8_t v;
            if (dFactor >= 1.0) {
                // The sampling is centre-aligned: with factor 2, output x=0 samples -0.25 (clamped
                // to 0) and x=1 samples 0.25.
                v = Bilinear(image, (x + 0.5) * dInv - 0.5, (y + 0.5) * dInv - 0.5);
            } else {
                // When shrinking, each output pixel averages the source block [x/f, (x+1)/f),
                // which is at least one pixel wide. For example, factor 0.5 makes output column 3
                // average source columns 6 and 7.
                const int x0 = int(x * dInv), x1 = std::max(x0 + 1, std::min(image.nWidth, int((x + 1) * dInv)));
                const int y0 = int(y * dInv), y1 = std::max(y0 + 1, std::min(image.nHeight, int((y + 1) * dInv)));
                int nSum = 0, nCount = 0;
                for (int yy = y0; yy < y1 && yy < image.nHeight; ++yy)
                    for (int xx = x0; xx < x1 && xx < image.nWidth; ++xx) {
                        nSum += image.At(xx, yy);
                        ++nCount;
                    }
                // An empty block, whose start lies past the image edge, yields 0.
                v = uint8_t(nCount ? (nSum + nCount / 2) / nCount : 0);
            }
            out.pixels[size_t(y) * size_t(out.nWidth) + size_t(x)] = v;
        }
    return out;
}

std::vector<GreyImage> LoadNegativeImages(const std::filesystem::path& facesDir, int nMaxSide, int nThreads,
                                          BackgroundUse use)
{
    std::vector<std::string> paths;
    // Each line holds package, width, height and byte count, then the rest of the line is the
    // path. The path may contain spaces; its leading spaces are stripped below.
    std::ifstream in(facesDir / "negatives_debian.txt");
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.empty() || strLine[0] == '#')
            continue;
        std::istringstream fields(strLine);
        std::string strPackage, strW, strH, strBytes;
        fields >> strPackage >> strW >> strH >> strBytes;
        std::string strPath;
        std::getline(fields, strPath);
        strPath.erase(0, strPath.find_first_not_of(' '));
        // WebP has no reader here; the other packages give enough.
        if (strPath.size() > 5 && strPath.substr(strPath.size() - 5) == ".webp")
            continue;
        // The equality picks the side: Training keeps paths whose hash is not validation (false ==
        // false), and Validation keeps those whose hash is (true == true).
        if (IsValidationBackground(strPath) == (use == BackgroundUse::Validation))
            paths.push_back(strPath);
    }
    std::vector<GreyImage> images(paths.size());
    std::vector<std::thread> workers;
    // Thread t loads indices t, t+n, t+2n, ... and writes only those slots, so no lock is needed.
    // With nThreads 0 no worker runs and the result is empty.
    for (int t = 0; t < nThreads; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = size_t(t); i < paths.size(); i += size_t(nThreads)) {
                std::optional<GreyImage> image = LoadGreyImage(paths[i]);
                if (!image) {
                    std::fprintf(stderr, "cannot read %s\n", paths[i].c_str());
                    continue;
                }
                const int nSide = std::max(image->nWidth, image->nHeight);
                // Example: a 1200 x 800 photograph with nMaxSide 600 is scaled by 0.5 to 600 x
                // 400.
                images[i] = nSide > nMaxSide ? ScaleImage(*image, double(nMaxSide) / nSide) : std::move(*image);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    std::vector<GreyImage> loaded;
    // Only images at least 24 pixels on both sides are kept, in list order.
    for (GreyImage& image : images)
        if (image.nWidth >= 24 && image.nHeight >= 24)
            loaded.push_back(std::move(image));
    return loaded;
}

double Uniform(CRandom& random, double dLow, double dHigh)
{
    // The top 53 bits of the 64-bit draw are scaled by 2^-53, which gives a unit value in [0,1),
    // so the result lies in [dLow, dHigh).
    const double dUnit = double(random() >> 11) * (1.0 / 9007199254740992.0);
    return dLow + (dHigh - dLow) * dUnit;
}

TurnedFace TurnFace(const GreyImage& loaded, const AnnotatedFace& face, bool bMirror, double dMaxDegrees,
                    CRandom& random)
{
    TurnedFace turned;
    GreyImage image = bMirror ? MirrorImage(loaded) : loaded;
    double lx = face.fLeftX, ly = face.fLeftY, rx = face.fRightX, ry = face.fRightY;
    // Mirroring swaps the eyes so that the image-left eye stays first. For example, in a 100-wide
    // image, eyes at x 40 and 60 become 39 and 59.
    if (bMirror) {
        const double w1 = image.nWidth - 1;
        lx = w1 - face.fRightX;
        ly = face.fRightY;
        rx = w1 - face.fLeftX;
        ry = face.fLeftY;
    }
    const double dAngle = Uniform(random, -dMaxDegrees, dMaxDegrees);
    const double cx = (lx + rx) / 2, cy = (ly + ry) / 2;
    turned.image = RotateAbout(image, cx, cy, dAngle);
    const double a = dAngle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    // This turns by plus the angle about the eye midpoint, the forward map of RotateAbout's
    // inverse sampling, so the eye points land where the turned image shows them. The midpoint
    // itself does not move.
    auto turn = [&](double& x, double& y) {
        const double dx = x - cx, dy = y - cy;
        x = cx + dx * c - dy * s;
        y = cy + dx * s + dy * c;
    };
    turn(lx, ly);
    turn(rx, ry);
    turned.lx = lx;
    turned.ly = ly;
    turned.rx = rx;
    turned.ry = ry;
    return turned;
}

FaceBox JitteredFaceBox(double lx, double ly, double rx, double ry, double dMinScale, double dMaxScale, double dShift,
                        CRandom& random)
{
    FaceBox box = FaceBoxFromEyes(lx, ly, rx, ry);
    // The scale is log-uniform, so a range such as [0.8, 1.25] grows and shrinks equally often.
    // dMinScale must be positive for the log. Three draws are taken, in this order: scale, x
    // shift, y shift.
    const double dSize = box.dSize * std::exp(Uniform(random, std::log(dMinScale), std::log(dMaxScale)));
    // The unshifted box keeps its centre in x and its eye line in y. For example, size 42 scaled
    // by 1.2 to 50.4 moves left by -4.2 and top by -8.4 x 0.19 = -1.596 before the random shifts.
    box.dLeft += (box.dSize - dSize) / 2 + Uniform(random, -dShift, dShift) * dSize;
    box.dTop += (box.dSize - dSize) * FACE_BOX_EYE_LINE + Uniform(random, -dShift, dShift) * dSize;
    box.dSize = dSize;
    return box;
}
