// The stream writer of the encoder.
#include "StreamWriter.h"

#include <cstdio>

#include "WsqTables.h"

namespace {

// Collects bits most significant first and hands out whole bytes.
class CBitWriter
{
public:
    // Holds only a reference, so the writer must not outlive its output; pending bits live in the
    // low m_nCount bits of the accumulator, at most seven of them between calls.
    explicit CBitWriter(CWsqOutput& out) : m_out(out) {}
    void Put(uint32_t nBits, int nCount)
    {
        // nCount must stay below 32 for the mask. With 6 bits pending and 3 put, one byte leaves
        // holding the top eight of the nine bits, and 1 bit stays.
        m_nAccumulator = (m_nAccumulator << nCount) | (nBits & ((1u << nCount) - 1));
        m_nCount += nCount;
        while (m_nCount >= 8) {
            m_nCount -= 8;
            Emit(uint8_t(m_nAccumulator >> m_nCount));
        }
    }
    void Flush()
    {
        if (m_nCount == 0) return;
        const int nPad = 8 - m_nCount;
        // Pads with 1 bits: pending bits 101, shifted by 5 and OR'ed with 0x1F, give 0xBF.
        Emit(uint8_t((m_nAccumulator << nPad) | ((1u << nPad) - 1)));
        m_nCount = 0;
    }

private:
    void Emit(uint8_t n)
    {
        m_out.Put(n);
        // The stuffed zero keeps a coded 0xFF, padded bytes included, from reading as a marker;
        // PutMarker writes markers unstuffed.
        if (n == 0xFF) m_out.Put(0x00);
    }
    CWsqOutput& m_out;
    uint64_t m_nAccumulator = 0;
    int m_nCount = 0;
};

void PutScaled(CWsqOutput& out, WsqScaled value)
{
    out.Put(value.nScale);
    out.PutU16(value.nValue);
}

void PutMarker(CWsqOutput& out, uint8_t nMarker)
{
    out.Put(0xFF);
    out.Put(nMarker);
}

void PutTransformTable(CWsqOutput& out)
{
    PutMarker(out, WSQ_DTT);
    // 58 = 2 length bytes, 2 filter lengths and nine coefficients of six bytes each: a sign byte,
    // a scale of 9 (value / 10^9) and a four-byte magnitude.
    out.PutU16(58);
    out.Put(WSQ_LOWPASS_LENGTH);
    out.Put(WSQ_HIGHPASS_LENGTH);
    auto put = [&](int32_t n) {
        out.Put(n < 0 ? 1 : 0);
        out.Put(9);
        out.PutU32(uint32_t(n < 0 ? -n : n));
    };
    for (int32_t n : WSQ_DTT_LOWPASS) put(n);
    for (int32_t n : WSQ_DTT_HIGHPASS) put(n);
}

void PutHuffmanTable(CWsqOutput& out, int nId, const WsqHuffmanSpec& spec)
{
    out.Put(uint8_t(nId));
    // bits[0] is never written; each table takes 17 + nValues bytes, hence 36 + both counts in the
    // segment length.
    for (int l = 1; l <= 16; ++l) out.Put(spec.bits[size_t(l)]);
    for (int i = 0; i < spec.nValues; ++i) out.Put(spec.values[size_t(i)]);
}

}  // namespace

WsqScaled WsqScaleFixed(int64_t v, int nFractionBits)
{
    if (v <= 0) return {};
    const int64_t nThreshold = int64_t(13107) << (nFractionBits - 1);  // 6553.5
    int nScale = 0;
    // Scaling by ten until the value reaches 6553.5 keeps five digits, and t counts halves, so t /
    // 2 plus its low bit rounds half up. With 14 fraction bits, 1.0 (16384) takes four steps, t is
    // 20000, and the result is {4, 10000}.
    while (v < nThreshold) {
        v *= 10;
        ++nScale;
    }
    const int64_t t = v >> (nFractionBits - 1);
    const int64_t nValue = t / 2 + (t & 1);
    return {uint8_t(nScale), uint16_t(nValue > 0xFFFF ? 0xFFFF : nValue)};
}

