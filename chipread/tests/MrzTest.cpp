// Splitting MRZ text and DG1 contents into fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Mrz.h"
#include "PassportData.h"

namespace {

// Copies exactly cb bytes, NULs included, so each comparison also checks the bytes after the text
// and not just up to the first NUL.
std::string Field(const char* p, size_t cb)
{
    return std::string(p, cb);
}

}  // namespace

TEST(ChipReadMrz, SplitsTheSpecimenFromTextAndFromDg1)
{
    const std::string text = std::string(SPECIMEN_LINE1) + std::string(SPECIMEN_LINE2);
    const std::string separated = std::string(SPECIMEN_LINE1) + "\n" + std::string(SPECIMEN_LINE2);
    const Bytes dg1 = BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2);  // 61 5B 5F 1F 58 and 88 characters
    // 93 = 2 for 61 5B, plus 3 for 5F 1F 58, plus the 88 MRZ characters; 5B is 91, which covers
    // the inner 3 + 88.
    ASSERT_EQ(dg1.size(), 93u);
    // 81 58 is the same 88 given in one following byte, so the inner element is 2 + 2 + 88 = 92 =
    // 5C; the decoder must accept both length forms.
    Bytes longForm = FromHex("61 5C 5F1F 81 58");  // the MRZ's length in the long form
    longForm.insert(longForm.end(), text.begin(), text.end());

    const std::string inputs[] = {text, separated, std::string(dg1.begin(), dg1.end()),
                                  std::string(longForm.begin(), longForm.end())};
    for (const std::string& input : inputs) {
        EP_MRZ_FIELDS fields;
        // The 0xA5 fill shows up any byte the decoder leaves unwritten; the NULs expected after
        // the names prove it zero-fills the rest of a field.
        std::memset(&fields, 0xA5, sizeof(fields));
        ASSERT_EQ(DecodeMrz(input, fields), 0) << input.size() << " bytes";
        EXPECT_EQ(Field(fields.documentCode, 1), "P");
        EXPECT_EQ(Field(fields.issuingState, 3), "UTO");
        EXPECT_EQ(Field(fields.surname, 16), std::string("ERIKSSON") + std::string(8, '\0'));
        // The single '<' inside the given names stays; only the filler run after them is dropped.
        EXPECT_EQ(Field(fields.givenNames, 16), std::string("ANNA<MARIA") + std::string(6, '\0'));
        EXPECT_EQ(Field(fields.documentNumber, 10), "L898902C<3");
        EXPECT_EQ(Field(fields.nationality, 3), "UTO");
        EXPECT_EQ(Field(fields.birthDate, 7), "6908061");
        EXPECT_EQ(Field(fields.sex, 1), "F");
        EXPECT_EQ(Field(fields.expiryDate, 7), "9406236");
        EXPECT_EQ(Field(fields.optionalData, 15), "ZE184226B<<<<<1");
        EXPECT_EQ(Field(fields.compositeCheck, 1), "4");
    }
    // 1+3+16+16+10+3+7+1+7+15+1 = 80: the fields fill the struct with no terminators between them.
    static_assert(sizeof(EP_MRZ_FIELDS) == 80);
}

TEST(ChipReadMrz, NamesAreCutAtTheirFieldsAndWithoutDoubleFillerRunToTheEnd)
{
    // Names longer than 16 are cut (VANDERSTEENHOVENLAAN), a leading "<<" gives an empty surname,
    // no "<<" makes the whole rest the surname, and given names run to the line end before the
    // cut.
    const struct {
        const char* pszLine1;
        const char* pszSurname;
        const char* pszGiven;
    } cases[] = {
        {"P<UTOVANDERSTEENHOVENLAAN<<JOHANNA<WILHELMIN", "VANDERSTEENHOVEN", "JOHANNA<WILHELMI"},
        {"P<UTO<<ANNA<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<", "", "ANNA"},
        {"P<UTOERIKSSON<ANNA<MARIA<FOO<BAR<BAZ<QUUX<AB", "ERIKSSON<ANNA<MA", ""},
        {"P<UTOERIKSSON<<ANNA<MARIA<FOO<BAR<BAZ<QUUX<A", "ERIKSSON", "ANNA<MARIA<FOO<B"},
    };
    for (const auto& c : cases) {
        const std::string line1(c.pszLine1);
        ASSERT_EQ(line1.size(), 44u) << c.pszLine1;
        EP_MRZ_FIELDS fields;
        ASSERT_EQ(DecodeMrz(line1 + std::string(SPECIMEN_LINE2), fields), 0);
        // strnlen stops at 16 because a full 16-byte field has no NUL.
        EXPECT_EQ(std::string(fields.surname, strnlen(fields.surname, 16)), c.pszSurname) << c.pszLine1;
        EXPECT_EQ(std::string(fields.givenNames, strnlen(fields.givenNames, 16)), c.pszGiven) << c.pszLine1;
    }
}

TEST(ChipReadMrz, Dg1WithoutACompleteMrzIsRefused)
{
    const std::string text = std::string(SPECIMEN_LINE1) + std::string(SPECIMEN_LINE2);
    const Bytes dg1 = BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2);
    std::string noTag(dg1.begin(), dg1.end());
    // Index 2 is the 5F of the 5F1F tag, so the MRZ element is no longer found.
    noTag[2] = 0x5E;
    const std::string cut(dg1.begin(), dg1.end() - 3);               // 90 bytes: the MRZ would end past them
    // 90 filler bytes whose last two are the 5F1F tag, with nothing left for its length.
    std::string tagAtEnd(90, '<');
    tagAtEnd[88] = 0x5F;
    tagAtEnd[89] = 0x1F;                                              // no length byte inside
    // 44 and 87 characters of plain text are one line, and one short of two lines.
    const std::string inputs[] = {noTag, cut, tagAtEnd, text.substr(0, 44), text.substr(0, 87)};
    for (const std::string& input : inputs) {
        EP_MRZ_FIELDS fields;
        std::memset(&fields, 0xA5, sizeof(fields));
        EXPECT_EQ(DecodeMrz(input, fields), -1) << input.size() << " bytes";
        EXPECT_EQ(BYTE(fields.documentCode[0]), 0xA5) << "untouched on failure";
    }
    EP_MRZ_FIELDS fields;
    // 43 characters, shorter than one line, give a different code from the -1 of the 44- and
    // 87-character inputs.
    EXPECT_EQ(DecodeMrz(text.substr(0, 43), fields), EP_ERR_INVALID_PARAMETER);
}
