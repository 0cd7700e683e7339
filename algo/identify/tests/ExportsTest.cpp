// The exported functions: argument checks, what they write, second names,
// the caller's image left alone, hostile templates, and golden templates of
// real images.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "GreyImage.h"
#include "Identify.h"
#include "StageFixtures.h"
#include "TemplateFixtures.h"

namespace {

// Reads the signed little-endian 16-bit value at bytes 1020–1021; bytes 0x15, 0x00 give 21, and
// 0xFF, 0x7F give 32767.
int CountOf(const unsigned char* record) { return int16_t(record[1020] | (record[1021] << 8)); }

// Each byte is XORed in and then multiplied, so a change to any byte of the record changes the
// hash with near certainty; the golden test compares whole 1024-byte records this way.
uint64_t Fnv1a(const unsigned char* p, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::vector<BYTE> FingerLikeImage(int W, int H)
{
    // Curved ridges with noise, so that extraction finds minutiae.
    std::vector<BYTE> p = RidgeImage(W, H, 9.0, 30.0, 50, 17);
    // Inverts every fifth tile of a 37 by 29 grid, picked by the tile's column plus row. Pixel
    // (0,0) lies in tile (0,0), sum 0, so it is inverted; pixel (37,0) is in tile (1,0), sum 1, so
    // it is kept.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x / 37 + y / 29) % 5 == 0) p[size_t(y * W + x)] = BYTE(255 - p[size_t(y * W + x)]);
    return p;
}

}  // namespace

// Each rejected call below must leave both outputs untouched: the record is pre-filled with 0xA5
// and every info field with -7, so any stray write shows up. The first call passes 1023 as the
// buffer size, one byte short of the 1024 a record needs.
TEST(Exports, GetCharacterChecksItsArgumentsFirst)
{
    const std::vector<BYTE> image = FingerLikeImage(200, 200);
    std::array<unsigned char, 1024> record;
    record.fill(0xA5);
    MntImageInfo info{ -7, -7, -7 };
    EXPECT_EQ(MNT_GetCharacter(image.data(), 200, 200, record.data(), 1023, &info), 0);
    EXPECT_EQ(MNT_GetCharacter(nullptr, 200, 200, record.data(), 1024, &info), 0);
    EXPECT_EQ(MNT_GetCharacter(image.data(), 200, 200, nullptr, 1024, &info), 0);
    EXPECT_EQ(MNT_GetCharacter(image.data(), 200, 200, record.data(), 1024, nullptr), 0);
    EXPECT_EQ(MNT_GetCharacter(image.data(), 0, 200, record.data(), 1024, &info), 0);
    EXPECT_EQ(MNT_GetCharacter(image.data(), 200, -1, record.data(), 1024, &info), 0);
    // Six rejected calls, and not one byte of the record was changed.
    for (unsigned char b : record) ASSERT_EQ(b, 0xA5);
    EXPECT_EQ(info.blockCount, -7);

    // A buffer larger than a record checks that the write stops at exactly 1024 bytes: byte 1024
    // keeps its 0xA5 fill, while bytes 1022 and 1023 are written as zero.
    std::array<unsigned char, 1100> big;
    big.fill(0xA5);
    ASSERT_EQ(MNT_GetCharacter(image.data(), 200, 200, big.data(), 1100, &info), 1);
    EXPECT_EQ(big[1022], 0);  // all 1024 bytes written, nothing after
    EXPECT_EQ(big[1023], 0);
    EXPECT_EQ(big[1024], 0xA5);
    EXPECT_EQ(info.blockCount, 16 * 16);
    EXPECT_GT(CountOf(big.data()), 0);
}

// The 50 by 50 image is accepted and the 49 by 50 one refused, so the width limit sits exactly at
// 50.
TEST(Exports, SmallestSideIsFiftyPixels)
{
    std::array<unsigned char, 1024> record{};
    MntImageInfo info{};
    EXPECT_EQ(MNT_GetCharacter(FingerLikeImage(50, 50).data(), 50, 50, record.data(), 1024, &info), 1);
    EXPECT_EQ(MNT_GetCharacter(FingerLikeImage(49, 50).data(), 49, 50, record.data(), 1024, &info), 0);
    // An image without ridges still gives a template, with no minutiae.
    const std::vector<BYTE> flat(size_t(300 * 300), 200);
    // The record is re-filled so the zero count and zero byte 8 can only come from the call
    // itself.
    record.fill(0xA5);
    EXPECT_EQ(MNT_GetCharacter(flat.data(), 300, 300, record.data(), 1024, &info), 1);
    EXPECT_EQ(CountOf(record.data()), 0);
    EXPECT_EQ(record[8], 0);
}

TEST(Exports, WideImageIsCutInACopyNotInTheCallersBuffer)
{
    const std::vector<BYTE> image = FingerLikeImage(600, 400);
    // A full copy is taken before the call, so the equality check below covers every pixel of the
    // caller's buffer.
    const std::vector<BYTE> before = image;
    std::array<unsigned char, 1024> record{};
    MntImageInfo info{};
    ASSERT_EQ(MNT_GetCharacter(image.data(), 600, 400, record.data(), 1024, &info), 1);
    EXPECT_EQ(image, before);
    EXPECT_EQ(int16_t(record[0] | (record[1] << 8)), 200);
    EXPECT_EQ(int16_t(record[2] | (record[3] << 8)), 256);
}

TEST(Exports, SecondNamesBehaveTheSame)
{
    const std::vector<BYTE> image = FingerLikeImage(240, 260);
    std::array<unsigned char, 1024> a{}, b{};
    MntImageInfo ia{}, ib{};
    ASSERT_EQ(MNT_GetCharacter(image.data(), 240, 260, a.data(), 1024, &ia), 1);
    ASSERT_EQ(FINGER_GetFeature(image.data(), 240, 260, b.data(), 1024, &ib), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ia.goodCount, ib.goodCount);
    // The gallery holds a random record at index 0 and the probe itself at index 1, so both search
    // names must return 1.
    const TestRecord moved = MakeRecord(RandomMinutiae(30, 2));
    EXPECT_EQ(MNT_Verify(a.data(), moved.data()), FINGER_Verify(a.data(), moved.data()));
    EXPECT_EQ(MNT_Verify(a.data(), a.data()), FINGER_Verify(a.data(), a.data()));
    EXPECT_EQ(MNT_GetMntQuality(a.data(), 240, 260, &ia), FINGER_GetFeatureQuality(a.data(), 240, 260, &ia));
    const unsigned char* gallery[] = { moved.data(), a.data() };
    EXPECT_EQ(MNT_Search(gallery, 2, a.data()), 1);
    EXPECT_EQ(FINGER_Search(gallery, 2, a.data()), 1);
}

TEST(Exports, NullAndHostileTemplatesAreSafe)
{
    const TestRecord good = MakeRecord(RandomMinutiae(40, 3));
    // A corrupt count: read as the record's 126 entries, never beyond.
    TestRecord hostile = MakeRecord(RandomMinutiae(40, 4));
    PutLE16(hostile, 1020, 32767);
    const MntImageInfo info{ 100, 100, 100 };
    EXPECT_EQ(MNT_Verify(nullptr, good.data()), 0);
    EXPECT_EQ(MNT_Verify(good.data(), nullptr), 0);
    EXPECT_LT(MNT_Verify(hostile.data(), good.data()), MNT_MATCH_THRESHOLD);
    EXPECT_LT(MNT_Verify(good.data(), hostile.data()), MNT_MATCH_THRESHOLD);
    EXPECT_EQ(MNT_GetMntQuality(nullptr, 500, 500, &info), 0);
    EXPECT_EQ(MNT_GetMntQuality(good.data(), 500, 500, nullptr), 0);
    EXPECT_LE(MNT_GetMntQuality(hostile.data(), 500, 500, &info), 100);
    EXPECT_EQ(MNT_GetMntQuality(good.data(), 0, 500, &info), 0);
    EXPECT_EQ(MNT_Search(nullptr, 3, good.data()), -1);
    std::vector<TestRecord> others;
    // Every tenth record (i = 0, 10, …, 110) is built with 32767 in place of 40. Index 7 then
    // becomes the hostile record, and the good record is appended at index 120, giving 121
    // entries.
    for (uint32_t i = 0; i < 120; ++i) others.push_back(MakeRecord(RandomMinutiae(40, 500 + i), i % 10 ? 40 : 32767));
    std::vector<const unsigned char*> gallery;
    for (const TestRecord& r : others) gallery.push_back(r.data());
    gallery[7] = hostile.data();
    gallery.push_back(good.data());
    // A count of 0 and a count of 2561 are both refused, as is a null probe.
    EXPECT_EQ(MNT_Search(gallery.data(), 0, good.data()), -1);
    EXPECT_EQ(MNT_Search(gallery.data(), 2561, good.data()), -1);
    EXPECT_EQ(MNT_Search(gallery.data(), 121, nullptr), -1);
    EXPECT_EQ(MNT_Search(gallery.data(), 121, good.data()), 120);
    const int nFound = MNT_Search(gallery.data(), 121, hostile.data());  // its junk entries may sink its own score
    EXPECT_TRUE(nFound == 7 || nFound == -1) << nFound;
    // A count of 100 leaves out index 120, so the good probe has no match among the records it is
    // given.
    EXPECT_EQ(MNT_Search(gallery.data(), 100, good.data()), -1);
}

TEST(Exports, CallsFromSeveralThreadsGiveTheSameResults)
{
    const std::vector<BYTE> image = FingerLikeImage(220, 240);
    std::array<unsigned char, 1024> expected{};
    MntImageInfo info{};
    ASSERT_EQ(MNT_GetCharacter(image.data(), 220, 240, expected.data(), 1024, &info), 1);
    const int nSelf = MNT_Verify(expected.data(), expected.data());
    std::vector<TestRecord> gallery;
    for (uint32_t i = 0; i < 130; ++i) gallery.push_back(MakeRecord(RandomMinutiae(35, 900 + i)));
    std::vector<const unsigned char*> pointers;
    for (const TestRecord& r : gallery) pointers.push_back(r.data());
    pointers[117] = expected.data();

    // Each thread counts its failures in its own slot, so no two threads write the same element
    // and the counters need no lock.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        // Four threads each run three rounds of extraction, verification and search at the same
        // time. Each result must equal what a single call produced before the threads started,
        // with the probe found at index 117.
        threads.emplace_back([&, t] {
            for (int n = 0; n < 3; ++n) {
                std::array<unsigned char, 1024> record{};
                MntImageInfo mine{};
                if (MNT_GetCharacter(image.data(), 220, 240, record.data(), 1024, &mine) != 1 || record != expected)
                    ++failures[t];
                if (MNT_Verify(record.data(), expected.data()) != nSelf) ++failures[t];
                if (MNT_Search(pointers.data(), int(pointers.size()), expected.data()) != 117) ++failures[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int n : failures) EXPECT_EQ(n, 0);
}

TEST(Exports, TemplatesOfRealImagesStayTheSame)
{
    const std::string data = TVR_DATA_DIR;
    // The test is skipped, not failed, when the shared data directory is unset or an image is
    // missing.
    if (data.empty()) GTEST_SKIP() << "no shared data";
    const struct { const char* pszFile; uint64_t nHash; int nCount; } cases[] = {
        { "fingerprints/fvc2002_DB1_B/101_1.tif", 0xe3f615adf5ed1905ull, 21 },
        { "fingerprints/fvc2002_DB2_B/101_1.tif", 0x3132b1c7b3952f92ull, 56 },
    };
    for (const auto& c : cases) {
        const auto image = LoadGreyImage(std::filesystem::path(data) / c.pszFile);
        if (!image) GTEST_SKIP() << "missing " << c.pszFile;
        std::array<unsigned char, 1024> record{};
        MntImageInfo info{};
        ASSERT_EQ(MNT_GetCharacter(image->pixels.data(), image->nWidth, image->nHeight, record.data(), 1024, &info), 1);
        EXPECT_EQ(CountOf(record.data()), c.nCount) << c.pszFile;
        // On a mismatch the actual hash is printed in hex, so a changed template shows its new
        // value.
        EXPECT_EQ(Fnv1a(record.data(), record.size()), c.nHash) << c.pszFile << std::hex << " hash "
                                                                << Fnv1a(record.data(), record.size());
        // Beyond the exact bytes, each template must also score above 2000 against itself and give
        // a quality above 40.
        EXPECT_GT(MNT_Verify(record.data(), record.data()), 2000);
        EXPECT_GT(MNT_GetMntQuality(record.data(), image->nWidth, image->nHeight, &info), 40);
    }
}
