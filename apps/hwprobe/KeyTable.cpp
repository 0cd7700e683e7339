// The keypad table and its search.
#include "KeyTable.h"

// Each row pairs a primary code and label with a secondary code and label, then places the key in
// picture coordinates, with flags starting at 0. For example, Q is 81 with "#" on 51. Code 0 marks
// a missing meaning, and some secondary codes appear on two rows, such as 51 on Q and R, and 186
// on H and J.
KeyTestEntry g_keyTable[KEY_COUNT] = {
    {9, 0, L"", L"Tab", {25, 10, 70, 40}, 0},
    {37, 0, L"", L"Lf", {75, 8, 100, 35}, 0},
    {38, 0, L"", L"Up", {105, 1, 130, 21}, 0},
    {40, 0, L"", L"Dw", {105, 22, 130, 42}, 0},
    {39, 0, L"", L"Ri", {135, 8, 160, 35}, 0},
    {3, 0, L"", L"Esc", {165, 10, 210, 40}, 0},
    {81, 51, L"#", L"Q", {0, 45, 23, 75}, 0},
    {87, 49, L"1", L"W", {23, 45, 46, 75}, 0},
    {69, 50, L"2", L"E", {46, 45, 69, 75}, 0},
    {82, 51, L"3", L"R", {69, 45, 92, 75}, 0},
    {84, 57, L"(", L"T", {92, 45, 115, 75}, 0},
    {89, 48, L")", L"Y", {115, 45, 138, 75}, 0},
    {85, 189, L"_", L"U", {138, 45, 161, 75}, 0},
    {73, 109, L"-", L"I", {161, 45, 184, 75}, 0},
    {79, 107, L"+", L"O", {184, 45, 207, 75}, 0},
    {80, 50, L"@", L"P", {207, 45, 230, 75}, 0},
    {65, 56, L"*", L"A", {0, 80, 23, 110}, 0},
    {83, 52, L"4", L"S", {23, 80, 46, 110}, 0},
    {68, 53, L"5", L"D", {46, 80, 69, 110}, 0},
    {70, 54, L"6", L"F", {69, 80, 92, 110}, 0},
    {71, 191, L"/", L"G", {92, 80, 115, 110}, 0},
    {72, 186, L":", L"H", {115, 80, 138, 110}, 0},
    {74, 186, L";", L"J", {138, 80, 161, 110}, 0},
    {75, 222, L"'", L"K", {161, 80, 184, 110}, 0},
    {76, 222, L"\"", L"L", {184, 80, 207, 110}, 0},
    {8, 0, L"", L"Del", {207, 80, 230, 110}, 0},
    {18, 0, L"", L"Alt", {0, 115, 23, 145}, 0},
    {90, 55, L"7", L"Z", {23, 115, 46, 145}, 0},
    {88, 56, L"8", L"X", {46, 115, 69, 145}, 0},
    {67, 57, L"9", L"C", {69, 115, 92, 145}, 0},
    {86, 191, L"?", L"V", {92, 115, 115, 145}, 0},
    {66, 49, L"!", L"B", {115, 115, 138, 145}, 0},
    {78, 188, L",", L"N", {138, 115, 161, 145}, 0},
    {77, 190, L".", L"M", {161, 115, 184, 145}, 0},
    {0, 52, L"$", L"", {184, 115, 207, 145}, 0},
    {13, 0, L"", L"Ent", {207, 115, 230, 145}, 0},
    {144, 0, L"", L"Nu", {25, 150, 50, 180}, 0},
    {0, 48, L"0", L"", {55, 150, 85, 180}, 0},
    {32, 0, L"", L"Space", {90, 150, 145, 180}, 0},
    {255, 0, L"", L"Sym", {150, 150, 180, 180}, 0},
    {20, 0, L"", L"Cap", {185, 150, 210, 180}, 0},
};

namespace {
// The sign a key types on a US keyboard; 0 for none.
WCHAR UsKeyboardSign(UINT nKey, bool bShift)
{
    // A digit maps to itself or, when shifted, to the sign above it on a US keyboard; shifted '3'
    // (51) gives '#'.
    if (nKey >= '0' && nKey <= '9') return bShift ? L")!@#$%^&*("[nKey - '0'] : WCHAR(nKey);
    struct Sign {
        UINT nKey;
        WCHAR chPlain, chShifted;
    };
    // The punctuation key codes, each with its plain and shifted sign.
    static constexpr Sign SIGNS[] = {{186, L';', L':'}, {187, L'=', L'+'}, {188, L',', L'<'}, {189, L'-', L'_'},
                                     {190, L'.', L'>'}, {191, L'/', L'?'}, {222, L'\'', L'"'}};
    for (const Sign& sign : SIGNS)
        if (sign.nKey == nKey) return bShift ? sign.chShifted : sign.chPlain;
    return 0;
}
}

KeyMatch FindKey(const KeyTestEntry (&table)[KEY_COUNT], UINT nKey, bool bShift)
{
    // Code 0 marks a meaning the key lacks; no key press carries it.
    if (nKey == 0) return KeyMatch{};
    // Primary codes are searched first and win over any secondary use of the same code.
    for (int i = 0; i < KEY_COUNT; ++i)
        if (table[i].wPrimaryCode == nKey) return KeyMatch{i, KEY_LIT_PRIMARY};

    int matches[2] = {-1, -1};
    int nMatches = 0;
    // At most the first two rows sharing the secondary code are collected.
    for (int i = 0; i < KEY_COUNT && nMatches < 2; ++i)
        if (table[i].wSecondaryCode == nKey) matches[nMatches++] = i;
    if (nMatches == 1) return KeyMatch{matches[0], KEY_LIT_SECONDARY};
    if (nMatches == 2) {
        // When two rows share the code, the US sign decides. Code 51 with shift gives '#' and
        // lights Q, while 51 without shift gives '3' and lights R. If neither label starts with
        // the sign, nothing matches.
        const WCHAR chSign = UsKeyboardSign(nKey, bShift);
        for (int i : matches)
            if (chSign != 0 && table[i].szSecondary[0] == chSign) return KeyMatch{i, KEY_LIT_SECONDARY};
    }
    return KeyMatch{};
}
