// EF.COM, DG1, the walk through DG2 and the facial record.
#include <gtest/gtest.h>

#include "DataGroups.h"
#include "FaceRecord.h"
#include "PassportData.h"
#include "Tlv.h"

TEST(ChipReadDataGroups, EfComTagListBecomesTheMask)
{
    // The tag list 61 75 sets bits 0 and 1. Sixteen known tags set all sixteen bits, and 77, 60
    // and 99 are skipped. A file without 5C, or an empty one, gives mask 0. Another outer tag, a
    // length past the file or a truncated child gives TLV_ERR_BER, and a five-byte child length
    // gives TLV_ERR_LENGTH.
    const struct {
        const char* pszName;
        Bytes file;
        int nResult;
        WORD wMask;
    } cases[] = {
        {"DG1 and DG2", FromHex("60 14 5F01 04 30313037 5F36 06 303430303030 5C 02 6175"), 0, 0x0003},
        {"every group, unknown tags ignored", BuildEfCom(FromHex("61 75 63 76 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 77 60 99")),
         0, 0xFFFF},
        {"no tag list", FromHex("60 07 5F01 04 30313037"), 0, 0},
        {"empty", FromHex("60 00"), 0, 0},
        {"another file", FromHex("61 04 5C 02 6175"), TLV_ERR_BER, 0},
        {"longer than the file", FromHex("60 08 5C 02 6175"), TLV_ERR_BER, 0},
        {"child broken", FromHex("60 05 5C 02 6175 5F"), TLV_ERR_BER, 0},
        {"child length of five bytes", FromHex("60 07 5C 85 0000000001"), TLV_ERR_LENGTH, 0},
    };
    for (const auto& c : cases) {
        // Starting from 0xBEEF shows that a successful parse sets the whole mask rather than
        // adding bits to it.
        WORD wMask = 0xBEEF;
        EXPECT_EQ(ParseEfCom(c.file, wMask), c.nResult) << c.pszName;
        if (c.nResult == 0) {
            EXPECT_EQ(wMask, c.wMask) << c.pszName;
        }
    }
}

TEST(ChipReadDataGroups, Dg1MustBeOneWellFormedElement)
{
    // An empty 61 element passes. An outer 60, an inner length past its parent, or a file one byte
    // short is refused.
    EXPECT_EQ(CheckDg1(BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2)), 0);
    EXPECT_EQ(CheckDg1(FromHex("61 00")), 0);
    EXPECT_EQ(CheckDg1(FromHex("60 03 5F1F 00")), TLV_ERR_BER);
    EXPECT_EQ(CheckDg1(FromHex("61 05 5F1F 04 4142")), TLV_ERR_BER);
    const Bytes dg1 = BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2);
    EXPECT_EQ(CheckDg1(std::span(dg1).first(dg1.size() - 1)), TLV_ERR_BER);
}

TEST(ChipReadDataGroups, Dg2WalkFindsTheBiometricBlock)
{
    const Bytes record = BuildFaceRecord(FakeJpeg(100), 0);
    // Both 5F2E and 7F2E are accepted as the data block tag, and the block found is exactly the
    // record's bytes.
    for (uint32_t nTag : {0x5F2Eu, 0x7F2Eu}) {
        const Bytes dg2 = BuildDg2(record, nTag);
        std::span<const BYTE> block;
        ASSERT_EQ(FindBiometricBlock(dg2, 2, block), 0) << std::hex << nTag;
        EXPECT_EQ(Bytes(block.begin(), block.end()), record);
    }

    const Bytes header = MakeTlv(0xA1, MakeTlv(0x80, Bytes{1, 1}));
    const Bytes data = MakeTlv(0x5F2E, record);
    const Bytes dg2 = BuildDg2(record);
    // Builds 75 around 7F61, which holds the instance count 02 01 and one 7F60 template with the
    // given contents.
    auto wrap = [](const Bytes& templateContents) {
        return MakeTlv(0x75, MakeTlv(0x7F61, Concat({MakeTlv(0x02, Bytes{1}), MakeTlv(0x7F60, templateContents)})));
    };
    const struct {
        const char* pszName;
        Bytes file;
        int nDataGroup;
    } broken[] = {
        {"no biometric header template", wrap(data), 2},
        {"data block tagged 5F2F", wrap(Concat({header, MakeTlv(0x5F2F, record)})), 2},
        {"data block missing", wrap(header), 2},
        {"DG3 tag asked for", BuildDg2(record), 3},
        {"data group 5", BuildDg2(record), 5},
        {"no instance count", MakeTlv(0x75, MakeTlv(0x7F61, MakeTlv(0x7F60, Concat({header, data})))), 2},
        {"no group template", MakeTlv(0x75, MakeTlv(0x7F60, Concat({header, data}))), 2},
        {"cut short", Bytes(dg2.begin(), dg2.end() - 1), 2},
    };
    // Each case removes or retags one level of that nesting, asks for a group whose tag the file
    // lacks, or cuts the file, and must give TLV_ERR_BER.
    for (const auto& c : broken) {
        std::span<const BYTE> block;
        EXPECT_EQ(FindBiometricBlock(c.file, c.nDataGroup, block), TLV_ERR_BER) << c.pszName;
    }
}

