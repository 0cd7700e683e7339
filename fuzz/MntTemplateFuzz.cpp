// Fingerprint templates as they come back from storage: the 1024-byte
// records of verification, search and quality, the compact records the
// matcher also reads, and the extended template. The input is cut into
// 1024-byte records (the last one padded with zeroes, as a caller's buffer
// is always whole); the last bytes choose the search's length and the image
// figures of the quality call.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "EncodedTemplate.h"
#include "Identify.h"
#include "Matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 8 * MNT_TEMPLATE_SIZE) return 0;
    FuzzedDataProvider input(pData, cbData);
    // Past 100 templates the prefilter ranks the gallery first; such searches
    // are slow, so they are the exception.
    const int nSearchCount = input.ConsumeIntegralInRange<int>(1, 100) == 100 ? input.ConsumeIntegralInRange<int>(101, 104)
                                                                              : input.ConsumeIntegralInRange<int>(1, 4);
    const int nWidth = input.ConsumeIntegralInRange<int>(-4, 1200);
    const int nHeight = input.ConsumeIntegralInRange<int>(-4, 1200);
    MntImageInfo info;
    info.blockCount = input.ConsumeIntegral<int>();
    info.measuredCount = input.ConsumeIntegral<int>();
    info.goodCount = input.ConsumeIntegral<int>();
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

    const size_t nRecords = std::max<size_t>(1, (bytes.size() + MNT_TEMPLATE_SIZE - 1) / MNT_TEMPLATE_SIZE);
    std::vector<std::vector<uint8_t>> records(nRecords, std::vector<uint8_t>(MNT_TEMPLATE_SIZE, 0));
    for (size_t i = 0; i < bytes.size(); ++i) records[i / MNT_TEMPLATE_SIZE][i % MNT_TEMPLATE_SIZE] = bytes[i];
    const uint8_t* pProbe = records[0].data();
    const uint8_t* pGallery = records[nRecords > 1 ? 1 : 0].data();

    if (MNT_Verify(pProbe, pGallery) < 0 || MNT_Verify(pGallery, pProbe) < 0) std::abort();
    const int nQuality = MNT_GetMntQuality(pProbe, nWidth, nHeight, &info);
    if (nQuality < 0 || nQuality > 100) std::abort();

    // The search reads each template through its own pointer; one is null,
    // and in a large search three in four are (a gallery with gaps), which
    // also keeps the matcher's share of the time down.
    std::vector<const unsigned char*> gallery(static_cast<size_t>(nSearchCount));
    for (size_t i = 0; i < gallery.size(); ++i)
        gallery[i] = nSearchCount <= 4 || i % 4 == 0 ? records[(i + 1) % nRecords].data() : nullptr;
    gallery[gallery.size() / 2] = nullptr;
    const int nFound = MNT_Search(gallery.data(), nSearchCount, pProbe);
    if (nFound < -1 || nFound >= nSearchCount) std::abort();

    // Compact records are as long as their count says, so they are read from
    // the input's own bytes without padding.
    const std::span<const BYTE> all(bytes);
    const size_t cbHalf = all.size() / 2;
    if (MatchMinutiae(all.first(cbHalf), all.subspan(cbHalf), MntMatchParams{0, 1, 180}) < 0) std::abort();

    // An extended template is as long as its head says, within the input;
    // what reads is compared with itself, unless it is too crowded to be a
    // print's (as every reader of templates refuses those).
    MntEncodedTemplate encoded;
    if (ReadEncodedTemplate(all, encoded)) {
        const MntTemplateView& view = encoded.minutiae;
        if (view.count < 0 || view.count > MNT_RECORD_MINUTIAE || encoded.length > int(all.size())) std::abort();
        if (encoded.qualityMap.size() != size_t(encoded.mapRows) * size_t(encoded.mapCols)) std::abort();
        if (MntTemplateIsPlausible(view) && MatchMinutiae(view, view, MntMatchParams{0, 0, 180}) < 0) std::abort();
    }
    return 0;
}
