// Writing the WSQ stream: markers, tables, frame header and the three
// entropy-coded blocks, never beyond the caller's buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "EncoderState.h"
#include "Huffman.h"

constexpr int WSQ_E_NO_CODE = -133;
constexpr int WSQ_E_OUTPUT_FULL = -135;  // the stream does not fit the output buffer

// A byte sink over the caller's buffer: writes past its end are dropped and
// remembered.
class CWsqOutput
{
public:
    explicit CWsqOutput(std::span<uint8_t> buffer) : m_buffer(buffer) {}
    void Put(uint8_t n)
    {
        if (m_nPosition < m_buffer.size())
            m_buffer[m_nPosition] = n;
        else
            m_bOverflow = true;
        ++m_nPosition;
    }
    void PutU16(uint32_t n)
    {
        Put(uint8_t(n >> 8));
        Put(uint8_t(n));
    }
    void PutU32(uint32_t n)
    {
        PutU16(n >> 16);
        PutU16(n & 0xFFFF);
    }
    size_t Position() const { return m_nPosition; }
    bool Overflowed() const { return m_bOverflow; }

private:
    std::span<uint8_t> m_buffer;
    size_t m_nPosition = 0;
    bool m_bOverflow = false;
};

// A scaled value of the stream: value / 10^scale.
struct WsqScaled {
    uint8_t nScale = 0;
    uint16_t nValue = 0;
};

// A non-negative fixed-point quantity with nFractionBits fraction bits as the
// stream's scaled value with the most digits that fit 16 bits, rounded half up.
WsqScaled WsqScaleFixed(int64_t v, int nFractionBits);

// Codes the indices with the table's codes, stuffing a zero byte after every
// 0xFF and padding the last byte with 1 bits. The number of bytes written, or
// WSQ_E_NO_CODE when a symbol has no code.
int64_t WsqEncodeBlock(CWsqOutput& out, std::span<const int32_t> indices, const WsqHuffmanCodes& codes);

// The whole stream; its length in bytes, or a negative code. pnLength, when
// given, receives the length the whole stream takes also when it did not fit
// (WSQ_E_OUTPUT_FULL), so that a rate control can aim below the buffer.
int64_t WsqWriteStream(const WsqEncoderState& state, const WsqNormalization& normalization,
                       std::span<const uint8_t, 32> header, const WsqHuffmanSpec& table0, const WsqHuffmanSpec& table1,
                       const WsqQuantTable& quant, std::span<const int32_t> indices, std::span<uint8_t> output,
                       int64_t* pnLength = nullptr);
