// The decoder's stream parser and block decoder.
#include "StreamParser.h"

#include <algorithm>
#include <optional>

#include "Huffman.h"
#include "core/ByteReader.h"

namespace {

constexpr int MAX_HUFFMAN_VALUES = 1024;
constexpr int HUFFMAN_SLOTS = 8;

struct HuffmanDecoder {
    int nValues = -1;  // -1 while undefined
    std::array<int32_t, 18> maxCode{};
    std::array<int32_t, 17> minCode{};
    std::array<int32_t, 17> valuePointer{};
    std::array<uint8_t, MAX_HUFFMAN_VALUES> values{};
};

// Decoding tables from the lengths: codes of one length are consecutive and
// the next length starts at (last code + 1) shifted left. A table whose codes
// overflow their length cannot be a prefix code and is refused.
int BuildDecoder(const std::array<uint8_t, 17>& bits, std::span<const uint8_t> values, HuffmanDecoder& decoder)
{
    int32_t nCode = 0;
    int nIndex = 0;
    for (int l = 1; l <= 16; ++l) {
        if (bits[size_t(l)] == 0) {
            decoder.maxCode[size_t(l)] = -1;
        } else {
            decoder.valuePointer[size_t(l)] = nIndex;
            decoder.minCode[size_t(l)] = nCode;
            nCode += bits[size_t(l)];
            nIndex += bits[size_t(l)];
            if (nCode > (int32_t(1) << l)) return WSQ_E_BAD_HUFFMAN_TABLE;
            decoder.maxCode[size_t(l)] = nCode - 1;
        }
        nCode <<= 1;
    }
    decoder.maxCode[17] = INT32_MAX;
    decoder.nValues = int(values.size());
    std::copy(values.begin(), values.end(), decoder.values.begin());
    return 0;
}

// The bits of one block, most significant first, up to the next listed
// marker. A stuffed 0xFF 0x00 is one data byte 0xFF.
class CBlockBits
{
public:
    CBlockBits(std::span<const uint8_t> stream, size_t nStart, size_t nEnd, size_t nNextMarker)
        : m_stream(stream), m_nPosition(nStart), m_nEnd(nEnd), m_nNextMarker(nNextMarker)
    {
    }

    // The next bit, or -1 when the block has ended.
    int Bit()
    {
        if (m_nBitsLeft == 0 && !Load()) return -1;
        --m_nBitsLeft;
        return int((m_nByte >> m_nBitsLeft) & 1u);
    }
    // nCount bits as a number, or -1 when the block ends first.
    int32_t Bits(int nCount)
    {
        int32_t n = 0;
        for (int i = 0; i < nCount; ++i) {
            const int b = Bit();
            if (b < 0) return -1;
            n = (n << 1) | b;
        }
        return n;
    }
    // Every byte of the block used up: the reader stands at the next marker.
    bool AtEnd() const { return m_nBitsLeft == 0 && m_nPosition >= m_nEnd; }
    // Only the 1 bits that complete the last byte are left. Streams written
    // while the reserved all-ones code was still listed can spell that code
    // in their padding; it is padding, not a symbol.
    bool OnlyPaddingLeft() const
    {
        if (m_nPosition < m_nEnd || m_nBitsLeft == 0) return false;
        const uint32_t nMask = (1u << m_nBitsLeft) - 1;
        return (m_nByte & nMask) == nMask;
    }
    int Error() const { return m_nError; }

private:
    bool Load()
    {
        if (m_nPosition >= m_nEnd) return false;
        const uint8_t n = m_stream[m_nPosition];
        if (n == 0xFF && m_nPosition + 1 < m_stream.size()) {
            if (m_stream[m_nPosition + 1] != 0x00) {
                // A marker inside the data: the block ends, and it must be the
                // one the list expects next.
                if (m_nPosition + 2 != m_nNextMarker) m_nError = WSQ_E_UNEXPECTED_MARKER;
                m_nEnd = m_nPosition;
                return false;
            }
            m_nPosition += 2;
        } else {
            m_nPosition += 1;
        }
        m_nByte = n;
        m_nBitsLeft = 8;
        return true;
    }

