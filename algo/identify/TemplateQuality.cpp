// Template quality: how much of the image held clear ridges, and how many of
// the minutiae are reliable.
#include "TemplateQuality.h"

#include <algorithm>

#include "core/ByteReader.h"
#include "TemplateRecords.h"

int ComputeMntQuality(std::span<const BYTE> record, int nWidth, int nHeight, const int32_t info[3])
{
    if (record.size() < MNT_RECORD_SIZE) return 0;
    // A side below one block leaves no area to measure against.
    if (nWidth < 12 || nHeight < 12) return 0;
    const int64_t N = int64_t(nHeight / 12) * (nWidth / 12);

    int64_t a = std::min<int64_t>(N, info[1]);
    if (N > 625) {
        if (a < 625) a = 625;
    } else if (N > 400) {
        a = N;
    } else {
        a = a < N ? 400 : N;
    }
    const int64_t q1 = std::clamp<int64_t>(int64_t(info[2]) * 1000 / a, 0, 1000);

    CByteReader reader(record);
    reader.Seek(MNT_COUNT_OFFSET);
    const int n = std::clamp<int>(*reader.ReadI16LE(), 0, MNT_RECORD_MINUTIAE);
    if (n == 0) return 1;
    int nGood = 0;
    for (int i = 0; i < n; ++i) {
        if (record[MNT_ENTRIES_OFFSET + MNT_ENTRY_SIZE * size_t(i) + 6] < 7) ++nGood;
    }
    const int64_t q2 = int64_t(nGood) * 100 / n;
    const int64_t w = n >= 16 ? 100 : int64_t(n) * 100 / 16;
    return static_cast<int>(std::min<int64_t>((q2 * w / 10 + q1) / 20, 100));
}
