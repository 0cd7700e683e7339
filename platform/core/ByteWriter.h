// Writing a record or stream with its exact bytes and byte order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/WinTypes.h"

class CByteWriter
{
public:
    void WriteU8(BYTE n) { m_bytes.push_back(n); }
    void WriteU16BE(WORD n) { WriteUnsigned<2, true>(n); }
    void WriteU16LE(WORD n) { WriteUnsigned<2, false>(n); }
    void WriteU24BE(DWORD n) { WriteUnsigned<3, true>(n); }
    void WriteU32BE(DWORD n) { WriteUnsigned<4, true>(n); }
    void WriteU32LE(DWORD n) { WriteUnsigned<4, false>(n); }
    void WriteBytes(std::span<const BYTE> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // Overwrites two bytes already written, for lengths known only at the end.
    void PatchU16BE(size_t nPosition, WORD n)
    {
        m_bytes.at(nPosition) = BYTE(n >> 8);
        m_bytes.at(nPosition + 1) = BYTE(n);
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::vector<BYTE> Release() { return std::move(m_bytes); }

private:
    template <int N, bool BIG_ENDIAN_ORDER>
    void WriteUnsigned(DWORD n)
    {
        for (int i = 0; i < N; ++i) {
            const int nShift = BIG_ENDIAN_ORDER ? 8 * (N - 1 - i) : 8 * i;
            m_bytes.push_back(BYTE(n >> nShift));
        }
    }
    std::vector<BYTE> m_bytes;
};