int64_t WsqEncodeBlock(CWsqOutput& out, std::span<const int32_t> indices, const WsqHuffmanCodes& codes)
{
    // The count runs from here, so stuffed bytes and bytes dropped past the buffer both count.
    const size_t nStart = out.Position();
    CBitWriter bits(out);
    int nFailure = 0;
    size_t nIndex = 0;
    WsqWalkSymbols(indices, [&](int nSymbol, uint32_t nExtra, int nExtraBits) {
        if (nFailure != 0) return;
        const int nSize = codes.size[size_t(nSymbol)];
        if (nSize == 0) {
            std::printf("wrong size: %d, val=%d,%d, at %d, %d\n", nSize, nSymbol, int(codes.code[size_t(nSymbol)]),
                        int(nIndex), int(out.Position()));
            nFailure = WSQ_E_NO_CODE;
            return;
        }
        bits.Put(codes.code[size_t(nSymbol)], nSize);
        if (nExtraBits > 0) bits.Put(nExtra, nExtraBits);
        ++nIndex;
    });
    if (nFailure != 0) return nFailure;
    bits.Flush();
    return int64_t(out.Position() - nStart);
}

int64_t WsqWriteStream(const WsqEncoderState& state, const WsqNormalization& normalization,
                       std::span<const uint8_t, 32> header, const WsqHuffmanSpec& table0, const WsqHuffmanSpec& table1,
                       const WsqQuantTable& quant, std::span<const int32_t> indices, std::span<uint8_t> output,
                       int64_t* pnLength)
{
    CWsqOutput out(output);
    PutMarker(out, WSQ_SOI);

    // Recording 1 writes 40 bytes (length, six letters, 32 header bytes) and recording 2 writes 7
    // (length, three letters, resolution); other values write no comment.
    if (state.nRecording == 1) {
        PutMarker(out, WSQ_COM);
        out.PutU16(40);
        for (char c : {'t', 'a', 'v', 'r', 'i', 'n'}) out.Put(uint8_t(c));
        for (uint8_t n : header) out.Put(n);
    } else if (state.nRecording == 2) {
        PutMarker(out, WSQ_COM);
        out.PutU16(7);
        for (char c : {'r', 'e', 's'}) out.Put(uint8_t(c));
        out.PutU16(uint32_t(state.nResolution));
    }

    PutTransformTable(out);

    PutMarker(out, WSQ_DQT);
    // 389 = 2 length bytes, 3 for the bin centre and 64 pairs of 3-byte scaled values.
    out.PutU16(389);
    PutScaled(out, {2, 44});  // bin centre 0.44
    for (int k = 0; k < WSQ_SUBBANDS; ++k) {
        PutScaled(out, WsqScaleFixed(quant.q[size_t(k)], 14));
        PutScaled(out, WsqScaleFixed(quant.z[size_t(k)], 14));
    }

    PutMarker(out, WSQ_SOF);
    out.PutU16(17);
    out.Put(uint8_t(state.nBlack));
    out.Put(uint8_t(state.nWhite));
    out.PutU16(uint32_t(state.nHeight));
    out.PutU16(uint32_t(state.nWidth));
    PutScaled(out, WsqScaleFixed(normalization.nMeanQ16, 16));
    PutScaled(out, WsqScaleFixed(normalization.nScaleQ16, 16));
    out.Put(WSQ_ENCODER_NUMBER);
    out.PutU16(WSQ_SOFTWARE_NUMBER);

    PutMarker(out, WSQ_DHT);
    out.PutU16(uint32_t(36 + table0.nValues + table1.nValues));
    PutHuffmanTable(out, 0, table0);
    PutHuffmanTable(out, 1, table1);

    const WsqHuffmanCodes codes0 = WsqAssignCodes(table0);
    const WsqHuffmanCodes codes1 = WsqAssignCodes(table1);
    // Block b covers indices ends[b] to ends[b + 1]; block 0 uses table 0, and blocks 1 and 2 use
    // table 1.
    const size_t ends[4] = {0, size_t(state.blockEnd[0]), size_t(state.blockEnd[1]), size_t(state.blockEnd[2])};
    for (int b = 0; b < 3; ++b) {
        PutMarker(out, WSQ_SOB);
        out.PutU16(3);
        out.Put(b == 0 ? 0 : 1);
        const int64_t n = WsqEncodeBlock(out, indices.subspan(ends[b], ends[b + 1] - ends[b]), b == 0 ? codes0 : codes1);
        if (n < 0) return n;
    }
    PutMarker(out, WSQ_EOI);
    // Position counts past the buffer, so pnLength gets the full length even on overflow, which is
    // checked only after every byte has been counted.
    if (pnLength != nullptr) *pnLength = int64_t(out.Position());
    if (out.Overflowed()) return WSQ_E_OUTPUT_FULL;
    return int64_t(out.Position());
}
