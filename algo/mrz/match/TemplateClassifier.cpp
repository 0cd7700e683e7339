#include "match/TemplateClassifier.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int VOTERS = 20;
constexpr int CLASS_COUNT = 37;

bool InSet(int t, FieldSet set)
{
    const int nClass = t / TEMPLATES_PER_CLASS;
    switch (set) {
    case FieldSet::All: return true;
    case FieldSet::Letters: return nClass == 0 || nClass >= 11;
    case FieldSet::Digits: return nClass <= 10;
    case FieldSet::Sex:
        // '<' and 'X' as well as 'F' and 'M': ICAO 9303 allows all four.
        return nClass == 0 || nClass == 16 || nClass == 23 || nClass == 34;
    }
    return false;
}

char ClassChar(int nClass)
{
    if (nClass == 0) return '<';
    if (nClass <= 10) return char('0' + nClass - 1);
    return char('A' + nClass - 11);
}

}  // namespace

int ClassifyCoreGlyph(const TemplateSet& templates, const GlyphImage& glyph, FieldSet set)
{
    std::vector<int> inkPixels;
    inkPixels.reserve(GLYPH_BYTES);
    for (int i = 0; i < GLYPH_BYTES; ++i)
        if (glyph[size_t(i)] > 128) inkPixels.push_back(i);
    const int64_t nGlyphNorm = int64_t(100.0 * std::sqrt(double(inkPixels.size())));
    if (nGlyphNorm == 0) return -1;  // no ink: nothing to correlate

    std::array<std::pair<int64_t, int>, TEMPLATE_COUNT> scores;
    for (int t = 0; t < TEMPLATE_COUNT; ++t) {
        int64_t nScore = 0;
        if (InSet(t, set)) {
            const GlyphImage& tmpl = templates.templates[size_t(t)];
            int64_t nDot = 0;
            for (int i : inkPixels) nDot += tmpl[size_t(i)];
            // 64-bit: the scaled product passes the 32-bit range.
            nScore = nDot * 10000000 / (nGlyphNorm * templates.norms[size_t(t)]);
        }
        scores[size_t(t)] = {nScore, t};
    }
    // Exchange sort, which orders equal scores as the reader always has; only
    // the first VOTERS places are needed, and later passes never touch them.
    for (int i = 0; i < VOTERS; ++i)
        for (int j = i + 1; j < TEMPLATE_COUNT; ++j)
            if (scores[size_t(j)].first > scores[size_t(i)].first) std::swap(scores[size_t(i)], scores[size_t(j)]);

    std::array<int, CLASS_COUNT> votes{};
    for (int i = 0; i < VOTERS; ++i) ++votes[size_t(scores[size_t(i)].second / TEMPLATES_PER_CLASS)];
    int nWinner = -1;
    for (int k = 0; k < CLASS_COUNT; ++k)
        if (votes[size_t(k)] > 0 && (nWinner < 0 || votes[size_t(k)] > votes[size_t(nWinner)])) nWinner = k;
    if (nWinner < 0) return -1;
    if (set == FieldSet::Letters && nWinner >= 1 && nWinner <= 10) return -1;
    if (set == FieldSet::Digits && nWinner >= 11) return -1;
    return nWinner;
}

FieldSet FieldSetAt(int n)
{
    if (n < 44) return FieldSet::Letters;        // line 1: document code, state, names
    if (n <= 52) return FieldSet::All;           // document number
    if (n == 53) return FieldSet::Digits;
    if (n <= 56) return FieldSet::Letters;       // nationality
    if (n <= 63) return FieldSet::Digits;        // birth date and check digit
    if (n == 64) return FieldSet::Sex;
    if (n <= 71) return FieldSet::Digits;        // expiry date and check digit
    if (n <= 85) return FieldSet::All;           // personal number
    return FieldSet::Digits;                     // its check digit, composite check digit
}

void ClassifyCoreGlyphs(const TemplateSet& templates, std::span<const GlyphImage> glyphs, std::span<char> result)
{
    for (int n = 0; n < 88; ++n) {
        const FieldSet set = FieldSetAt(n);
        const int nClass = ClassifyCoreGlyph(templates, glyphs[size_t(n)], set);
        char ch = nClass < 0 ? char(0xFF) : ClassChar(nClass);
        // Document and personal numbers: O and Z are the digits 0 and 2.
        const bool bNumber = (n >= 44 && n <= 52) || (n >= 72 && n <= 85);
        if (bNumber && ch == 'O') ch = '0';
        if (bNumber && ch == 'Z') ch = '2';
        result[size_t(n)] = ch;
    }
}
