// The block maps' prefix code: code lengths from the values' counts (a
// Huffman tree, flattened until no code is longer than 15 bits), canonical
// codes from the lengths, and the checked reading back.
#include "MapCode.h"

#include <algorithm>
#include <array>

namespace {

using CodeLengths = std::array<int, 256>;

// Lengths of a Huffman code for the values counted; a value not counted has
// length 0, and so has the only value of a map of one value.
CodeLengths MakeCodeLengths(const std::array<uint32_t, 256>& counts)
{
    std::array<uint64_t, 256> weight{};
    for (size_t v = 0; v < 256; ++v) weight[v] = counts[v];
    for (;;) {
        struct Node {
            uint64_t weight;
            int parent;
        };
        std::vector<Node> nodes;
        std::array<int, 256> leaf{};
        leaf.fill(-1);
        std::vector<int> open;
        for (size_t v = 0; v < 256; ++v) {
            if (weight[v] == 0) continue;
            leaf[v] = static_cast<int>(nodes.size());
            open.push_back(leaf[v]);
            nodes.push_back({ weight[v], -1 });
        }
        // The two lightest open nodes join, the earlier node first on a tie,
        // so the same map always gets the same code.
        while (open.size() > 1) {
            auto lightest = [&]() {
                size_t nBest = 0;
                for (size_t i = 1; i < open.size(); ++i)
                    if (nodes[size_t(open[i])].weight < nodes[size_t(open[nBest])].weight) nBest = i;
                const int n = open[nBest];
                open.erase(open.begin() + ptrdiff_t(nBest));
                return n;
            };
            const int a = lightest();
            const int b = lightest();
            const int nJoined = static_cast<int>(nodes.size());
            nodes.push_back({ nodes[size_t(a)].weight + nodes[size_t(b)].weight, -1 });
            nodes[size_t(a)].parent = nJoined;
            nodes[size_t(b)].parent = nJoined;
            open.push_back(nJoined);
        }
        CodeLengths lengths{};
        int nLongest = 0;
        for (size_t v = 0; v < 256; ++v) {
            if (leaf[v] < 0) continue;
            int nDepth = 0;
            for (int n = leaf[v]; nodes[size_t(n)].parent >= 0; n = nodes[size_t(n)].parent) ++nDepth;
            lengths[v] = nDepth;
            nLongest = std::max(nLongest, nDepth);
        }
        if (nLongest <= MNT_MAP_CODE_MAX_BITS) return lengths;
        // Too deep: flatten the counts (each stays at least 1) and build again;
        // with all counts equal the tree is at most 8 deep.
        for (uint64_t& w : weight)
            if (w != 0) w = (w + 1) / 2;
    }
}

// Canonical codes: by length, then by value, each the next number of its length.
std::array<uint32_t, 256> MakeCanonicalCodes(const CodeLengths& lengths)
{
    std::array<uint32_t, 256> codes{};
    uint32_t nCode = 0;
    for (int nLength = 1; nLength <= MNT_MAP_CODE_MAX_BITS; ++nLength) {
        for (size_t v = 0; v < 256; ++v) {
            if (lengths[v] != nLength) continue;
            codes[v] = nCode++;
        }
        nCode <<= 1;
    }
    return codes;
}

}  // namespace

int EncodeBlockMap(std::span<const BYTE> cells, std::vector<BYTE>& out)
{
    if (cells.empty()) return -1;
    if (cells.size() > MNT_MAP_MAX_CELLS) return -2;
    std::array<uint32_t, 256> counts{};
    for (const BYTE v : cells) ++counts[v];
    const CodeLengths lengths = MakeCodeLengths(counts);
    const std::array<uint32_t, 256> codes = MakeCanonicalCodes(lengths);

    const size_t cbStart = out.size();
    const auto nUsed = std::count_if(counts.begin(), counts.end(), [](uint32_t n) { return n != 0; });
    out.push_back(BYTE(nUsed - 1));
    for (size_t v = 0; v < 256; ++v) {
        if (counts[v] == 0) continue;
        out.push_back(BYTE(v));
        out.push_back(BYTE(lengths[v]));
    }
    std::vector<BYTE> stream;
    uint32_t nHeld = 0;  // bits not yet written, in the low nBits
    int nBits = 0;
    for (const BYTE v : cells) {
        nHeld = (nHeld << lengths[v]) | codes[v];
        nBits += lengths[v];
        while (nBits >= 8) {
            nBits -= 8;
            stream.push_back(BYTE((nHeld >> nBits) & 0xFF));
        }
        nHeld &= (1u << nBits) - 1;
    }
    if (nBits > 0) stream.push_back(BYTE((nHeld << (8 - nBits)) & 0xFF));
    // At most 4096 cells of 15 bits: the stream's length always fits 16 bits.
    out.push_back(BYTE(stream.size() >> 8));
    out.push_back(BYTE(stream.size() & 0xFF));
    out.insert(out.end(), stream.begin(), stream.end());
    return static_cast<int>(out.size() - cbStart);
}

