/*
 * Picks a grey threshold and binarises pixels with it, trying first a valley between peaks of a
 * smoothed histogram. It falls back to Otsu's between-class score when no clear valley is found.
 * ValleyThreshold smooths, scales, traces alternating peaks and valleys and merges weak valleys
 * before taking the first valley left. The two binarisers treat a pixel equal to the threshold
 * differently: the valley path sets it to 255, the Otsu path to 0.
 */
#include "common/HistogramThreshold.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

GreyHistogram HistogramOf(std::span<const BYTE> pixels)
{
    GreyHistogram histogram{};
    for (BYTE by : pixels) ++histogram[by];
    return histogram;
}

std::optional<int> ValleyThreshold(const GreyHistogram& histogram)
{
    // Smoothing wipes out the comb of a small region's histogram; the end
    // bins are left out because clipped pixels pile up there.
    std::array<int64_t, 256> smoothed = histogram;
    // Zeroed end bins also act as zero padding for the smoothing passes.
    smoothed[0] = 0;
    smoothed[255] = 0;
    for (int nPass = 0; nPass < 20; ++nPass) {
        const std::array<int64_t, 256> previous = smoothed;
        // Twenty passes of a three-bin mean; integer division floors each pass.
        for (int i = 1; i < 255; ++i) smoothed[i] = (previous[i - 1] + previous[i] + previous[i + 1]) / 3;
    }
    std::array<int64_t, 256> sorted = smoothed;
    // The fifth-highest bin is the scale reference, so a few tall spikes do not flatten the rest.
    std::partial_sort(sorted.begin(), sorted.begin() + 5, sorted.end(), std::greater<int64_t>());
    const int64_t nFifth = sorted[4];
    std::array<int, 256> scaled{};
    // Scales to 0..120; the divisor is at least 1, and for nFifth 1200 it is 11.
    for (int i = 0; i < 256; ++i) scaled[i] = int(std::min<int64_t>(120, smoothed[i] / (nFifth / 120 + 1)));

    // Turning points: 0, peak, valley, peak, ..., 255.
    std::vector<int> turns{0};
    bool bRising = true;
    // Walks runs of equal values; a run becomes a peak when the values fall after rising and a
    // valley when they rise after falling, recorded at the run's middle.
    for (int i = 0; i <= 254;) {
        const int nStart = i;
        while (i + 1 <= 254 && scaled[i + 1] == scaled[nStart]) ++i;
        const int nLength = i - nStart + 1;
        const int nNext = scaled[i + 1];
        if (bRising && nNext < scaled[nStart]) {
            turns.push_back(nStart + nLength / 2);
            bRising = false;
        } else if (!bRising && nNext > scaled[nStart]) {
            turns.push_back(nStart + nLength / 2);
            bRising = true;
        }
        ++i;
    }
    turns.push_back(255);

    // A valley that is shallow or close to a neighbouring peak merges the
    // two peaks around it into the higher one.
    for (size_t i = 2; i + 2 < turns.size();) {
        const int nValley = turns[i];
        const int nLeftPeak = turns[i - 1];
        const int nRightPeak = turns[i + 1];
        if (nValley - nLeftPeak < 10 || std::abs(scaled[nLeftPeak] - scaled[nValley]) < 5) {
            const int nPeak = scaled[nLeftPeak] > scaled[nRightPeak] ? nLeftPeak : nRightPeak;
            const int nLow = scaled[turns[i - 2]] < scaled[nValley] ? turns[i - 2] : nValley;
            turns[i + 1] = nPeak;
            turns[i] = nLow;
            turns.erase(turns.begin() + long(i) - 2, turns.begin() + long(i));
        } else if (nRightPeak - nValley < 10 || std::abs(scaled[nRightPeak] - scaled[nValley]) < 5) {
            const int nPeak = scaled[nLeftPeak] >= scaled[nRightPeak] ? nLeftPeak : nRightPeak;
            const int nLow = scaled[nValley] < scaled[turns[i + 2]] ? nValley : turns[i + 2];
            turns[i - 1] = nPeak;
            turns[i + 2] = nLow;
            turns.erase(turns.begin() + long(i), turns.begin() + long(i) + 2);
        } else {
            i += 2;
        }
    }
    // Fewer than four entries means no valley with a peak on each side.
    if (turns.size() < 4) return std::nullopt;
    // With at most two peaks, peaks more than 160 grey levels apart give no threshold.
    if (turns.size() <= 5 && turns[3] - turns[1] > 160) return std::nullopt;
    return turns[2];
}

int OtsuThreshold(const GreyHistogram& histogram)
{
    int64_t nTotal = 0;
    int64_t nTotalSum = 0;
    for (int i = 0; i < 256; ++i) {
        nTotal += histogram[i];
        nTotalSum += histogram[i] * i;
    }
    // 64-bit: a large region's score passes the 32-bit range.
    auto scoreAt = [&](int64_t p, int64_t nSumLow) {
        const int64_t q = nTotal - p;
        const int64_t mp = p == 0 ? 0 : nSumLow / p;
        const int64_t mq = q == 0 ? 0 : (nTotalSum - nSumLow) / q;
        // Dividing the counts by 100 keeps the product in range; a class with fewer than 100
        // pixels scores 0.
        return (q / 100) * (p / 100) * (mp - mq) * (mp - mq);
    };
    int64_t p = 0;
    int64_t nSum = 0;
    for (int i = 0; i <= 128; ++i) {
        p += histogram[i];
        nSum += histogram[i] * i;
    }
    // Threshold 128 is the starting best, and only a strictly higher score replaces it, so ties
    // keep the earlier threshold.
    int nBest = 128;
    int64_t nBestScore = scoreAt(p, nSum);
    p = 0;
    nSum = 0;
    for (int j = 0; j < 256; ++j) {
        p += histogram[j];
        nSum += histogram[j] * j;
        const int64_t nScore = scoreAt(p, nSum);
        if (nScore > nBestScore) {
            nBestScore = nScore;
            nBest = j;
        }
    }
    return nBest;
}

void HistogramBinarise(std::span<BYTE> pixels)
{
    const GreyHistogram histogram = HistogramOf(pixels);
    if (std::optional<int> threshold = ValleyThreshold(histogram)) {
        // A pixel equal to the valley becomes 255.
        for (BYTE& by : pixels) by = by < *threshold ? 0 : 255;
        return;
    }
    OtsuBinarise(pixels);
}

void OtsuBinarise(std::span<BYTE> pixels)
{
    const int nThreshold = OtsuThreshold(HistogramOf(pixels));
    // A pixel equal to the Otsu threshold becomes 0.
    for (BYTE& by : pixels) by = by > nThreshold ? 255 : 0;
}
