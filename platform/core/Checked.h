// Checked size arithmetic: a buffer size that would overflow is a failure the
// caller sees, never a small allocation that is then overrun.
#pragma once

#include <cstddef>
#include <type_traits>

template <typename T>
    requires std::is_integral_v<T>
[[nodiscard]] constexpr bool CheckedMul(T a, T b, T& result)
{
    return !__builtin_mul_overflow(a, b, &result);
}

template <typename T>
    requires std::is_integral_v<T>
[[nodiscard]] constexpr bool CheckedAdd(T a, T b, T& result)
{
    return !__builtin_add_overflow(a, b, &result);
}
