// Iris templates as the matcher takes them: two records of code and mask.
// The input is cut into two templates of the fixed length (the last padded
// with zeroes, as a caller's buffer is whole); the lengths the caller states
// are checked with the input's own length as well.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "IrisLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 2 * IRIS_TEMPLATE_LENGTH + 16) return 0;
    std::vector<uint8_t> first(IRIS_TEMPLATE_LENGTH, 0), second(IRIS_TEMPLATE_LENGTH, 0);
    const size_t cbFirst = std::min<size_t>(cbData, IRIS_TEMPLATE_LENGTH);
    std::copy_n(pData, cbFirst, first.begin());
    std::copy_n(pData + cbFirst, std::min<size_t>(cbData - cbFirst, IRIS_TEMPLATE_LENGTH), second.begin());

    for (const auto& [pA, pB] : {std::pair{&first, &second}, std::pair{&second, &first}, std::pair{&first, &first}}) {
        float fScore = 2.0f;
        const int n = IrisLibMatcherArm(pA->data(), IRIS_TEMPLATE_LENGTH, pB->data(), IRIS_TEMPLATE_LENGTH, &fScore);
        if (n == 0 && !(fScore >= 0.0f && fScore <= 1.0f)) std::abort();
        if (n == -3 && fScore != -1.0f) std::abort();
        if (n != 0 && n != -3) std::abort();
    }
    // A template the caller states with another length is refused, not read.
    std::vector<uint8_t> exact(pData, pData + cbData);
    float fScore = 2.0f;
    const int n = IrisLibMatcherArm(exact.data(), int(exact.size()), first.data(), IRIS_TEMPLATE_LENGTH, &fScore);
    if (exact.size() != IRIS_TEMPLATE_LENGTH && n != -2) std::abort();
    return 0;
}
