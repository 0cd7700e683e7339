/*
 * Turns raw 1600 x 1200 Bayer face frames into three kinds of output: RGB565 previews with guide
 * marks for each FaceMode, exposure decisions from the mean brightness of a fixed window or strip,
 * and caller images at one of five resolutions in one-byte or three-byte pixels. The preview and
 * exposure functions only read the frame and keep no state. The exposure functions return an
 * ExposureStep that the caller applies and passes back as nExposure next time. ConvertFaceImage
 * samples through the RESOLUTIONS table, and for three-byte codes it also writes the sample over
 * the work frame and hands it to DemosaicFace.
 */
#include "FaceStages.h"

#include <cstring>
#include <vector>

#include "PipeFilter.h"

namespace {
// Packs 8-bit channels into RGB565, low byte first, and expects inputs in 0..255. For example,
// (200, 100, 50) gives 25<<11 | 25<<5 | 6 = 0xCB26, stored as 0x26 then 0xCB.
void PutRgb(BYTE* pOut, int r, int g, int b)
{
    const unsigned w = unsigned((r >> 3) << 11) | unsigned((g >> 2) << 5) | unsigned(b >> 3);
    pOut[0] = BYTE(w);
    pOut[1] = BYTE(w >> 8);
}

void PutWord(BYTE* pOut, unsigned w)
{
    pOut[0] = BYTE(w);
    pOut[1] = BYTE(w >> 8);
}

constexpr unsigned GREEN_565 = 0x07E0;
constexpr unsigned RED_565 = 0xF800;

struct Resolution {
    // Sampling starts at (nLeft, nTop) and takes each whole 2 x 2 Bayer cell every nStep cells, so
    // the sample keeps the colour pattern.
    int nWidth, nHeight, nLeft, nTop, nStep;
};
// The source window and sampling step of each resolution byte (1 to 5).
constexpr Resolution RESOLUTIONS[6] = {
    {0, 0, 0, 0, 0},       {320, 240, 0, 0, 5},      {640, 480, 160, 120, 2},
    {800, 600, 0, 0, 2},   {1024, 768, 288, 216, 1}, {1600, 1200, 0, 0, 1},
};
}

// The preview size in pixels for each mode; FaceRows gives the number of frame rows the mode works
// on.
int FacePreviewWidth(FaceMode mode) { return mode == FaceMode::Full ? 184 : mode == FaceMode::Barcode ? 240 : 400; }
int FacePreviewHeight(FaceMode mode) { return mode == FaceMode::Full ? 138 : mode == FaceMode::Barcode ? 200 : 150; }
int FaceRows(FaceMode mode) { return mode == FaceMode::Full ? FACE_HEIGHT : mode == FaceMode::Barcode ? BARCODE_ROWS : PASSPORT_ROWS; }