    std::span<const uint8_t> m_stream;
    size_t m_nPosition;
    size_t m_nEnd;
    size_t m_nNextMarker;
    uint32_t m_nByte = 0;
    int m_nBitsLeft = 0;
    int m_nError = 0;
};

// One symbol, or -1 when the block ends inside it.
int DecodeSymbol(CBlockBits& bits, const HuffmanDecoder& decoder, int& nError)
{
    int b = bits.Bit();
    if (b < 0) return -1;
    int32_t nCode = b;
    int l = 1;
    while (nCode > decoder.maxCode[size_t(l)]) {
        if (l == 16) {
            nError = WSQ_E_CODE_TOO_LONG;
            return -1;
        }
        b = bits.Bit();
        if (b < 0) return -1;
        nCode = (nCode << 1) | b;
        ++l;
    }
    const int32_t nIndex = decoder.valuePointer[size_t(l)] + nCode - decoder.minCode[size_t(l)];
    if (nIndex < 0 || nIndex >= decoder.nValues) {  // fewer values than the lengths announce
        nError = WSQ_E_BAD_HUFFMAN_TABLE;
        return -1;
    }
    return decoder.values[size_t(nIndex)];
}

int DecodeBlock(CBlockBits& bits, const HuffmanDecoder& decoder, std::span<int32_t> indices, size_t nLimit,
                size_t& nCount)
{
    int nError = 0;
    while (nCount < nLimit && !bits.AtEnd() && !bits.OnlyPaddingLeft()) {
        const int nSymbol = DecodeSymbol(bits, decoder, nError);
        if (nError != 0) return nError;
        if (nSymbol < 0) break;
        int64_t nRun = 0;
        bool bRun = false;
        int32_t nIndex = 0;
        if (nSymbol >= 1 && nSymbol <= 100) {
            nRun = nSymbol;
            bRun = true;
        } else if (nSymbol == WSQ_SYM_RUN8 || nSymbol == WSQ_SYM_RUN16) {
            nRun = bits.Bits(nSymbol == WSQ_SYM_RUN8 ? 8 : 16);
            if (nRun < 0) break;
            bRun = true;
        } else if (nSymbol >= WSQ_SYM_INDEX8_POS && nSymbol <= WSQ_SYM_INDEX16_NEG) {
            const int32_t n = bits.Bits(nSymbol <= WSQ_SYM_INDEX8_NEG ? 8 : 16);
            if (n < 0) break;
            nIndex = (nSymbol == WSQ_SYM_INDEX8_NEG || nSymbol == WSQ_SYM_INDEX16_NEG) ? -n : n;
        } else if (nSymbol >= 107 && nSymbol <= 254 && nSymbol != WSQ_SYM_INDEX_BIAS) {
            nIndex = nSymbol - WSQ_SYM_INDEX_BIAS;
        } else {
            return WSQ_E_BAD_SYMBOL;
        }
        if (bRun)
            nCount += size_t(std::min<int64_t>(nRun, int64_t(nLimit - nCount)));  // the indices are zeroed
        else
            indices[nCount++] = nIndex;
    }
    return bits.Error();
}

// A reader over the body of the segment at nPosition (after its length
// field), or nothing when the length is short or runs past the stream.
std::optional<CByteReader> SegmentBody(std::span<const uint8_t> stream, size_t nPosition)
{
    CByteReader reader(stream);
    if (!reader.Seek(nPosition)) return std::nullopt;
    const std::optional<WORD> cbLength = reader.ReadU16BE();
    if (!cbLength || *cbLength < 2) return std::nullopt;
    return reader.Split(size_t(*cbLength) - 2);
}

std::optional<int32_t> ReadScaled(CByteReader& reader)
{
    const auto nScale = reader.ReadU8();
    const auto nValue = reader.ReadU16BE();
    if (!nScale || !nValue) return std::nullopt;
    return WsqScaledToQ7(*nScale, *nValue);
}

int ParseFrameHeader(std::span<const uint8_t> stream, size_t nPosition, WsqFrame& frame)
{
    CByteReader reader(stream);
    if (!reader.Seek(nPosition)) return WSQ_E_TRUNCATED_SEGMENT;
    const auto cbLength = reader.ReadU16BE();
    if (!cbLength) return WSQ_E_TRUNCATED_SEGMENT;
    if (*cbLength != 17) return WSQ_E_BAD_FRAME_LENGTH;
    auto body = reader.Split(15);
    if (!body) return WSQ_E_TRUNCATED_SEGMENT;
    // Fifteen bytes are there: none of these reads can fail.
    const int nBlack = *body->ReadU8();
    const int nWhite = *body->ReadU8();
    const int nHeight = *body->ReadU16BE();
    const int nWidth = *body->ReadU16BE();
    const int32_t nMean = *ReadScaled(*body);
    const int32_t nScale = *ReadScaled(*body);
    const int nEncoder = *body->ReadU8();
    const int nSoftware = *body->ReadU16BE();
    // The arrays were sized from the first frame header; a later one may
    // repeat it but not resize the image.
    if (frame.bFrameHeader && (frame.nHeight != nHeight || frame.nWidth != nWidth)) return WSQ_E_FRAME_CHANGED;
    frame.nBlack = nBlack;
    frame.nWhite = nWhite;
    frame.nHeight = nHeight;
    frame.nWidth = nWidth;
    frame.nMean7 = nMean;
    frame.nScale7 = nScale;
    frame.nEncoder = nEncoder;
    frame.nSoftware = nSoftware;
    frame.bFrameHeader = true;
    return 0;
}

int ParseTransformTable(CByteReader body, WsqFrame& frame)
{
    const auto nLowpass = body.ReadU8();
    const auto nHighpass = body.ReadU8();
    if (!nHighpass) return WSQ_E_BAD_TRANSFORM_TABLE;
    const size_t nCoefficients = size_t((*nLowpass + 1) / 2) + size_t((*nHighpass + 1) / 2);
    if (body.Remaining() != 6 * nCoefficients) return WSQ_E_BAD_TRANSFORM_TABLE;
    frame.nLowpassLength = *nLowpass;
    frame.nHighpassLength = *nHighpass;
    frame.bTransformTable = true;
    return 0;
}

int ParseQuantTable(CByteReader body, WsqFrame& frame)
{
    const auto nCentre = ReadScaled(body);
    if (!nCentre) return WSQ_E_BAD_QUANT_TABLE;
    int nEntries = 0;
    while (body.Remaining() >= 6 && nEntries < WSQ_SUBBANDS) {
        frame.q7[size_t(nEntries)] = *ReadScaled(body);
        frame.z7[size_t(nEntries)] = *ReadScaled(body);
        ++nEntries;
    }
    if (nEntries != WSQ_SUBBANDS || !body.AtEnd()) return WSQ_E_BAD_QUANT_TABLE;
    frame.nCentre7 = *nCentre;
    frame.bQuantTable = true;
    return 0;
}

int ParseHuffmanTables(CByteReader body, std::array<HuffmanDecoder, HUFFMAN_SLOTS>& decoders)
{
    while (!body.AtEnd()) {
        const BYTE nId = *body.ReadU8();
        if (nId >= HUFFMAN_SLOTS) continue;  // one byte and nothing more
        std::array<uint8_t, 17> bits{};
        int nTotal = 0;
        for (int l = 1; l <= 16; ++l) {
            const auto n = body.ReadU8();
            if (!n) return WSQ_E_TRUNCATED_SEGMENT;
            bits[size_t(l)] = *n;
            nTotal += *n;
        }
        if (nTotal > MAX_HUFFMAN_VALUES) return WSQ_E_BAD_HUFFMAN_TABLE;
        const auto values = body.ReadBytes(size_t(nTotal));
        if (!values) return WSQ_E_TRUNCATED_SEGMENT;
        HuffmanDecoder decoder;
        if (int n = BuildDecoder(bits, *values, decoder); n < 0) return n;
        decoders[nId] = decoder;
    }
    return 0;
}

}  // namespace

