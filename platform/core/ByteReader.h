// Reading outside bytes (streams, templates, chip answers, model files): every
// read names its width and byte order and fails instead of running past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <optional>
#include <span>

#include "core/WinTypes.h"

// A cursor over a span it does not own, so the bytes must outlive the reader. m_cbRead never
// exceeds the span's size, because every move first checks Remaining or, in Seek, the size.
class CByteReader
{
public:
    CByteReader() = default;
    explicit CByteReader(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    // Never underflows, since m_cbRead stays at or below the size.
    size_t Remaining() const { return m_bytes.size() - m_cbRead; }
    size_t Position() const { return m_cbRead; }
    size_t Size() const { return m_bytes.size(); }
    bool AtEnd() const { return Remaining() == 0; }

    // Fixed-width reads fail without moving the position when too few bytes remain.
    std::optional<BYTE> ReadU8()
    {
        if (Remaining() < 1) return std::nullopt;
        return m_bytes[m_cbRead++];
    }
    std::optional<WORD> ReadU16BE() { return ReadUnsigned<WORD, 2, true>(); }
    std::optional<WORD> ReadU16LE() { return ReadUnsigned<WORD, 2, false>(); }
    std::optional<DWORD> ReadU24BE() { return ReadUnsigned<DWORD, 3, true>(); }
    std::optional<DWORD> ReadU32BE() { return ReadUnsigned<DWORD, 4, true>(); }
    std::optional<DWORD> ReadU32LE() { return ReadUnsigned<DWORD, 4, false>(); }
    // Reads the unsigned value and reinterprets it as two's complement, so bytes FF FE give -2.
    std::optional<int16_t> ReadI16BE()
    {
        auto n = ReadU16BE();
        if (!n) return std::nullopt;
        return static_cast<int16_t>(*n);
    }
    std::optional<int16_t> ReadI16LE()
    {
        auto n = ReadU16LE();
        if (!n) return std::nullopt;
        return static_cast<int16_t>(*n);
    }
    std::optional<int32_t> ReadI32BE()
    {
        auto n = ReadU32BE();
        if (!n) return std::nullopt;
        return static_cast<int32_t>(*n);
    }
    std::optional<int32_t> ReadI32LE()
    {
        auto n = ReadU32LE();
        if (!n) return std::nullopt;
        return static_cast<int32_t>(*n);
    }
    // Takes the four bytes as the raw bit pattern of a float, with no numeric conversion.
    std::optional<float> ReadF32LE()
    {
        auto n = ReadU32LE();
        if (!n) return std::nullopt;
        return std::bit_cast<float>(*n);
    }
    std::optional<float> ReadF32BE()
    {
        auto n = ReadU32BE();
        if (!n) return std::nullopt;
        return std::bit_cast<float>(*n);
    }

    // The next cbCount bytes, or nothing when fewer remain.
    std::optional<std::span<const BYTE>> ReadBytes(size_t cbCount)
    {
        if (Remaining() < cbCount) return std::nullopt;
        auto bytes = m_bytes.subspan(m_cbRead, cbCount);
        m_cbRead += cbCount;
        return bytes;
    }
    // All or nothing: on failure the destination is left untouched and the position does not move.
    bool ReadInto(std::span<BYTE> destination)
    {
        auto bytes = ReadBytes(destination.size());
        if (!bytes) return false;
        for (size_t i = 0; i < bytes->size(); ++i) destination[i] = (*bytes)[i];
        return true;
    }
    std::optional<BYTE> PeekU8() const
    {
        if (Remaining() < 1) return std::nullopt;
        return m_bytes[m_cbRead];
    }
    bool Skip(size_t cbCount)
    {
        if (Remaining() < cbCount) return false;
        m_cbRead += cbCount;
        return true;
    }
    bool Seek(size_t nPosition)
    {
        // A position equal to the size is allowed and leaves the reader at its end.
        if (nPosition > m_bytes.size()) return false;
        m_cbRead = nPosition;
        return true;
    }
    // A reader over the next cbCount bytes that cannot read past them; this
    // reader moves beyond them. Empty optional when fewer remain.
    std::optional<CByteReader> Split(size_t cbCount)
    {
        // Positions in the returned reader count from the start of its slice, not from the start
        // of this reader.
        auto bytes = ReadBytes(cbCount);
        if (!bytes) return std::nullopt;
        return CByteReader(*bytes);
    }
    std::span<const BYTE> Rest() const { return m_bytes.subspan(m_cbRead); }

    // BER-TLV tag of one to three bytes (the class and constructed bits kept).
    std::optional<DWORD> ReadBerTag()
    {
        auto first = ReadU8();
        if (!first) return std::nullopt;
        DWORD dwTag = *first;
        // When the low five bits are all set, more tag bytes follow, and each following byte with
        // its top bit set continues the tag. For example, 9F 02 gives 0x9F02 and 9F 81 01 gives
        // 0x9F8101.
        if ((*first & 0x1F) != 0x1F) return dwTag;
        for (int i = 0; i < 2; ++i) {
            auto next = ReadU8();
            if (!next) return std::nullopt;
            dwTag = (dwTag << 8) | *next;
            if ((*next & 0x80) == 0) return dwTag;
        }
        // Bytes already read stay consumed on this failure, as they do on the truncated cases
        // above.
        return std::nullopt;  // longer tags do not occur in the formats we read
    }
    // BER length: short form, or 0x81..0x84 followed by that many bytes.
    std::optional<size_t> ReadBerLength()
    {
        auto first = ReadU8();
        if (!first) return std::nullopt;
        // For example, 45 is a length of 0x45 and 82 01 00 is 256. A lone 80 and first bytes from
        // 85 up fail. On failure, bytes already read stay consumed.
        if (*first < 0x80) return size_t(*first);
        const int nBytes = *first & 0x7F;
        if (nBytes == 0 || nBytes > 4) return std::nullopt;
        size_t cbLength = 0;
        for (int i = 0; i < nBytes; ++i) {
            auto next = ReadU8();
            if (!next) return std::nullopt;
            cbLength = (cbLength << 8) | *next;
        }
        return cbLength;
    }

private:
    // Builds the value byte by byte from the current position and moves only after all N bytes are
    // read. Bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
    template <typename T, int N, bool BIG_ENDIAN_ORDER>
    std::optional<T> ReadUnsigned()
    {
        if (Remaining() < size_t(N)) return std::nullopt;
        T value = 0;
        for (int i = 0; i < N; ++i) {
            const T byte = m_bytes[m_cbRead + size_t(i)];
            if constexpr (BIG_ENDIAN_ORDER)
                value = T((value << 8) | byte);
            else
                value = T(value | (byte << (8 * i)));
        }
        m_cbRead += N;
        return value;
    }

    std::span<const BYTE> m_bytes;
    // Bytes consumed so far, which is also the index of the next byte.
    size_t m_cbRead = 0;
};