void DrawFacePreview(FaceMode mode, std::span<const BYTE> frame, std::span<BYTE> preview, bool bGuide)
{
    const int nWidth = FacePreviewWidth(mode), nHeight = FacePreviewHeight(mode);
    // If the frame or preview buffer is too small, nothing is drawn; the preview needs width x
    // height x 2 bytes, for example 184 x 138 x 2 = 50784 for Full.
    if (frame.size() < FACE_FRAME_BYTES || preview.size() < size_t(nWidth) * size_t(nHeight) * 2) return;
    auto s = [&](int r, int c) { return int(frame[size_t(r) * FACE_WIDTH + size_t(c)]); };
    auto out = [&](int y, int x) { return preview.data() + (size_t(y) * size_t(nWidth) + size_t(x)) * 2; };
    if (mode == FaceMode::Full) {
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                // Each output pixel reads the Bayer cell at (8y, 64 + 8k) and its neighbours. k =
                // 183 - x mirrors the picture, so x = 0 reads column 1528 and x = 183 reads column
                // 64. Red averages four even-row, even-column samples, green averages two and blue
                // averages two odd-odd samples.
                const int k = 183 - x, r = 8 * y, c = 64 + 8 * k;
                const int red = (s(r, c) + s(r, c + 2) + s(r + 2, c) + s(r + 2, c + 2)) / 4;
                const int green = (s(r, c + 1) + s(r + 2, c + 1)) / 2;
                const int blue = (s(r + 1, c + 1) + s(r + 1, c + 3)) / 2;
                PutRgb(out(y, x), red, green, blue);
            }
        if (bGuide) {
            // The optional guide is a green rectangle over the picture, spanning columns 75 to 107
            // and rows 58 to 80.
            for (int x = 75; x <= 107; ++x) {
                PutWord(out(58, x), GREEN_565);
                PutWord(out(80, x), GREEN_565);
            }
            for (int y = 59; y <= 79; ++y) {
                PutWord(out(y, 75), GREEN_565);
                PutWord(out(y, 107), GREEN_565);
            }
        }
    } else if (mode == FaceMode::Barcode) {
        for (int i = 0; i < nHeight; ++i)
            for (int j = 0; j < nWidth; ++j) {
                // c = 1519 - 6j is always odd and r is always even, so (r, c) is a green site, c +
                // 1 is a red site and (r + 1, c) is a blue site. j runs from column 1519 down to
                // column 85, mirroring the picture.
                const int r = 6 * i, c = 1519 - 6 * j;
                const int green = (s(r, c) + s(r, c + 2) + s(r + 2, c) + s(r + 2, c + 2)) / 4;
                const int red = (s(r, c + 1) + s(r + 2, c + 1)) / 2;
                const int blue = (s(r + 1, c) + s(r + 1, c + 2)) / 2;
                PutRgb(out(i, j), red, green, blue);
            }
        // Red lines across rows 70 and 130 mark the band, then row 0 is overwritten with row 1.
        for (int j = 0; j < nWidth; ++j) {
            PutWord(out(70, j), RED_565);
            PutWord(out(130, j), RED_565);
        }
        std::memcpy(out(0, 0), out(1, 0), size_t(nWidth) * 2);
    } else {
        for (int m = 0; m < 75; ++m)
            for (int k = 0; k < 200; ++k) {
                // Each sample at row 300 + 8m (300 to 892) and column 1599 - 8k (1599 down to 7)
                // fills a 2 x 2 block of the 400 x 150 preview. The two output rows take their
                // channels from different neighbours of that sample.
                const int r = 300 + 8 * m, c = 1599 - 8 * k;
                for (int dx = 0; dx < 2; ++dx) {
                    PutRgb(out(2 * m, 2 * k + dx), s(r, c), s(r + 1, c), s(r + 1, c - 1));
                    PutRgb(out(2 * m + 1, 2 * k + dx), s(r, c), s(r, c - 1), s(r + 1, c - 1));
                }
            }
        // Draws a red frame: rows 39, 114 and 115 from column 10 to the right edge, and columns
        // 10, 11, 388 and 389 from row 40 to row 113.
        for (int x = 10; x < nWidth; ++x) {
            PutWord(out(39, x), RED_565);
            PutWord(out(114, x), RED_565);
            PutWord(out(115, x), RED_565);
        }
        for (int y = 40; y <= 113; ++y)
            for (int x : {10, 11, 388, 389}) PutWord(out(y, x), RED_565);
    }
}