bool DecodeBlockMap(CByteReader& reader, std::span<BYTE> cells)
{
    const std::optional<BYTE> used = reader.ReadU8();
    if (!used) return false;
    const int nUsed = *used + 1;
    // The values in order of their codes (by length, then by value), and how
    // many codes each length has.
    std::array<BYTE, 256> byCode{};
    std::array<BYTE, 256> values{};
    std::array<int, 256> lengths{};
    int countOfLength[MNT_MAP_CODE_MAX_BITS + 1] = {};
    int nPrevious = -1;
    for (int i = 0; i < nUsed; ++i) {
        const std::optional<BYTE> value = reader.ReadU8();
        const std::optional<BYTE> length = reader.ReadU8();
        if (!value || !length || int(*value) <= nPrevious) return false;
        if (nUsed == 1 ? *length != 0 : (*length < 1 || *length > MNT_MAP_CODE_MAX_BITS)) return false;
        nPrevious = *value;
        values[size_t(i)] = *value;
        lengths[size_t(i)] = *length;
        ++countOfLength[*length];
    }
    const std::optional<WORD> cbStream = reader.ReadU16BE();
    if (!cbStream) return false;
    const std::optional<std::span<const BYTE>> stream = reader.ReadBytes(*cbStream);
    if (!stream) return false;
    if (nUsed == 1) {
        if (!stream->empty()) return false;
        std::fill(cells.begin(), cells.end(), values[0]);
        return true;
    }
    // A whole code: every bit string of 15 bits starts with exactly one code,
    // so decoding a cell always ends within 15 bits.
    uint32_t nKraft = 0;
    for (int n = 1; n <= MNT_MAP_CODE_MAX_BITS; ++n) nKraft += uint32_t(countOfLength[n]) << (MNT_MAP_CODE_MAX_BITS - n);
    if (nKraft != 1u << MNT_MAP_CODE_MAX_BITS) return false;
    size_t nNext = 0;
    for (int n = 1; n <= MNT_MAP_CODE_MAX_BITS; ++n)
        for (int i = 0; i < nUsed; ++i)
            if (lengths[size_t(i)] == n) byCode[nNext++] = values[size_t(i)];

    const size_t cBits = stream->size() * 8;
    size_t nBit = 0;
    for (BYTE& cell : cells) {
        int nCode = 0;
        int nFirst = 0;  // the first code of the current length
        int nIndex = 0;  // its place in byCode
        bool bDone = false;
        for (int n = 1; n <= MNT_MAP_CODE_MAX_BITS && !bDone; ++n) {
            if (nBit >= cBits) return false;
            nCode |= ((*stream)[nBit / 8] >> (7 - nBit % 8)) & 1;
            ++nBit;
            if (nCode - nFirst < countOfLength[n]) {
                cell = byCode[size_t(nIndex + nCode - nFirst)];
                bDone = true;
            }
            nIndex += countOfLength[n];
            nFirst = (nFirst + countOfLength[n]) << 1;
            nCode <<= 1;
        }
        if (!bDone) return false;
    }
    // The stream ends in the last cell's byte, filled with zero bits.
    if ((nBit + 7) / 8 != stream->size()) return false;
    for (; nBit < cBits; ++nBit)
        if ((((*stream)[nBit / 8] >> (7 - nBit % 8)) & 1) != 0) return false;
    return true;
}
