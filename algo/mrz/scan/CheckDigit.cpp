#include "scan/CheckDigit.h"

#include <cstdint>

namespace {

constexpr int INVALID = -1000;

// '<' counts 0, letters 10 to 35, and anything else below 'Z' its distance
// from '0', as the reader has always taken it.
int CharValue(unsigned char ch)
{
    if (ch > 'Z') return INVALID;
    if (ch == '<') return 0;
    if (ch >= 'A') return ch - 'A' + 10;
    return int(ch) - '0';
}

}  // namespace

int CheckMrzField(const char* pszField, int nLength)
{
    static constexpr int WEIGHTS[3] = {7, 3, 1};
    if (pszField == nullptr || nLength < 1) return -1;
    int64_t nSum = 0;  // a long field must not overflow
    for (int i = 0; i < nLength; ++i) {
        const int nValue = CharValue(static_cast<unsigned char>(pszField[i]));
        if (nValue == INVALID) return -1;
        if (i == nLength - 1) return nSum % 10 == nValue ? 0 : -1;
        nSum += nValue * WEIGHTS[i % 3];
    }
    return -1;
}