ExposureStep FullFrameExposure(std::span<const BYTE> frame, int nExposure, int nGain, bool bSweepLed)
{
    ExposureStep step;
    if (frame.size() < FACE_FRAME_BYTES) return step;
    uint64_t nSum = 0;
    // The window covers rows 450 to 749 and columns 600 to 999, which is 120000 pixels. Since
    // 120000 x 16 = FACE_FRAME_BYTES, m is the window's mean in 0..255.
    for (int r = 450; r < 750; ++r)
        for (int c = 600; c < 1000; ++c) nSum += frame[size_t(r) * FACE_WIDTH + size_t(c)];
    const int m = int((nSum * 16 / FACE_FRAME_BYTES) % 256);
    // A mean of 121 to 160 is on target: there is nothing to write and bDark stays false.
    if (m > 120 && m <= 160) return step;
    int nNewGain = nGain;
    if (m > 160) {
        // When the frame is too bright, the gain is lowered first, and harder above 240. At m =
        // 250, a gain of 127 or more drops to 96, 20 drops to 5, 10 drops to 8 and 1 drops to 0.
        if (m > 240) nNewGain = nGain >= 127 ? 96 : nGain > 15 ? nGain - 15 : nGain >= 2 ? nGain - 2 : 0;
        else nNewGain = nGain >= 127 ? 112 : nGain > 5 ? nGain - 5 : nGain >= 2 ? nGain - 1 : 0;
        // While any gain remains, exposure is kept at 100 or more. Exposure falls only once the
        // gain reaches 0, by a step scaled to its current size and never below 1.
        if (nNewGain != 0) {
            nExposure = std::max(nExposure, 100);
        } else {
            int nDown;
            if (m > 240) nDown = nExposure > 220 ? 60 : nExposure > 200 ? 50 : nExposure > 150 ? 20 : nExposure > 110 ? 10 : nExposure > 80 ? 5 : nExposure > 40 ? 3 : 2;
            else nDown = nExposure > 200 ? 30 : nExposure > 150 ? 15 : nExposure > 100 ? 5 : nExposure > 80 ? 3 : nExposure > 50 ? 2 : 1;
            nExposure = std::max(nExposure - nDown, 1);
        }
    } else {
        // The dark flag is raised only below 100 and only without the sweep LED. Exposure then
        // rises by a step picked from the distance to 120: m = 60 gives d = 60 and a rise of 50.
        if (m < 100 && !bSweepLed) step.bDark = true;
        const int d = 120 - m;
        nExposure += d > 110 ? 110 : d > 100 ? 100 : d > 80 ? 80 : d > 50 ? 50 : d > 30 ? 30 : d > 20 ? 20 : d > 10 ? 10 : d > 5 ? 5 : 3;
        // Past 255, exposure is clamped and gain rises instead: 0 becomes 15, values below 127
        // rise by 5, and anything else becomes 127. Otherwise the gain is written back unchanged.
        if (nExposure > 255) {
            nExposure = 255;
            nNewGain = nGain == 0 ? 15 : nGain < 127 ? nGain + 5 : 127;
        }
    }
    step.bWrite = true;
    step.nGain = nNewGain;
    step.nExposure = nExposure;
    return step;
}

ExposureStep BarcodeExposure(std::span<const BYTE> strip, int nExposure)
{
    ExposureStep step;
    if (strip.size() < size_t(FACE_WIDTH) * BARCODE_ROWS) return step;
    uint64_t nSum = 0;
    // Taking every fourth row and column gives 100 x 400 = 40000 samples. Since 40000 x 16 equals
    // the strip's 640000 bytes, m is their mean.
    for (int r = 0; r < BARCODE_ROWS; r += 4)
        for (int c = 0; c < FACE_WIDTH; c += 4) nSum += strip[size_t(r) * FACE_WIDTH + size_t(c)];
    const int m = int((nSum * 16 / (uint64_t(FACE_WIDTH) * BARCODE_ROWS)) % 256);
    // The target is 141 to 200. A darker strip raises exposure by a step chosen from the distance
    // to 140: m = 100 gives d = 40 and a rise of 30, capped at 255.
    if (m <= 140) {
        const int d = 140 - m;
        nExposure += d > 120 ? 140 : d > 80 ? 80 : d > 50 ? 50 : d > 30 ? 30 : d > 20 ? 20 : d > 10 ? 10 : d > 5 ? 4 : 2;
        nExposure = std::min(nExposure, 255);
    } else if (m <= 200) {
        return step;
    } else {
        // Above 200, exposure falls by a step chosen from its current value, with larger steps
        // above 240. A negative result becomes 2, so at m = 250 an exposure of 5 ends at 2, while
        // an exposure of 10 ends at 0.
        int nDelta;
        if (m > 240) nDelta = nExposure > 220 ? -120 : nExposure > 200 ? -70 : nExposure > 150 ? -40 : nExposure > 110 ? -15 : -10;
        else nDelta = nExposure > 200 ? -50 : nExposure > 150 ? -20 : nExposure > 100 ? -10 : nExposure > 80 ? -7 : -5;
        nExposure += nDelta;
        if (nExposure < 0) nExposure = 2;
    }
    // The step's nGain stays 0, because this control sets only exposure.
    step.bWrite = true;
    step.nExposure = nExposure;
    return step;
}

size_t FaceImageBytes(unsigned int uCode)
{
    // The low byte picks the resolution (1 to 5) and the second byte picks the format: 1 for one
    // byte per pixel, 2 for three. For example, 0x203 gives 800 x 600 x 3 = 1440000 bytes.
    const unsigned nResolution = uCode & 0xFF, nFormat = (uCode >> 8) & 0xFF;
    if (nResolution < 1 || nResolution > 5 || (nFormat != 1 && nFormat != 2)) return 0;
    const Resolution& res = RESOLUTIONS[nResolution];
    return size_t(res.nWidth) * size_t(res.nHeight) * (nFormat == 2 ? 3 : 1);
}

