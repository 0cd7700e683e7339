// Search: limits, the order templates are tried in, the prefilter path over
// separately allocated templates, and the prefilter's vote and ranking.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GreyImage.h"
#include "Identify.h"
#include "Matcher.h"
#include "Search.h"
#include "TemplateFixtures.h"

namespace {

// A gallery of random fingers, each template in its own allocation, with
// the probe's finger placed at the given indices.
struct Gallery {
    // Each TestRecord sits in its own heap allocation through unique_ptr, and pointers holds their
    // data() in gallery order.
    std::vector<std::unique_ptr<TestRecord>> records;
    std::vector<const BYTE*> pointers;
};

Gallery MakeGallery(int nCount, const std::vector<TestMinutia>& finger, std::initializer_list<int> matches)
{
    Gallery g;
    for (int i = 0; i < nCount; ++i) {
        bool bMatch = false;
        // An index listed in matches gets a moved copy of the probe's finger; every other index
        // gets 40 random minutiae seeded from 1000 + i.
        for (int m : matches) bMatch = bMatch || m == i;
        const auto minutiae = bMatch ? MovedMinutiae(finger, 12, 4, -6, uint32_t(i)) : RandomMinutiae(40, uint32_t(1000 + i));
        g.records.push_back(std::make_unique<TestRecord>(MakeRecord(minutiae)));
        g.pointers.push_back(g.records.back()->data());
    }
    return g;
}

// Templates of the first eight impressions of three fingers of the FVC
// sample set; empty when the data are not there.
std::vector<TestRecord> PrintTemplates()
{
    std::vector<TestRecord> records;
    const std::string data = TVR_DATA_DIR;
    // An empty TVR_DATA_DIR means no data, and the caller skips.
    if (data.empty()) return records;
    for (int f = 101; f <= 103; ++f) {
        for (int i = 1; i <= 8; ++i) {
            const auto image = LoadGreyImage(std::filesystem::path(data) / "fingerprints" / "fvc2002_DB1_B" /
                                             (std::to_string(f) + "_" + std::to_string(i) + ".tif"));
            TestRecord record{};
            MntImageInfo info{};
            // One unreadable image, or an extraction that does not return 1, drops the whole set,
            // so the caller gets all 24 templates or none.
            if (!image || MNT_GetCharacter(image->pixels.data(), image->nWidth, image->nHeight, record.data(),
                                           int(record.size()), &info) != 1)
                return {};
            records.push_back(record);
        }
    }
    return records;
}

// The search done the plain way: the prefilter's order for a large gallery,
// and a fresh comparison of each candidate.
int PlainSearch(const std::vector<const BYTE*>& gallery, const TestRecord& probe)
{
    // A candidate matches when MatchMinutiae with these parameters reaches MATCH_THRESHOLD.
    const MntMatchParams params{ 0, 0, 180 };
    auto matches = [&](int i) {
        return MatchMinutiae(std::span<const BYTE>(gallery[size_t(i)], MNT_RECORD_SIZE), probe, params) >=
               MATCH_THRESHOLD;
    };
    // Galleries up to SEARCH_DIRECT_LIMIT are tried in array order and the first match is
    // returned.
    if (gallery.size() <= size_t(SEARCH_DIRECT_LIMIT)) {
        for (size_t i = 0; i < gallery.size(); ++i)
            if (matches(int(i))) return int(i);
        return -1;
    }
    MntTemplateView probeView;
    ReadMntTemplate(probe, false, probeView);
    std::vector<PrefilterEntry> entries;
    // Larger galleries: each template's prefilter votes and minutia count feed PrefilterRank,
    // whose order is tried in turn, skipping the -1 entries the ranking cut.
    for (const BYTE* p : gallery) {
        MntTemplateView view;
        ReadMntTemplate(std::span<const BYTE>(p, MNT_RECORD_SIZE), false, view);
        PrefilterPeak peak;
        PrefilterPairFeatures(probeView, view, PrefilterParams{}, peak);
        entries.push_back({ peak.votes, view.count });
    }
    for (int i : PrefilterRank(entries, probeView.count, nullptr))
        if (i >= 0 && matches(i)) return i;
    return -1;
}

}  // namespace

