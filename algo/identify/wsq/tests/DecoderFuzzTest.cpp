#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "WsqTestSupport.h"

// Thousands of damaged streams: flipped, inserted and deleted bytes, lengths
// and table bytes set at random, and cuts at every length. The decoder
// answers each with a pixel count or a negative code and never writes past
// the caller's pixels; the sanitizer build checks every read.
TEST(WsqDecoderFuzz, DamagedStreamsNeverOverrun)
{
    const std::vector<std::vector<uint8_t>> seeds = {
        *wsqtest::Encode(wsqtest::RidgeImage(96, 96), 96, 96),
        *wsqtest::Encode(wsqtest::RidgeImage(64, 80, 3), 64, 80, 2),
        *wsqtest::Encode(std::vector<uint8_t>(70 * 70, 30), 70, 70),
    };
    constexpr size_t CAPACITY = 128 * 128;
    constexpr size_t GUARD = 64;
    std::vector<uint8_t> pixels(CAPACITY + GUARD);
    auto decode = [&](const std::vector<uint8_t>& stream) -> int64_t {
        std::fill(pixels.begin() + CAPACITY, pixels.end(), 0xA5);
        WsqDecodeParams params;
        params.words.fill(-1);
        const int64_t n = WsqDecodeImage(stream, std::span<uint8_t>(pixels.data(), CAPACITY), params);
        EXPECT_TRUE(n < 0 || size_t(n) <= CAPACITY);
        for (size_t i = CAPACITY; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0xA5) << "written past the end";
        return n;
    };

    int nDecoded = 0;
    for (const auto& seed : seeds) {
        ASSERT_GT(decode(seed), 0);
        for (size_t n = 0; n < seed.size(); ++n) decode({seed.begin(), seed.begin() + std::ptrdiff_t(n)});
    }
    std::mt19937 random(2024);
    for (int i = 0; i < 6000; ++i) {
        std::vector<uint8_t> stream = seeds[size_t(i) % seeds.size()];
        const int nEdits = 1 + int(random() % 4);
        for (int e = 0; e < nEdits; ++e) {
            const size_t p = random() % stream.size();
            switch (random() % 6) {
            case 0: stream[p] ^= uint8_t(1u << (random() % 8)); break;
            case 1: stream[p] = uint8_t(random()); break;
            case 2: stream.insert(stream.begin() + std::ptrdiff_t(p), uint8_t(random())); break;
            case 3: if (stream.size() > 4) stream.erase(stream.begin() + std::ptrdiff_t(p)); break;
            case 4:  // the bytes after a marker: lengths, table identifiers, counts
                for (size_t q = 0; q + 3 < stream.size(); ++q)
                    if (stream[q] == 0xFF && stream[q + 1] >= 0xA2 && stream[q + 1] <= 0xA8 && random() % 3 == 0) {
                        stream[q + 2 + random() % 2] = uint8_t(random());
                        break;
                    }
                break;
            default: stream[p] = 0xFF; break;
            }
        }
        if (decode(stream) >= 0) ++nDecoded;
    }
    EXPECT_GT(nDecoded, 100);  // many damaged streams still decode to something
}