int32_t WsqScaledToQ7(int nScale, uint32_t nValue)
{
    int64_t v = nValue;
    for (int e = nScale; e > 2 && v != 0; --e) v /= 10;
    for (int e = nScale; e < 2; ++e) v *= 10;
    return int32_t(128 * v / 100);
}

int WsqScanMarkers(std::span<const uint8_t> stream, std::vector<WsqMarker>& markers)
{
    markers.clear();
    const size_t nLength = stream.size();
    size_t p = 0;
    while (p + 1 < nLength) {
        if (stream[p] != 0xFF || stream[p + 1] == 0x00) {
            ++p;
            continue;
        }
        if (markers.size() > size_t(WSQ_MAX_MARKERS)) break;
        const uint8_t m = stream[p + 1];
        if (m == WSQ_SOI || m == WSQ_EOI || (m >= WSQ_RST0 && m <= WSQ_RST7)) {
            markers.push_back({p + 2, m});
            p += 2;
        } else if (m >= WSQ_SOF && m <= WSQ_COM) {
            markers.push_back({p + 2, m});
            if (p + 3 >= nLength) {
                p = nLength;  // the length field is cut off; the segment's parser says so
                break;
            }
            p += 2 + ((size_t(stream[p + 2]) << 8) | stream[p + 3]);
        } else {
            return WSQ_E_DEC_BAD_MARKER;
        }
    }
    if (markers.size() > size_t(WSQ_MAX_MARKERS)) return WSQ_E_DEC_TOO_MANY_MARKERS;
    markers.push_back({nLength + 2, 0xFF});
    return 0;
}

