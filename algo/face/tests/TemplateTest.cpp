/*
 * Tests the face template encoder and decoder against exact byte layouts: a 64-byte head whose
 * bytes 0-3 hold the total length big-endian and whose byte 12 holds a check byte, then blocks of
 * 255, a tag, a four-byte big-endian length and data, closed by 255 255. A sample record is
 * encoded against a fixed head, measured, compared byte for byte, decoded and encoded again.
 * Corrupt templates, from single flipped bits to hostile block lengths and random edits with the
 * length and check byte mended, must be refused or decoded within bounds, and successful decodes
 * are released through FreeTemplateRecord.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "FaceMessages.h"
#include "FaceTemplate.h"

namespace {

// Bytes 4-5 and 6-7 are big-endian 16-bit values (0x0140 = 320, 0x00F0 = 240); bytes 9 and 11
// reappear as face words 8 and 10 after decoding, and byte 40 is looked for in the output to show
// head bytes are carried.
std::vector<BYTE> MakeHeader()
{
    std::vector<BYTE> header(64, 0);
    header[4] = 0x01;  // width 320
    header[5] = 0x40;
    header[6] = 0x00;  // height 240
    header[7] = 0xF0;
    header[9] = 7;
    // 250 read as a signed byte is 250 - 256 = -6.
    header[11] = 250;  // decodes to -6
    header[40] = 0x5A;
    return header;
}

// A record as extraction with detection makes it: face, eyes, one block of 400 values.
struct SampleRecord {
    FaceRecord face{};
    EyeRecord eyes{};
    std::vector<float> values = std::vector<float>(400);
    FaceTemplateRecord record{};

    // Face words 0..7 become -1, 9, 19, ... 69; the 400 floats run -13.0, -12.75, ... 86.75 and
    // take 400 * 4 = 1600 bytes, which cbValues[0] must match; false leaves pFace null and drops
    // the 23-byte face block.
    explicit SampleRecord(bool bWithFace = true)
    {
        for (int i = 0; i < 8; ++i) face.words[i] = 10 * i - 1;  // corner 0 x is -1
        face.words[13] = 255;
        eyes = EyeRecord{180, 90, 120, 92, 77, {255, 255}, {0, 0}};
        for (size_t i = 0; i < values.size(); ++i) values[i] = float(i) * 0.25f - 13.0f;
        record.pFace = bWithFace ? &face : nullptr;
        record.pEyes = &eyes;
        record.nBlocks = 1;
        record.versions[0] = TVRFACE_VERSION;
        record.types[0] = FACE_FEATURE_TYPE;
        record.cbValues[0] = 1600;
        record.pValues[0] = values.data();
    }
};

// The buffer is prefilled with 0xA5 and trimmed to the written length, so later size checks see
// only what the encoder wrote.
std::vector<BYTE> Encode(const FaceTemplateRecord& record)
{
    const std::vector<BYTE> header = MakeHeader();
    std::vector<BYTE> buffer(4000, 0xA5);
    int cbLength = 0;
    const TemplateStatus status = EncodeTemplate(record, header.data(), buffer, cbLength);
    EXPECT_EQ(status.nResult, 0);
    buffer.resize(size_t(cbLength));
    return buffer;
}

// Stores the vector's own size big-endian in bytes 0-3 and recomputes the check byte at 12, so an
// edited template passes the size and checksum tests and the block walk is what meets the edit;
// vectors of 12 bytes or fewer get no check byte.
void SetStoredLength(std::vector<BYTE>& bytes)
{
    const uint32_t n = uint32_t(bytes.size());
    bytes[0] = BYTE(n >> 24);
    bytes[1] = BYTE(n >> 16);
    bytes[2] = BYTE(n >> 8);
    bytes[3] = BYTE(n);
    if (bytes.size() > 12) bytes[12] = TemplateCheckByte(bytes);
}

}  // namespace

// 1725 = 64 head + face block 6 + 17 + eye block 6 + 10 + feature block 6 + 1614 + end marker 2;
// without the face, 1725 - 23 = 1702; an empty record is the head plus 255 255, 66 bytes, whose
// stored length's low byte reads 66.
TEST(FaceTemplate, LengthsOfTheThreeShapes)
{
    SampleRecord withFace(true), withoutFace(false);
    EXPECT_EQ(Encode(withFace.record).size(), 1725u);
    EXPECT_EQ(Encode(withoutFace.record).size(), 1702u);
    const FaceTemplateRecord empty{};
    const std::vector<BYTE> bytes = Encode(empty);
    ASSERT_EQ(bytes.size(), 66u);
    EXPECT_EQ(bytes[64], 255);
    EXPECT_EQ(bytes[65], 255);
    EXPECT_EQ(bytes[3], 66);
    EXPECT_EQ(bytes[12], TemplateCheckByte(bytes));
}

TEST(FaceTemplate, LayoutOfTheBlocks)
{
    SampleRecord sample;
    const std::vector<BYTE> bytes = Encode(sample.record);
    // Face block: 255, 16, length 17, corner 0 x = -1 as 255 255.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 64, bytes.begin() + 72),
              (std::vector<BYTE>{255, 16, 0, 0, 0, 17, 255, 255}));
    // Face data starts at 70, so offset 86 is the last of its 17 bytes.
    EXPECT_EQ(bytes[64 + 22], 255);  // face byte 52
    // Eye block at 87.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 87, bytes.begin() + 95), (std::vector<BYTE>{255, 17, 0, 0, 0, 10, 0, 180}));
    // Feature block at 103: tag 32, length 1614, version, its text, two zeros.
    const std::vector<BYTE> head(bytes.begin() + 103, bytes.begin() + 123);
    // 0x064E = 1614 = 4 version bytes + a 10-byte text field + 1600 value bytes.
    EXPECT_EQ(head, (std::vector<BYTE>{255, 32, 0, 0, 0x06, 0x4E, 1, 3, 1, 0, '1', '.', '3', '.', '1', '.', '0', 0, 0, 0}));
    // Header bytes carried.
    EXPECT_EQ(bytes[40], 0x5A);
    EXPECT_EQ(bytes[5], 0x40);
}

// Face words come from both blocks and head: words 8 and 10 take head bytes 9 and 11, and corner
// words come back as unsigned 16-bit values.
TEST(FaceTemplate, DecodeRestoresTheRecordAndItsQuirks)
{
    SampleRecord sample;
    const std::vector<BYTE> bytes = Encode(sample.record);
    FaceTemplateRecord record{};
    ASSERT_EQ(DecodeTemplate(bytes, record).nResult, 0);
    ASSERT_NE(record.pFace, nullptr);
    EXPECT_EQ(record.pFace->words[0], 65535);  // -1 comes back unsigned
    EXPECT_EQ(record.pFace->words[3], 29);
    EXPECT_EQ(record.pFace->words[8], 7);
    EXPECT_EQ(record.pFace->words[10], -6);  // header byte 11 = 250
    EXPECT_EQ(record.pFace->words[13] & 0xFF, 255);
    EXPECT_EQ(record.pEyes->nFirstX, 180);
    EXPECT_EQ(record.pEyes->nScore, 0);  // the score is not in a template
    EXPECT_EQ(record.pEyes->markers[1], 255);
    ASSERT_EQ(record.nBlocks, 1);
    EXPECT_EQ(record.cbValues[0], 1600);
    EXPECT_EQ(record.versions[0], TVRFACE_VERSION);
    EXPECT_EQ(0, std::memcmp(record.pValues[0], sample.values.data(), 1600));

    // Encoding the decoded record again with the template's head gives the same bytes.
    std::vector<BYTE> again(2000);
    int cbLength = 0;
    // The encoded template serves as the head here, so a byte-for-byte match also shows decoding
    // kept everything the encoder writes.
    ASSERT_EQ(EncodeTemplate(record, bytes.data(), again, cbLength).nResult, 0);
    again.resize(size_t(cbLength));
    EXPECT_EQ(again.size(), bytes.size());
    // Corner -1 became 65535, whose low half is the same two bytes.
    EXPECT_EQ(again, bytes);
    // Release nulls the owned pointers but keeps nBlocks, so the count alone does not mean values
    // are still readable.
    FreeTemplateRecord(record);
    EXPECT_EQ(record.pFace, nullptr);
    EXPECT_EQ(record.pValues[0], nullptr);
    EXPECT_EQ(record.nBlocks, 1);  // the count stays
}

TEST(FaceTemplate, WithoutFaceBlockTheRecordsAreStillMade)
{
    const FaceTemplateRecord empty{};
    const std::vector<BYTE> bytes = Encode(empty);
    FaceTemplateRecord record{};
    ASSERT_EQ(DecodeTemplate(bytes, record).nResult, 0);
    ASSERT_NE(record.pFace, nullptr);
    ASSERT_NE(record.pEyes, nullptr);
    // With no face or eye block the decoder still allocates both records; only head-derived words
    // such as word 10 carry values.
    EXPECT_EQ(record.pFace->words[0], 0);
    EXPECT_EQ(record.pFace->words[10], -6);
    EXPECT_EQ(record.pEyes->markers[0], 0);
    EXPECT_EQ(record.nBlocks, 0);
    FreeTemplateRecord(record);
}

TEST(FaceTemplate, EverySingleChangedByteIsRefused)
{
    SampleRecord sample;
    const std::vector<BYTE> bytes = Encode(sample.record);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<BYTE> changed = bytes;
        // Flipping the low bit at each offset: bytes 0-3 alter the stored length and give -2,
        // every other byte, the check byte included, gives -3, and a refused decode leaves pFace
        // null.
        changed[i] ^= 0x01;
        FaceTemplateRecord record{};
        const TemplateStatus status = DecodeTemplate(changed, record);
        ASSERT_EQ(status.nResult, i < 4 ? -2 : -3) << "byte " << i;
        EXPECT_STREQ(status.pszMessage, i < 4 ? MSG_SIZE_MISMATCH : MSG_CHECKSUM);
        EXPECT_EQ(record.pFace, nullptr);
    }
}

TEST(FaceTemplate, TagThirtyThreeKeptAndUnknownTagsSkipped)
{
    SampleRecord sample(false);
    sample.record.types[0] = FACE_FEATURE_TYPE_OTHER;
    std::vector<BYTE> bytes = Encode(sample.record);
    // Put an unknown block (tag 99, three bytes) before the end marker.
    bytes.insert(bytes.end() - 2, {255, 99, 0, 0, 0, 3, 1, 2, 3});
    // The nine inserted bytes make the stored length and check byte stale; mending them lets tag
    // 99 reach the block walk, which skips it and keeps the one feature block with its other type.
    SetStoredLength(bytes);
    FaceTemplateRecord record{};
    ASSERT_EQ(DecodeTemplate(bytes, record).nResult, 0);
    EXPECT_EQ(record.nBlocks, 1);
    EXPECT_EQ(record.types[0], FACE_FEATURE_TYPE_OTHER);
    FreeTemplateRecord(record);
}

TEST(FaceTemplate, ShortCapacityLeavesTheBufferAlone)
{
    SampleRecord sample;
    const std::vector<BYTE> header = MakeHeader();
    // 1724 is one byte short of the 1725 this record needs; refusal must leave cbLength and all
    // the 0xA5 filler as they were.
    std::vector<BYTE> buffer(1724, 0xA5);
    int cbLength = 12345;
    const TemplateStatus status = EncodeTemplate(sample.record, header.data(), buffer, cbLength);
    EXPECT_EQ(status.nResult, -2);
    EXPECT_STREQ(status.pszMessage, MSG_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(cbLength, 12345);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), 1724);
}

TEST(FaceTemplate, RecordsThatCannotBeEncodedAreRefused)
{
    const std::vector<BYTE> header = MakeHeader();
    FaceTemplateAttachment attachment{};
    // Shared by all cases but attached only by the last, whose negative cbData must be refused.
    attachment.cbData = -1;
    struct Case {
        const char* pszName;
        void (*change)(FaceTemplateRecord&, FaceTemplateAttachment&);
    };
    const Case cases[] = {
        {"17 blocks", [](FaceTemplateRecord& r, FaceTemplateAttachment&) { r.nBlocks = 17; }},
        {"negative count", [](FaceTemplateRecord& r, FaceTemplateAttachment&) { r.nBlocks = -1; }},
        {"length not whole values", [](FaceTemplateRecord& r, FaceTemplateAttachment&) { r.cbValues[0] = 1599; }},
        {"negative length", [](FaceTemplateRecord& r, FaceTemplateAttachment&) { r.cbValues[0] = -4; }},
        {"missing values", [](FaceTemplateRecord& r, FaceTemplateAttachment&) { r.pValues[0] = nullptr; }},
        {"negative attachment", [](FaceTemplateRecord& r, FaceTemplateAttachment& a) { r.pAttachment = &a; }},
    };
    // Each case changes a fresh sample, so one fault is present at a time; buffer[0] still 0xA5
    // shows refusal before the first byte is written.
    for (const Case& c : cases) {
        SampleRecord sample;
        c.change(sample.record, attachment);
        std::vector<BYTE> buffer(4000, 0xA5);
        int cbLength = 0;
        EXPECT_EQ(EncodeTemplate(sample.record, header.data(), buffer, cbLength).nResult, -1) << c.pszName;
        EXPECT_EQ(buffer[0], 0xA5) << c.pszName;
    }
}

TEST(FaceTemplate, AttachmentIsWrittenAndSkippedOnDecoding)
{
    SampleRecord sample(false);
    BYTE data[3] = {9, 8, 7};
    FaceTemplateAttachment attachment{};
    std::memcpy(attachment.head, "\x01\x02\x03\x04\x05", 5);
    attachment.cbData = 3;
    attachment.pData = data;
    sample.record.pAttachment = &attachment;
    const std::vector<BYTE> bytes = Encode(sample.record);
    // The attachment block is 6 bytes of tag and length, a 5-byte head and 3 data bytes (length
    // 8), just before the end marker; decoding passes over it and leaves pAttachment null.
    ASSERT_EQ(bytes.size(), 1702u + 11 + 3);
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 16, bytes.end()),
              (std::vector<BYTE>{255, 48, 0, 0, 0, 8, 1, 2, 3, 4, 5, 9, 8, 7, 255, 255}));
    FaceTemplateRecord record{};
    ASSERT_EQ(DecodeTemplate(bytes, record).nResult, 0);
    EXPECT_EQ(record.pAttachment, nullptr);
    FreeTemplateRecord(record);
}

// Templates whose check byte is right but whose blocks lie: each is refused
// without reading outside the bytes (the sanitizer build watches this).
TEST(FaceTemplate, HostileBlockStructuresAreRefused)
{
    struct Case {
        const char* pszName;
        std::vector<BYTE> blocks;  // after the 64-byte header
        int nExpected;
    };
    std::vector<BYTE> seventeen;
    // Each 20-byte block is a feature block of length 14, head only with no values, so only their
    // count of seventeen rules the template out.
    for (int i = 0; i < 17; ++i) seventeen.insert(seventeen.end(), {255, 32, 0, 0, 0, 14, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    seventeen.insert(seventeen.end(), {255, 255});
    // Lengths in the cases: 0x1000 runs far past the bytes; 0xFFFFFFF0 added to an offset in 32
    // bits would wrap below it; 2 and 1 are below the 17 and 10 the encoder writes; 4 is under the
    // 14-byte feature head; 15 leaves one value byte, not a whole float.
    const Case cases[] = {
        {"block past the end", {255, 32, 0, 0, 0x10, 0, 1, 2, 255, 255}, -3},
        {"length near 4 GiB", {255, 99, 0xFF, 0xFF, 0xFF, 0xF0, 255, 255}, -3},
        {"face block too short", {255, 16, 0, 0, 0, 2, 1, 2, 255, 255}, -3},
        {"eye block too short", {255, 17, 0, 0, 0, 1, 1, 255, 255}, -3},
        {"feature block under its head", {255, 32, 0, 0, 0, 4, 1, 3, 1, 0, 255, 255}, -3},
        {"values not whole", {255, 32, 0, 0, 0, 15, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 255, 255}, -3},
        {"seventeen feature blocks", seventeen, -3},
        {"no end marker", {255, 99, 0, 0, 0, 2, 1, 2}, -3},
        {"head cut short", {255, 99, 0, 0}, -3},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = MakeHeader();
        bytes.insert(bytes.end(), c.blocks.begin(), c.blocks.end());
        SetStoredLength(bytes);
        FaceTemplateRecord record{};
        const TemplateStatus status = DecodeTemplate(bytes, record);
        EXPECT_EQ(status.nResult, c.nExpected) << c.pszName;
        // A refused decode must leave the record's pointers null.
        EXPECT_EQ(record.pFace, nullptr) << c.pszName;
        EXPECT_EQ(record.pValues[0], nullptr) << c.pszName;
    }
    // Stored lengths below the empty template's 66 bytes.
    for (size_t cb : {0u, 3u, 4u, 65u}) {
        // 0 and 3 bytes cannot hold the length field and stay zero; 4 and 65 store their true size
        // but are shorter than the 66-byte empty template, so all give -2.
        std::vector<BYTE> bytes(cb, 0);
        if (cb >= 4) SetStoredLength(bytes);
        FaceTemplateRecord record{};
        EXPECT_EQ(DecodeTemplate(bytes, record).nResult, -2) << cb << " bytes";
    }
}

// Random changes with the length and check byte mended, so the walk itself
// meets them; run under the sanitizers in CI.
TEST(FaceTemplate, MutatedTemplatesNeverReadOutside)
{
    SampleRecord sample;
    FaceTemplateAttachment attachment{};
    BYTE data[4] = {1, 2, 3, 4};
    attachment.cbData = 4;
    attachment.pData = data;
    sample.record.pAttachment = &attachment;
    const std::vector<BYTE> original = Encode(sample.record);
    std::mt19937 random(2024);
    int nAccepted = 0;
    for (int n = 0; n < 5000; ++n) {
        std::vector<BYTE> bytes = original;
        const int nChanges = 1 + int(random() % 4);
        for (int k = 0; k < nChanges; ++k) {
            // Edits land at offset 64 or later, leaving the head in place; at most four erasures
            // from 1740 bytes keep the range non-empty.
            const size_t nAt = 64 + random() % (bytes.size() - 64);
            switch (random() % 3) {
            case 0: bytes[nAt] = BYTE(random()); break;
            case 1: bytes.erase(bytes.begin() + long(nAt)); break;
            default: bytes.insert(bytes.begin() + long(nAt), BYTE(random())); break;
            }
        }
        SetStoredLength(bytes);
        FaceTemplateRecord record{};
        const TemplateStatus status = DecodeTemplate(bytes, record);
        // With length and check byte mended a size mismatch cannot arise, so only acceptance or -3
        // is allowed.
        ASSERT_TRUE(status.nResult == 0 || status.nResult == -3) << status.nResult;
        if (status.nResult == 0) {
            ++nAccepted;
            ASSERT_LE(record.nBlocks, FACE_MAX_FEATURE_BLOCKS);
            for (int i = 0; i < record.nBlocks; ++i) {
                ASSERT_GE(record.cbValues[i], 0);
                // Reading each block's last float touches the end of its values, so a length
                // beyond what was allocated shows under the sanitizers; volatile keeps the read.
                volatile float f = record.cbValues[i] > 0 ? record.pValues[i][record.cbValues[i] / 4 - 1] : 0.0f;
                (void)f;
            }
        }
        FreeTemplateRecord(record);
    }
    // Edits that only alter value bytes keep the structure, so some mutants decode and the bounds
    // checks above run.
    EXPECT_GT(nAccepted, 0);
}