TEST(Search, PrintsGetThePlainMatchersScoresAndResults)
{
    const std::vector<TestRecord> prints = PrintTemplates();
    if (prints.empty()) GTEST_SKIP() << "no fingerprint data";

    // Every ordered pair: the probe's tables built once give the fresh
    // comparison's score, and the scores are those the matcher gave before
    // its work was shared out.
    const MntMatchParams params{ 0, 0, 180 };
    // A running hash folding each score in by xor and a multiply; the expected value at the end
    // pins all 576 scores of the 24 templates.
    uint64_t nDigest = 1469598103934665603ull;
    for (const TestRecord& moved : prints) {
        MntTemplateView movedView;
        ReadMntTemplate(moved, false, movedView);
        const auto tables = std::make_unique<MntMovedTables>();
        // Tables for the moved template are built once and reused against every reference.
        PrepareMovedTemplate(movedView, *tables, MntLocalIndex::Fine);  // as a search builds them
        for (const TestRecord& reference : prints) {
            MntTemplateView referenceView;
            ReadMntTemplate(reference, false, referenceView);
            const int nPlain = MatchMinutiae(reference, moved, params);
            // The views-and-tables match must equal the plain match over the byte records for
            // every pair.
            EXPECT_EQ(MatchMinutiae(referenceView, movedView, *tables, params), nPlain);
            nDigest = (nDigest ^ unsigned(nPlain)) * 1099511628211ull;
        }
    }
    EXPECT_EQ(nDigest, 0xe219ba878fa2254aull) << std::hex << nDigest;

    // The prefilter's peak of every ordered pair, under the default limits
    // and narrow ones: a faster prefilter must find the same peaks, or the
    // search would score other templates. The search's own path, reading
    // the records, finds them too.
    uint64_t nPeakDigest = 1469598103934665603ull;
    // The default limits and a narrow set; a CPrefilterProbe is built for each probe and set, then
    // reused against every gallery template.
    const PrefilterParams limitSets[] = { PrefilterParams{}, PrefilterParams{ 20, 60, 40 } };
    for (const TestRecord& probe : prints) {
        MntTemplateView probeView;
        ReadMntTemplate(probe, false, probeView);
        CPrefilterProbe fast[] = { { probeView, limitSets[0] }, { probeView, limitSets[1] } };
        for (const TestRecord& gallery : prints) {
            MntTemplateView galleryView;
            ReadMntTemplate(gallery, false, galleryView);
            for (size_t l = 0; l < 2; ++l) {
                PrefilterPeak peak;
                const int nScore = PrefilterPairFeatures(probeView, galleryView, limitSets[l], peak);
                // Score, peak cell and peak votes all go into the peak digest.
                for (const int n : { nScore, peak.cell, peak.votes })
                    nPeakDigest = (nPeakDigest ^ unsigned(n)) * 1099511628211ull;
                PrefilterPeak fastPeak;
                int nCount = -1;
                // Votes reads the gallery's raw bytes, and must return the plain score, the same
                // peak and the template's minutia count.
                EXPECT_EQ(fast[l].Votes(gallery.data(), fastPeak, nCount), nScore);
                EXPECT_EQ(fastPeak.cell, peak.cell);
                EXPECT_EQ(fastPeak.votes, peak.votes);
                EXPECT_EQ(nCount, galleryView.count);
            }
        }
    }
    EXPECT_EQ(nPeakDigest, 0x6e475c181208f4abull) << std::hex << nPeakDigest;

    // Galleries of the first two fingers, each copy moved by a few pixels;
    // the third finger's prints have no mate in them.
    std::vector<TestRecord> copies;
    // 150 copies cycle through the first 16 prints, the first two fingers' eight impressions each;
    // copy i shifts every minutia by i % 7 - 3 in the first coordinate and i / 7 % 5 - 2 in the
    // second, so the shifts run -3 to 3 and -2 to 2.
    for (int i = 0; i < 150; ++i) {
        TestRecord r = prints[size_t(i % 16)];
        // The count and each entry's first two coordinates are little-endian 16-bit fields, with
        // entries MNT_ENTRY_SIZE bytes apart from MNT_ENTRIES_OFFSET.
        const int nCount = r[MNT_COUNT_OFFSET] | (r[MNT_COUNT_OFFSET + 1] << 8);
        for (int k = 0; k < nCount; ++k) {
            const size_t at = MNT_ENTRIES_OFFSET + MNT_ENTRY_SIZE * size_t(k);
            PutLE16(r, at, int16_t(r[at] | (r[at + 1] << 8)) + i % 7 - 3);
            PutLE16(r, at + 2, int16_t(r[at + 2] | (r[at + 3] << 8)) + i / 7 % 5 - 2);
        }
        copies.push_back(r);
    }
    int nFound = 0;
    // 60 copies and then all 150; PlainSearch chooses its path by size as the search does, and
    // each probe's result must agree with it.
    for (const size_t nSize : { size_t(60), copies.size() }) {
        std::vector<const BYTE*> gallery;
        for (size_t i = 0; i < nSize; ++i) gallery.push_back(copies[i].data());
        for (size_t p = 0; p < prints.size(); ++p) {
            const int nExpected = PlainSearch(gallery, prints[p]);
            EXPECT_EQ(SearchTemplates(gallery, prints[p].data()), nExpected) << "probe " << p << " of " << nSize;
            nFound += nExpected >= 0;
        }
    }
    // At least one probe must find a mate, so the agreement is not only -1 against -1.
    EXPECT_GT(nFound, 0);
}

