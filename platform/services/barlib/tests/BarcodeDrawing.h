// EAN-13 and Code 128 symbols drawn as grey pictures, for the tests of the
// decoder and of its callers. The symbol tables are the published ones
// (ISO/IEC 15420, ISO/IEC 15417); a picture that the decoder reads back is
// the check that both sides agree with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace barcode_drawing {

// One module per element: true for a dark bar module.
using Modules = std::vector<bool>;

inline void AppendWidths(Modules& modules, const char* pszWidths, bool bStartWithBar)
{
    bool bBar = bStartWithBar;
    for (const char* p = pszWidths; *p != '\0'; ++p, bBar = !bBar)
        modules.insert(modules.end(), size_t(*p - '0'), bBar);
}

// ---- EAN-13 -------------------------------------------------------------------

inline int Ean13CheckDigit(const std::string& strTwelve)
{
    int nSum = 0;
    for (size_t i = 0; i < 12; ++i) nSum += (strTwelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - nSum % 10) % 10;
}

// The twelve digits given and their check digit: 95 modules.
inline Modules Ean13Modules(const std::string& strTwelve, std::string* pFullText = nullptr)
{
    // Set A digits as space, bar, space, bar widths; set B is set A's mirror
    // (read right to left) and set C the complement of set A (bar first).
    static const char* const A_WIDTHS[10] = {"3211", "2221", "2122", "1411", "1132",
                                             "1231", "1114", "1312", "1213", "3112"};
    static const char* const PARITY[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                           "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    const std::string strFull = strTwelve + char('0' + Ean13CheckDigit(strTwelve));
    if (pFullText != nullptr) *pFullText = strFull;
    Modules modules;
    AppendWidths(modules, "111", true);
    const char* pszParity = PARITY[strFull[0] - '0'];
    for (size_t i = 1; i <= 6; ++i) {
        std::string strWidths = A_WIDTHS[strFull[i] - '0'];
        if (pszParity[i - 1] == 'B') strWidths.assign(strWidths.rbegin(), strWidths.rend());
        AppendWidths(modules, strWidths.c_str(), false);
    }
    AppendWidths(modules, "11111", false);
    for (size_t i = 7; i <= 12; ++i) AppendWidths(modules, A_WIDTHS[strFull[i] - '0'], true);
    AppendWidths(modules, "111", true);
    return modules;
}

// ---- Code 128 -----------------------------------------------------------------

// Bar, space, bar, space, bar, space widths of the symbol values 0..105 and
// the stop pattern (106), each eleven modules (the stop thirteen).
inline const char* Code128Widths(int nValue)
{
    static const char* const WIDTHS[107] = {
        "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
        "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
        "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
        "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
        "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
        "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
        "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
        "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
        "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
        "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
        "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
    return WIDTHS[nValue];
}

// Code set C for an even number of digits (four or more), else code set B
// (printable ASCII 32..127).
inline Modules Code128Modules(const std::string& strText)
{
    const bool bDigitPairs = strText.size() >= 4 && strText.size() % 2 == 0 &&
                             strText.find_first_not_of("0123456789") == std::string::npos;
    std::vector<int> values;
    values.push_back(bDigitPairs ? 105 : 104);
    if (bDigitPairs) {
        for (size_t i = 0; i < strText.size(); i += 2) values.push_back((strText[i] - '0') * 10 + strText[i + 1] - '0');
    } else {
        for (char c : strText) values.push_back(int(static_cast<unsigned char>(c)) - 32);
    }
    int nSum = values[0];
    for (size_t i = 1; i < values.size(); ++i) nSum += values[i] * int(i);
    values.push_back(nSum % 103);
    values.push_back(106);
    Modules modules;
    for (int nValue : values) AppendWidths(modules, Code128Widths(nValue), true);
    return modules;
}

// ---- Pictures -----------------------------------------------------------------

struct BarPicture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
};

// The symbol with ten modules of quiet zone each side, bars upright.
inline BarPicture DrawBars(const Modules& modules, int nModulePx, int nBarHeight, uint8_t byPaper = 225,
                           uint8_t byInk = 30)
{
    constexpr int QUIET_MODULES = 10;
    BarPicture picture;
    picture.nWidth = (int(modules.size()) + 2 * QUIET_MODULES) * nModulePx;
    picture.nHeight = nBarHeight + 2 * QUIET_MODULES * nModulePx;
    picture.pixels.assign(size_t(picture.nWidth) * size_t(picture.nHeight), byPaper);
    for (int y = QUIET_MODULES * nModulePx; y < QUIET_MODULES * nModulePx + nBarHeight; ++y)
        for (size_t m = 0; m < modules.size(); ++m)
            if (modules[m])
                for (int k = 0; k < nModulePx; ++k)
                    picture.pixels[size_t(y) * size_t(picture.nWidth) + (QUIET_MODULES + m) * size_t(nModulePx) +
                                   size_t(k)] = byInk;
    return picture;
}

// Bars lying down: rows become columns.
inline BarPicture Transposed(const BarPicture& in)
{
    BarPicture out;
    out.nWidth = in.nHeight;
    out.nHeight = in.nWidth;
    out.pixels.resize(in.pixels.size());
    for (int y = 0; y < in.nHeight; ++y)
        for (int x = 0; x < in.nWidth; ++x)
            out.pixels[size_t(x) * size_t(out.nWidth) + size_t(y)] =
                in.pixels[size_t(y) * size_t(in.nWidth) + size_t(x)];
    return out;
}

// Upside down: read from its right end.
inline BarPicture Turned180(const BarPicture& in)
{
    BarPicture out = in;
    std::vector<uint8_t> reversed(in.pixels.rbegin(), in.pixels.rend());
    out.pixels = std::move(reversed);
    return out;
}

// Placed at (nLeft, nTop) on a larger sheet of paper.
inline BarPicture OnSheet(const BarPicture& in, int nWidth, int nHeight, int nLeft, int nTop, uint8_t byPaper = 225)
{
    BarPicture out;
    out.nWidth = nWidth;
    out.nHeight = nHeight;
    out.pixels.assign(size_t(nWidth) * size_t(nHeight), byPaper);
    for (int y = 0; y < in.nHeight && nTop + y < nHeight; ++y)
        for (int x = 0; x < in.nWidth && nLeft + x < nWidth; ++x)
            out.pixels[size_t(nTop + y) * size_t(nWidth) + size_t(nLeft + x)] =
                in.pixels[size_t(y) * size_t(in.nWidth) + size_t(x)];
    return out;
}

}  // namespace barcode_drawing
