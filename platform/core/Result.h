// One value-or-code type for code beneath the exports: the code is whatever
// the caller reports (a Win32 error, a negative step number, a library code).
#pragma once

#include <cassert>
#include <utility>
#include <variant>

struct ErrorCode {
    long nCode;
};

template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(ErrorCode error) : m_value(error) {}

    bool IsError() const { return std::holds_alternative<ErrorCode>(m_value); }
    explicit operator bool() const { return !IsError(); }
    long Error() const { return std::get<ErrorCode>(m_value).nCode; }
    T& Value() { return std::get<T>(m_value); }
    const T& Value() const { return std::get<T>(m_value); }
    T& operator*() { return Value(); }
    const T& operator*() const { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T Release() { return std::move(Value()); }

private:
    std::variant<T, ErrorCode> m_value;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(ErrorCode error) : m_bError(true), m_nCode(error.nCode) {}
    bool IsError() const { return m_bError; }
    explicit operator bool() const { return !m_bError; }
    long Error() const { return m_nCode; }

private:
    bool m_bError = false;
    long m_nCode = 0;
};