TEST(Search, CountOutsideItsRangeFindsNothing)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 1);
    const TestRecord probe = MakeRecord(finger);
    Gallery g = MakeGallery(1, finger, { 0 });
    // A zero-length span finds nothing, while the same one-template gallery at full length finds
    // index 0.
    EXPECT_EQ(SearchTemplates(std::span<const BYTE* const>(g.pointers.data(), 0), probe.data()), -1);
    EXPECT_EQ(SearchTemplates(g.pointers, probe.data()), 0);
    std::vector<const BYTE*> tooMany(2561, nullptr);  // refused before any template is read
    EXPECT_EQ(SearchTemplates(tooMany, probe.data()), -1);
    // A null probe gives -1.
    EXPECT_EQ(SearchTemplates(g.pointers, nullptr), -1);
}

TEST(Search, UpToAHundredTheFirstMatchInArrayOrderWins)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 2);
    const TestRecord probe = MakeRecord(finger);
    Gallery g = MakeGallery(100, finger, { 57, 80 });
    // Both 57 and 80 match; with 100 templates the earlier index in array order wins.
    EXPECT_EQ(SearchTemplates(g.pointers, probe.data()), 57);
    g.pointers[57] = nullptr;  // a missing template matches nothing
    EXPECT_EQ(SearchTemplates(g.pointers, probe.data()), 80);
    g.pointers[80] = nullptr;
    EXPECT_EQ(SearchTemplates(g.pointers, probe.data()), -1);
}

TEST(Search, LargeGalleryGoesThroughThePrefilter)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 3);
    const TestRecord probe = MakeRecord(finger);
    Gallery g = MakeGallery(101, finger, { 100 });
    // With 101 templates the single mate at the end is still found, and in a gallery of 600 the
    // mate at 451 is found.
    EXPECT_EQ(SearchTemplates(g.pointers, probe.data()), 100);
    Gallery big = MakeGallery(600, finger, { 451 });
    EXPECT_EQ(SearchTemplates(big.pointers, probe.data()), 451);
    const TestRecord stranger = MakeRecord(RandomMinutiae(40, 99));
    // A probe from another random finger finds nothing in the large gallery.
    EXPECT_EQ(SearchTemplates(big.pointers, stranger.data()), -1);
}

TEST(Search, PrefilterVotesForOneRotationAndShift)
{
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 4);
    MntTemplateView probe, same, other, empty, rowZero;
    ReadMntTemplate(MakeRecord(finger), false, probe);
    ReadMntTemplate(MakeRecord(MovedMinutiae(finger, 20, 30, -20, 1, 1, 0)), false, same);
    ReadMntTemplate(MakeRecord(RandomMinutiae(40, 5)), false, other);
    std::vector<TestMinutia> flat = finger;
    for (TestMinutia& m : flat) m.row = 0;
    ReadMntTemplate(MakeRecord(flat), false, rowZero);
    const PrefilterParams params;
    PrefilterPeak peak;
    // An empty template scores 1 with peak cell 1024 and a single vote.
    EXPECT_EQ(PrefilterPairFeatures(probe, empty, params, peak), 1);
    EXPECT_EQ(peak.cell, 1024);
    EXPECT_EQ(peak.votes, 1);
    EXPECT_EQ(PrefilterPairFeatures(probe, rowZero, params, peak), 0);  // row 0 takes no part
    EXPECT_EQ(peak.votes, 0);
    const int nSame = PrefilterPairFeatures(probe, same, params, peak);
    const int nOther = PrefilterPairFeatures(probe, other, params, peak);
    // A moved copy must score more than twice a stranger.
    EXPECT_GT(nSame, 2 * nOther);
    EXPECT_EQ(PrefilterTrigTable().cosine[0], 1024);
    EXPECT_EQ(PrefilterTrigTable().sine[126], 1023);
}

