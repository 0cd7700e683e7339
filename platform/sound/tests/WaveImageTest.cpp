/*
 * Checks ParseWaveImage and WaveImageLength on images built byte by byte with CWaveBuilder. The
 * cases are: a stereo PCM image with a padded odd chunk ahead of its format, an image followed by
 * stray bytes, and a table of broken images, each paired with the fault code it must produce.
 */
#include <gtest/gtest.h>

#include "WaveFixture.h"
#include "sound/WaveImage.h"

TEST(WaveImage, PcmImageGivesItsFormatAndDurationPastOtherChunks)
{
    // An odd-sized chunk with its pad byte before the format.
    const std::vector<BYTE> image =
        CWaveBuilder().Text("LIST").U32(3).Bytes(3).Bytes(1).Format(1, 2, 8000, 32000, 4, 16).Data(16000).Riff();
    // The parser has to skip the 3-byte LIST chunk and its pad byte to reach "fmt ".
    Result<WaveFormat> format = ParseWaveImage(image);
    ASSERT_TRUE(format) << format.Error();
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->samplesPerSec, 8000u);
    EXPECT_EQ(format->cbData, 16000u);
    // 16000 bytes at 32000 bytes a second give 500 ms.
    EXPECT_EQ(format->dwDurationMs, 500u);
    EXPECT_EQ(DescribeWaveFormat(*format), "PCM 8000 Hz 16-bit 2 ch");
    // Riff() sizes the header exactly, so the length read from the header equals the whole vector.
    EXPECT_EQ(WaveImageLength(image), image.size());

    // Bytes after the RIFF chunk are not the image's.
    std::vector<BYTE> padded = HalfSecondWave();
    // Seven bytes past the RIFF size must not change the result.
    padded.insert(padded.end(), 7, 0xEE);
    format = ParseWaveImage(padded);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->dwDurationMs, 500u);
}

TEST(WaveImage, MalformedImagesAreRefusedWithTheirFault)
{
    std::vector<BYTE> riffTooLong = HalfSecondWave();
    // Byte 4 is the low byte of the RIFF size. For HalfSecondWave it is 70 of 22086, so adding 1
    // does not carry.
    riffTooLong[4] += 1;   // claims one byte more than there is
    std::vector<BYTE> riffHuge = HalfSecondWave();
    riffHuge[4] = riffHuge[5] = riffHuge[6] = riffHuge[7] = 0xFF;
    // The RIFF size fits, the data chunk does not.
    std::vector<BYTE> dataCut =
        CWaveBuilder().Format(1, 1, 22050, 44100, 2, 16).Text("data").U32(22050).Bytes(22049, 0x80).Riff();
    // Each row pairs an image with its expected fault. "riff-size-below-form" claims 2 of the 4
    // form bytes. "chunk-header-cut" leaves 2 bytes where a chunk header needs 8. "format-short"
    // has a 14-byte format chunk. "no-format" holds only an empty LIST chunk.
    const struct {
        const char* pszName;
        std::vector<BYTE> image;
        long nFault;
    } cases[] = {
        {"empty", {}, WAVE_NOT_RIFF},
        {"header-only", CWaveBuilder().Text("RIFF").Build(), WAVE_NOT_RIFF},
        {"rifx", CWaveBuilder().Text("RIFX").U32(4).Text("WAVE").Build(), WAVE_NOT_RIFF},
        {"not-wave", CWaveBuilder().Text("RIFF").U32(4).Text("AVI ").Build(), WAVE_NOT_RIFF},
        {"riff-size-below-form", CWaveBuilder().Text("RIFF").U32(2).Text("WA").Build(), WAVE_BAD_RIFF_SIZE},
        {"riff-size-beyond-image", riffTooLong, WAVE_BAD_RIFF_SIZE},
        {"riff-size-ffffffff", riffHuge, WAVE_BAD_RIFF_SIZE},
        {"data-chunk-cut", dataCut, WAVE_CHUNK_OVERRUN},
        {"chunk-header-cut", CWaveBuilder().Format(1, 1, 8000, 8000, 1, 8).Text("da").Riff(), WAVE_CHUNK_OVERRUN},
        {"data-before-format", CWaveBuilder().Data(4).Format(1, 1, 8000, 8000, 1, 8).Riff(), WAVE_NO_FORMAT},
        {"format-short", CWaveBuilder().Text("fmt ").U32(14).Bytes(14, 1).Data(4).Riff(), WAVE_NO_FORMAT},
        {"no-format", CWaveBuilder().Text("LIST").U32(0).Riff(), WAVE_NO_FORMAT},
        {"no-channels", CWaveBuilder().Format(1, 0, 8000, 8000, 1, 8).Data(4).Riff(), WAVE_BAD_FORMAT},
        {"no-byte-rate", CWaveBuilder().Format(1, 1, 8000, 0, 1, 8).Data(4).Riff(), WAVE_BAD_FORMAT},
        {"no-block-align", CWaveBuilder().Format(1, 1, 8000, 8000, 0, 8).Data(4).Riff(), WAVE_BAD_FORMAT},
        {"no-data", CWaveBuilder().Format(1, 1, 8000, 8000, 1, 8).Riff(), WAVE_NO_DATA},
    };
    // Every image must fail, and with its own code; the case name is printed when a row does not.
    for (const auto& c : cases) {
        Result<WaveFormat> format = ParseWaveImage(c.image);
        ASSERT_FALSE(format) << c.pszName;
        EXPECT_EQ(format.Error(), c.nFault) << c.pszName;
    }
}