void DemosaicFace(const BYTE* pRaw, int nWidth, int nRows, BYTE* pDecoded)
{
    auto s = [&](int r, int c) { return pRaw[size_t(r) * size_t(nWidth) + size_t(c)]; };
    for (int p = 0; 2 * p + 1 < nRows; ++p) {
        BYTE* pUpper = pDecoded + size_t(2 * p) * size_t(nWidth) * 3;
        BYTE* pLower = pUpper + size_t(nWidth) * 3;
        int nOut = 0;
        // Columns are read right to left in 2-column cells, so the cell at c = nWidth - 1 lands on
        // output pixels 0 and 1. In each row, both pixels get the cell's blue and red; the upper
        // row takes green from (2p+1, c-1) and the lower row from (2p, c).
        for (int c = nWidth - 1; c >= 1; c -= 2, nOut += 2) {
            const BYTE blue = s(2 * p + 1, c), red = s(2 * p, c - 1);
            const BYTE greenUpper = s(2 * p + 1, c - 1), greenLower = s(2 * p, c);
            for (int k = 0; k < 2; ++k) {
                BYTE* pu = pUpper + size_t(nOut + k) * 3;
                BYTE* pl = pLower + size_t(nOut + k) * 3;
                pu[0] = blue, pu[1] = greenUpper, pu[2] = red;
                pl[0] = blue, pl[1] = greenLower, pl[2] = red;
            }
        }
    }
}

int ConvertFaceImage(std::span<BYTE> work, BYTE* pDest, size_t cbDest, unsigned int uCode)
{
    const size_t cbImage = FaceImageBytes(uCode);
    // Every failure returns 87 before anything is written. The full-resolution one-byte code 0x105
    // then copies the whole frame as it is.
    if (work.size() < FACE_FRAME_BYTES || pDest == nullptr || cbImage == 0 || cbDest < cbImage) return 87;
    if ((uCode & 0xFFFF) == 0x105) {
        std::memcpy(pDest, work.data(), FACE_FRAME_BYTES);
        return 0;
    }
    const Resolution& res = RESOLUTIONS[uCode & 0xFF];
    const bool bRgb = ((uCode >> 8) & 0xFF) == 2;
    // The sampled raw image keeps the Bayer pattern: pairs of rows and columns.
    std::vector<BYTE> sampled(size_t(res.nWidth) * size_t(res.nHeight), 0);
    // Sampled pixel (2p + dy, 2q + dx) comes from source row nTop + 2p*nStep + dy and column nLeft
    // + 2q*nStep + dx. For 0x101 (step 5, no offset), the last cell starts at row 1190 and column
    // 1590.
    for (int p = 0; 2 * p < res.nHeight; ++p)
        for (int dy = 0; dy < 2; ++dy) {
            const int sr = res.nTop + 2 * p * res.nStep + dy;
            for (int q = 0; 2 * q < res.nWidth; ++q)
                for (int dx = 0; dx < 2; ++dx) {
                    const int sc = res.nLeft + 2 * q * res.nStep + dx;
                    sampled[size_t(2 * p + dy) * size_t(res.nWidth) + size_t(2 * q + dx)] =
                        work[size_t(sr) * FACE_WIDTH + size_t(sc)];
                }
        }
    // The whole image size is zeroed first. A one-byte format then receives the sample, which is
    // exactly that size.
    std::memset(pDest, 0, cbImage);
    if (!bRgb) {
        std::memcpy(pDest, sampled.data(), sampled.size());
        return 0;
    }
    // As the terminal always has, the sample goes back over the library's
    // frame buffer before it is demosaiced.
    std::memset(work.data(), 0, FACE_FRAME_BYTES);
    // After an RGB conversion, the caller's work frame holds the sample, not the captured frame.
    std::memcpy(work.data(), sampled.data(), sampled.size());
    DemosaicFace(work.data(), res.nWidth, res.nHeight, pDest);
    const size_t cbRow = size_t(res.nWidth) * 3;
    // The last two output rows become copies of row nHeight - 3.
    for (int r = res.nHeight - 2; r < res.nHeight; ++r)
        std::memcpy(pDest + size_t(r) * cbRow, pDest + size_t(res.nHeight - 3) * cbRow, cbRow);
    return 0;
}