TEST(Search, FastPrefilterFindsThePlainPeaksOnUnusualRecords)
{
    // The search's vote reads records and tables of its own; the plain vote
    // over the views is the reference, for records and limits off the
    // beaten track.
    const std::vector<TestMinutia> finger = RandomMinutiae(40, 6);
    // Sets the directions of the first minutiae in turn, wrapping to the start when more
    // directions are given than minutiae.
    auto withDirections = [](std::vector<TestMinutia> minutiae, std::initializer_list<int> dirs) {
        size_t i = 0;
        for (int d : dirs) minutiae[i++ % minutiae.size()].dir = d;
        return minutiae;
    };
    std::vector<TestMinutia> sameDirection = RandomMinutiae(60, 7);
    for (TestMinutia& m : sameDirection) m.dir = 500;
    std::vector<TestMinutia> someRowsZero = MovedMinutiae(finger, -9, 5, 5, 8);
    // Every third minutia gets row 0, which the prefilter leaves out.
    for (size_t i = 0; i < someRowsZero.size(); i += 3) someRowsZero[i].row = 0;
    std::vector<TestMinutia> far = MovedMinutiae(finger, 3, -2, 1, 9);
    // Positions at the 16-bit extremes and other far values overwrite the first seven minutiae.
    const int farPositions[][2] = { { 32767, 32767 }, { -32768, -32768 }, { -32768, 32767 }, { 900, -400 },
                                    { -1, 0 },        { 511, 512 },       { 20000, 100 } };
    for (size_t i = 0; i < std::size(farPositions); ++i) {
        far[i].row = farPositions[i][0];
        far[i].col = farPositions[i][1];
    }
    // The records named for their counts carry count fields of 300 and -5; Votes must read them as
    // the plain reader does, since nCount is compared with the view's count.
    const struct {
        const char* szName;
        TestRecord record;
    } galleries[] = {
        { "moved copy", MakeRecord(MovedMinutiae(finger, 20, 30, -20, 1, 1, 0)) },
        { "stranger", MakeRecord(RandomMinutiae(40, 10)) },
        { "directions at the turn's ends and beyond it",
          MakeRecord(withDirections(MovedMinutiae(finger, 2, 0, 0, 11),
                                    { 0, 503, 1, 502, 55, 56, 57, 448, 447, -1, 504, 1007, -32768, 32767 })) },
        { "one direction", MakeRecord(sameDirection) },
        { "rows of 0", MakeRecord(someRowsZero) },
        { "far positions", MakeRecord(far) },
        { "full", MakeRecord(RandomMinutiae(126, 12)) },
        { "count past the record", MakeRecord(RandomMinutiae(126, 13), 300) },
        { "one minutia", MakeRecord(RandomMinutiae(1, 14)) },
        { "count below 0", MakeRecord(RandomMinutiae(20, 15), -5) },
    };
    std::vector<TestMinutia> farProbe = finger;
    farProbe[0].col = -30000;
    farProbe[1].row = 30000;
    // Directions at 0, 503 and close to them, and row 0 on the third minutia.
    std::vector<TestMinutia> edgeProbe = withDirections(finger, { 0, 503, 8, 495, 500, 4 });
    edgeProbe[2].row = 0;
    const struct {
        const char* szName;
        TestRecord record;
    } probes[] = {
        { "finger", MakeRecord(finger) },
        { "far positions", MakeRecord(farProbe) },
        { "directions at the ends, a row of 0", MakeRecord(edgeProbe) },
        { "one direction", MakeRecord(sameDirection) },
        { "empty", MakeRecord({}) },
    };
    // Limits run from the defaults through zero, negative and very large values to INT_MIN and
    // INT_MAX, so Votes is held to the plain vote on unusual limits too.
    const PrefilterParams limitSets[] = {
        {},
        { 20, 60, 40 },
        { 0, 256, 256 },
        { 4, 256, 256 },  // no bin
        { 5, 256, 256 },  // one bin
        { 37, 100, 200 },
        { 1000, 1000, 1000 },
        { -7, 256, 256 },
        { 56, 0, 256 },
        { 56, 256, -1 },
        { 56, 1, 1 },
        { INT_MIN, INT_MIN, INT_MAX },
    };
    for (const auto& probe : probes) {
        MntTemplateView probeView;
        ReadMntTemplate(probe.record, false, probeView);
        for (const PrefilterParams& limits : limitSets) {
            // One fast probe per limit set, reused across every gallery record.
            CPrefilterProbe fast(probeView, limits);
            for (const auto& gallery : galleries) {
                SCOPED_TRACE(std::string(probe.szName) + " against " + gallery.szName + ", limits " +
                             std::to_string(limits.rotationLimit) + " " + std::to_string(limits.rowLimit) + " " +
                             std::to_string(limits.colLimit));
                MntTemplateView galleryView;
                ReadMntTemplate(gallery.record, false, galleryView);
                PrefilterPeak plain;
                const int nScore = PrefilterPairFeatures(probeView, galleryView, limits, plain);
                PrefilterPeak peak;
                int nCount = -1;
                EXPECT_EQ(fast.Votes(gallery.record.data(), peak, nCount), nScore);
                EXPECT_EQ(peak.cell, plain.cell);
                EXPECT_EQ(peak.votes, plain.votes);
                EXPECT_EQ(nCount, galleryView.count);
                if (testing::Test::HasFailure()) return;  // one pair's trace is enough
            }
            PrefilterPeak peak;
            int nCount = -1;
            EXPECT_EQ(fast.Votes(nullptr, peak, nCount), 1);  // a missing record is an empty one
            EXPECT_EQ(peak.cell, 1024);
            EXPECT_EQ(peak.votes, 1);
            EXPECT_EQ(nCount, 0);
        }
    }
}

