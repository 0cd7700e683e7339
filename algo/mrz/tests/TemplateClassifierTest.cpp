#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "match/CoreEngine.h"
#include "match/TemplateClassifier.h"

namespace {

// Class k's pattern: the pixels i with i % 37 == k. Templates 0..9 of a
// class carry its pattern alone, templates 10..19 its pattern and class 36's.
bool InPattern(int i, int nClass) { return i % 37 == nClass; }

std::vector<BYTE> TemplateBytes()
{
    std::vector<BYTE> bytes;
    for (int t = 0; t < TEMPLATE_COUNT; ++t) {
        const int nClass = t / TEMPLATES_PER_CLASS;
        const bool bMixed = t % TEMPLATES_PER_CLASS >= 10;
        for (int i = 0; i < GLYPH_BYTES; ++i)
            bytes.push_back(InPattern(i, nClass) || (bMixed && InPattern(i, 36)) ? 255 : 0);
    }
    return bytes;
}

GlyphImage GlyphOf(std::initializer_list<int> classes)
{
    GlyphImage glyph{};
    for (int i = 0; i < GLYPH_BYTES; ++i)
        for (int nClass : classes)
            if (InPattern(i, nClass)) glyph[size_t(i)] = 200;
    return glyph;
}

int ClassOf(char ch)
{
    if (ch == '<') return 0;
    if (ch <= '9') return 1 + ch - '0';
    return 11 + ch - 'A';
}

}  // namespace

TEST(TemplateFile, SizeAndBlankTemplatesAreChecked)
{
    std::vector<BYTE> bytes = TemplateBytes();
    ASSERT_EQ(bytes.size(), size_t(1278720));
    const std::optional<TemplateSet> set = ParseTemplates(bytes);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->norms[0], int64_t(100.0 * std::sqrt(47.0 * 255.0)));
    EXPECT_FALSE(ParseTemplates(std::span(bytes).first(bytes.size() - 1)).has_value());
    std::fill(bytes.begin() + 5 * GLYPH_BYTES, bytes.begin() + 6 * GLYPH_BYTES, 0);  // norm 0
    EXPECT_FALSE(ParseTemplates(bytes).has_value());
}

TEST(TemplateFile, MissingOrShortFileGivesMinusTwo)
{
    // A folder of this process's own: test runs of other builds may run beside it.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mrz-template-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<BYTE> image(1200 * 300, 200);
    char szResult[89];
    std::fill(std::begin(szResult), std::end(szResult), 'x');
    EXPECT_EQ(ReadMrzImageWithTemplatesIn(folder, image, 1200, 300, szResult), CORE_TEMPLATES_MISSING);
    const std::vector<BYTE> bytes = TemplateBytes();
    std::ofstream(folder / TEMPLATE_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
    EXPECT_EQ(ReadMrzImageWithTemplatesIn(folder, image, 1200, 300, szResult), CORE_TEMPLATES_MISSING);
    std::ofstream(folder / TEMPLATE_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(ReadMrzImageWithTemplatesIn(folder, image, 1200, 300, szResult), CORE_SEGMENTATION_FAILED);
    EXPECT_EQ(szResult[0], 'x');  // written only on success
    std::filesystem::remove_all(folder);
}

TEST(TemplateClassifier, VotesOfTheBestTwentyDecideAndTiesGoToTheEarlierClass)
{
    const TemplateSet set = *ParseTemplates(TemplateBytes());
    EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf('K')}), FieldSet::All), ClassOf('K'));
    EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf('4')}), FieldSet::Digits), ClassOf('4'));
    // Ten strong templates each for '4' and 'J': ten votes each, '4' first.
    EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf('J'), ClassOf('4')}), FieldSet::All), ClassOf('4'));
    GlyphImage blank{};
    EXPECT_EQ(ClassifyCoreGlyph(set, blank, FieldSet::All), -1);
}

TEST(TemplateClassifier, FieldsKeepTheirAlphabets)
{
    const TemplateSet set = *ParseTemplates(TemplateBytes());
    // A date position never reads a letter: 'A' scores nothing there and the
    // first templates ('<') take the votes.
    EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf('A')}), FieldSet::Digits), 0);
    EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf('7')}), FieldSet::Letters), 0);
    // The sex field reads 'F', 'M', '<' and 'X', as ICAO 9303 allows.
    for (char ch : {'F', 'M', '<', 'X'}) EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf(ch)}), FieldSet::Sex), ClassOf(ch));
    EXPECT_EQ(ClassifyCoreGlyph(set, GlyphOf({ClassOf('K')}), FieldSet::Sex), 0);
}

TEST(TemplateClassifier, NumbersReadOAndZAsDigits)
{
    const TemplateSet set = *ParseTemplates(TemplateBytes());
    std::vector<GlyphImage> glyphs(88, GlyphOf({ClassOf('O')}));
    glyphs[50] = GlyphOf({ClassOf('Z')});
    glyphs[80] = GlyphOf({ClassOf('Z')});
    glyphs[60] = GlyphImage{};
    std::vector<char> result(88);
    ClassifyCoreGlyphs(set, glyphs, result);
    EXPECT_EQ(result[0], 'O');    // names keep the letter
    EXPECT_EQ(result[44], '0');   // document number
    EXPECT_EQ(result[50], '2');
    EXPECT_EQ(result[55], 'O');   // nationality
    EXPECT_EQ(result[72], '0');   // personal number
    EXPECT_EQ(result[80], '2');
    EXPECT_EQ(result[60], char(0xFF));  // no ink
}

TEST(TemplateFile, CommittedTemplatesLoadAndVoteForTheirOwnClass)
{
    const std::optional<TemplateSet> set = LoadTemplates(TVR_SOURCE_DIR "/models/mrz/batch_templet.dat");
    ASSERT_TRUE(set.has_value());
    for (int t = 0; t < TEMPLATE_COUNT; t += 7) {
        // Each template, taken as a glyph (ink above 128), reads as its class.
        EXPECT_EQ(ClassifyCoreGlyph(*set, set->templates[size_t(t)], FieldSet::All), t / TEMPLATES_PER_CLASS) << t;
    }
}