TEST(ChipReadFaceRecord, UnpacksEveryImageAndItsFields)
{
    const Bytes first = FakeJpeg(50, 1), second = FakeJpeg(70, 2);
    Bytes record = BuildFaceRecord(first, 0, 2);
    const Bytes secondRecord = BuildFaceRecord(second, 1);
    // Two images: the second one's data block appended, header count and length updated.
    record.insert(record.end(), secondRecord.begin() + 14, secondRecord.end());
    // The image count is two big-endian bytes at offsets 12 and 13; only the low byte changes.
    record[13] = 2;
    const uint32_t cbRecord = uint32_t(record.size());
    // The record length is four big-endian bytes at offset 8, rewritten for the longer record.
    for (int i = 0; i < 4; ++i) record[8 + size_t(i)] = uint8_t(cbRecord >> (24 - 8 * i));

    auto face = UnpackFaceRecord(record);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->dwRecordLength, cbRecord);
    ASSERT_EQ(face->images.size(), 2u);
    EXPECT_EQ(face->images[0].wFeaturePoints, 2);
    EXPECT_EQ(face->images[0].nImageDataType, 0);
    EXPECT_EQ(face->images[0].wWidth, 240);
    EXPECT_EQ(face->images[0].wHeight, 320);
    EXPECT_EQ(face->images[0].nGender, 1);
    EXPECT_EQ(Bytes(face->images[0].image.begin(), face->images[0].image.end()), first);
    EXPECT_EQ(face->images[1].nImageDataType, FACE_IMAGE_DATA_JPEG2000);
    EXPECT_EQ(Bytes(face->images[1].image.begin(), face->images[1].image.end()), second);
}

TEST(ChipReadFaceRecord, RefusesWhatWouldLeadOutsideTheBlock)
{
    const Bytes good = BuildFaceRecord(FakeJpeg(40), 0, 1);
    // Copies the good record and overwrites bytes from nPos.
    auto with = [&](size_t nPos, std::initializer_list<uint8_t> bytes) {
        Bytes changed = good;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + ptrdiff_t(nPos));
        return changed;
    };
    // The changed offsets are 0 for the identifier, 3 for its terminator, 4 for the version, 8 for
    // the record length, 12 for the image count, 14 for the data length (31 is too small, 4096 too
    // large) and 18 for the feature points.
    const struct {
        const char* pszName;
        Bytes record;
    } cases[] = {
        {"version 020", with(4, {'0', '2', '0'})},
        {"identifier FAB", with(0, {'F', 'A', 'B'})},
        {"identifier not terminated", with(3, {'X'})},
        {"record longer than the block", with(8, {0x00, 0x01, 0x00, 0x00})},
        {"image count beyond the data", with(12, {0x00, 0x02})},
        {"data length below its fixed parts", with(14, {0x00, 0x00, 0x00, 0x1F})},
        {"data length beyond the block", with(14, {0x00, 0x00, 0x10, 0x00})},
        {"feature points beyond the block", with(18, {0xFF, 0xFF})},
        {"header only", Bytes(good.begin(), good.begin() + 14)},
        {"header cut", Bytes(good.begin(), good.begin() + 13)},
        {"two bytes: only a count would fit", Bytes{0x00, 0x01}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) EXPECT_FALSE(UnpackFaceRecord(c.record)) << c.pszName;

    // No image at all is a record, but one the reader finds nothing in.
    auto none = UnpackFaceRecord(with(12, {0x00, 0x00}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->images.empty());
}