int64_t WsqParseSegments(std::span<const uint8_t> stream, std::span<const WsqMarker> markers,
                         std::span<int32_t> indices, size_t nLimit, WsqFrame& frame)
{
    nLimit = std::min(nLimit, indices.size());
    std::array<HuffmanDecoder, HUFFMAN_SLOTS> decoders{};
    size_t nCount = 0;
    for (size_t i = 0; i + 1 < markers.size(); ++i) {
        const size_t q = markers[i].nPosition;
        int nResult = 0;
        switch (markers[i].nCode) {
        case WSQ_EOI:
            return int64_t(nCount);
        case WSQ_SOF:
            nResult = ParseFrameHeader(stream, q, frame);
            break;
        case WSQ_DTT:
        case WSQ_DQT:
        case WSQ_DHT: {
            const auto body = SegmentBody(stream, q);
            if (!body) return WSQ_E_TRUNCATED_SEGMENT;
            if (markers[i].nCode == WSQ_DTT)
                nResult = ParseTransformTable(*body, frame);
            else if (markers[i].nCode == WSQ_DQT)
                nResult = ParseQuantTable(*body, frame);
            else
                nResult = ParseHuffmanTables(*body, decoders);
            break;
        }
        case WSQ_SOB: {
            if (q + 2 >= stream.size()) return WSQ_E_TRUNCATED_SEGMENT;
            const uint8_t nTable = stream[q + 2];
            if (nTable >= HUFFMAN_SLOTS || decoders[nTable].nValues < 0) return WSQ_E_UNDEFINED_TABLE;
            const size_t nNext = markers[i + 1].nPosition;
            const size_t nEnd = std::min(nNext - 2, stream.size());
            const size_t nStart = q + 3;
            if (nStart >= nEnd) break;  // an empty block
            CBlockBits bits(stream, nStart, nEnd, nNext);
            nResult = DecodeBlock(bits, decoders[nTable], indices, nLimit, nCount);
            break;
        }
        default:
            break;  // SOI, DRI, COM and restart markers carry nothing the decoder needs
        }
        if (nResult < 0) return nResult;
    }
    return int64_t(nCount);
}