TEST(Search, RankingPassesAboutThirtyPercentStrongestFirst)
{
    std::vector<PrefilterEntry> entries;
    // Votes of (i * 37) % 41 spread over 0 to 40 across the 1000 entries, each with 40 minutiae.
    for (int i = 0; i < 1000; ++i) entries.push_back({ (i * 37) % 41, 40 });
    int nPercent = 0;
    // order lists indices strongest vote first, with the entries the ranking cut following as -1.
    const std::vector<int> order = PrefilterRank(entries, 40, &nPercent);
    int nPassed = 0;
    // Starts above any vote so the first passed entry meets the non-increasing check.
    int nLastVotes = 1 << 20;
    for (int n : order) {
        if (n < 0) continue;
        ++nPassed;
        EXPECT_LE(entries[size_t(n)].votes, nLastVotes);
        nLastVotes = entries[size_t(n)].votes;
    }
    // Between 280 and 330 of the 1000 pass, and nPercent reports the truncated share.
    EXPECT_GE(nPassed, 280);
    EXPECT_LE(nPassed, 330);
    EXPECT_EQ(nPercent, nPassed * 100 / 1000);
    for (size_t i = size_t(nPassed); i < order.size(); ++i) EXPECT_EQ(order[i], -1);

    // One equal score for all: the whole tie passes. Nothing scored: none does.
    const std::vector<PrefilterEntry> equal(2560, PrefilterEntry{ 20, 40 });
    // 2560 entries of 20 votes all tie, and every one passes.
    for (int n : PrefilterRank(equal, 40, nullptr)) EXPECT_GE(n, 0);
    const std::vector<PrefilterEntry> none(2560, PrefilterEntry{ 0, 40 });
    // With 0 votes everywhere every slot is -1.
    for (int n : PrefilterRank(none, 40, nullptr)) EXPECT_EQ(n, -1);
    // An empty template scores 255 and is tried first.
    std::vector<PrefilterEntry> withEmpty(200, PrefilterEntry{ 10, 40 });
    // Entry 150 has a count of 0 and comes first, ahead of 199 entries with 10 votes.
    withEmpty[150] = PrefilterEntry{ 1, 0 };
    EXPECT_EQ(PrefilterRank(withEmpty, 40, nullptr)[0], 150);
}
