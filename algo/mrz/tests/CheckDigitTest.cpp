#include <gtest/gtest.h>

#include <string>

#include "scan/CheckDigit.h"

namespace {

// ICAO 9303's specimen passport, MRZ line 2.
const std::string SPECIMEN = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

std::string Composite(const std::string& line)
{
    // The 40 characters are the document number, the birth date, and the expiry date plus the
    // personal number, each with its check digit. The composite digit at 43 comes last and is
    // weighed against the other 39.
    return line.substr(0, 10) + line.substr(13, 7) + line.substr(21, 22) + line.substr(43, 1);
}

}  // namespace

TEST(CheckDigit, SpecimenFieldsAndCompositeAreRight)
{
    EXPECT_EQ(CheckMrzField(SPECIMEN.substr(0, 10).c_str(), 10), 0);   // document number
    EXPECT_EQ(CheckMrzField(SPECIMEN.substr(13, 7).c_str(), 7), 0);    // birth date
    EXPECT_EQ(CheckMrzField(SPECIMEN.substr(21, 7).c_str(), 7), 0);    // expiry date
    EXPECT_EQ(CheckMrzField(SPECIMEN.substr(28, 15).c_str(), 15), 0);  // personal number
    const std::string composite = Composite(SPECIMEN);
    EXPECT_EQ(CheckMrzField(composite.c_str(), int(composite.size())), 0);
}

TEST(CheckDigit, EverySingleDigitChangeInTheDocumentNumberIsCaught)
{
    const std::string field = SPECIMEN.substr(0, 10);
    for (int i = 0; i < 10; ++i) {
        for (char ch : std::string("0123456789")) {
            // Letter positions are skipped. At a digit position the weight is 7, 3 or 1, each
            // prime to 10, so any change of one digit moves the sum mod 10.
            if (field[size_t(i)] == ch || field[size_t(i)] > '9') continue;
            std::string changed = field;
            changed[size_t(i)] = ch;
            EXPECT_EQ(CheckMrzField(changed.c_str(), 10), -1) << changed;
        }
    }
}

TEST(CheckDigit, RefusesCharactersAboveZAndBadArguments)
{
    EXPECT_EQ(CheckMrzField("l898902C36", 10), -1);  // lower case
    EXPECT_EQ(CheckMrzField("L898902C3\xB6", 10), -1);
    EXPECT_EQ(CheckMrzField(nullptr, 10), -1);
    EXPECT_EQ(CheckMrzField("0", 0), -1);
    EXPECT_EQ(CheckMrzField("<", 1), 0);   // nothing weighed: the digit must be 0 ('<' counts 0)
    EXPECT_EQ(CheckMrzField("<<<<<<<<<<<<<<<", 15), 0);
}
