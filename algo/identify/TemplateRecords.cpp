// Template record writers and the checked template reader.
#include "TemplateRecords.h"

#include <algorithm>
#include <optional>

#include "core/ByteReader.h"
#include "FixedPoint.h"

namespace {

// Writes the low byte at nAt and the high byte at nAt + 1, so 0x1234 becomes 0x34 then 0x12.
void PutI16LE(std::span<BYTE> out, size_t nAt, int nValue)
{
    out[nAt] = BYTE(nValue & 0xFF);
    out[nAt + 1] = BYTE((nValue >> 8) & 0xFF);
}

// invScale is a factor in 1/1024 steps and adding 512 rounds to the nearest: with invScale 2048,
// 100 becomes (204800 + 512) >> 10 = 200.
int To500Dpi(int nValue, const MntParams& params) { return (nValue * params.invScale + 512) >> 10; }

}  // namespace

int RecordDirectionFromDegrees(int nDegrees)
{
    // Scales degrees by 7/5, so 90 gives 126, then moves the value half a turn: values below the
    // half turn get it added, the others have it subtracted.
    const int t = 7 * nDegrees / 5;
    return t < MNT_HALF_TURN ? t + MNT_HALF_TURN : t - MNT_HALF_TURN;
}

int WriteMntRecord(const MntMinutiaList& list, const MntParams& params, std::span<BYTE, MNT_RECORD_SIZE> record,
                   std::span<BYTE, 16> histogram, int nLimit)
{
    // Zeroing first leaves every unused entry slot and header byte zero.
    std::fill(record.begin(), record.end(), BYTE(0));
    for (size_t i = 0; i < 4; ++i) PutI16LE(record, 2 * i, list.head[i]);
    // A limit of zero or less means the record's full capacity, and no limit can go above it.
    const int nMost = std::min(nLimit <= 0 ? MNT_RECORD_MINUTIAE : nLimit, MNT_RECORD_MINUTIAE);
    const int nListCount = std::clamp<int>(list.count, 0, MNT_LIST_CAPACITY);
    int n = 0;
    for (int i = 0; i < nListCount && n < nMost; ++i) {
        const MntMinutia& m = list.entries[i];
        // Entries marked dropped take no slot, so n counts only the minutiae written.
        if (m.drop != 0) continue;
        const size_t at = MNT_ENTRIES_OFFSET + MNT_ENTRY_SIZE * size_t(n);
        PutI16LE(record, at, To500Dpi(m.row, params));
        PutI16LE(record, at + 2, To500Dpi(m.column, params));
        PutI16LE(record, at + 4, RecordDirectionFromDegrees(m.direction));
        record[at + 6] = m.quality;
        record[at + 7] = 0;
        // The histogram is added to, never cleared, so the caller must zero it before the first
        // call; qualities above 15 land in the last bin.
        ++histogram[std::min<size_t>(m.quality, 15)];
        ++n;
    }
    PutI16LE(record, MNT_COUNT_OFFSET, n);
    return n;
}

void WriteMntRecord992(std::span<const BYTE, MNT_RECORD_SIZE> record, const MntCoreDelta& coreDelta,
                       std::span<BYTE, MNT_RECORD992_SIZE> out)
{
    const int16_t* P = coreDelta.values;
    std::fill(out.begin(), out.end(), BYTE(0));
    // The first three values are stored high byte first, unlike the little-endian fields of the
    // source record.
    for (size_t i = 0; i < 3; ++i) {
        out[2 * i] = BYTE(P[i] / 256);
        out[2 * i + 1] = BYTE(P[i] & 0xFF);
    }
    out[6] = BYTE(P[3]);
    out[7] = BYTE(P[4] / 2);
    out[8] = BYTE(P[5] / 2);
    out[9] = BYTE(P[6] / 2);
    out[10] = BYTE(P[7]);
    out[11] = BYTE(P[8] / 2);
    out[12] = BYTE(P[9] / 2);
    out[13] = BYTE(P[10]);
    out[14] = BYTE(P[11] / 2);
    out[15] = BYTE(P[12] / 2);
    out[16] = BYTE(P[13]);
    for (size_t i = 17; i <= 21; ++i) out[i] = 50;
    out[22] = record[1022];
    out[23] = record[1023];
    for (size_t i = 24; i <= 535; ++i) out[i] = 255;
    out[536] = record[1016];
    out[537] = record[1018];
    out[538] = record[1023];

    CByteReader reader(record);
    reader.Seek(MNT_COUNT_OFFSET);
    const int nCount = std::clamp<int>(reader.ReadI16LE().value_or(0), 0, MNT_RECORD_MINUTIAE);
    struct Entry {
        int row, col, dir, quality;
    };
    Entry entries[MNT_RECORD_MINUTIAE];
    int groupSize[8] = {};
    // Bit 2 is set for a row of 256 or more, bit 1 for such a column, and bit 0 for a direction of
    // at least half a turn. These are the bits the one-byte fields below cannot hold.
    auto groupOf = [](const Entry& e) { return 4 * (e.row >= 256) + 2 * (e.col >= 256) + (e.dir >= MNT_HALF_TURN); };
    reader.Seek(MNT_ENTRIES_OFFSET);
    for (int i = 0; i < nCount; ++i) {
        Entry& e = entries[i];
        e.row = reader.ReadI16LE().value_or(0);
        e.col = reader.ReadI16LE().value_or(0);
        e.dir = reader.ReadI16LE().value_or(0);
        e.quality = reader.ReadU8().value_or(0);
        reader.Skip(1);
        ++groupSize[groupOf(e)];
    }
    int nRunning = 0;
    for (size_t g = 0; g < 8; ++g) {
        nRunning += groupSize[g];
        // Running totals: group sizes 3, 0, 2 are stored as 3, 3, 5, so a reader finds each
        // group's end and can restore the lost high bits.
        out[539 + g] = BYTE(nRunning);
    }
    // Three bytes a minutia, grouped by the high bits they lose.
    size_t nSlot = 0;
    for (int g = 0; g < 8; ++g) {
        for (int i = 0; i < nCount; ++i) {
            const Entry& e = entries[i];
            if (groupOf(e) != g) continue;
            out[547 + 3 * nSlot] = BYTE(e.row >= 256 ? e.row - 256 : e.row);
            out[548 + 3 * nSlot] = BYTE(e.col >= 256 ? e.col - 256 : e.col);
            out[549 + 3 * nSlot] = BYTE(e.dir >= MNT_HALF_TURN ? e.dir - MNT_HALF_TURN : e.dir);
            BYTE& packed = out[925 + nSlot / 2];
            // Two qualities share a byte: even slots take the low nibble and odd slots the high
            // nibble, so slot 4 and slot 5 both go into out[927].
            packed = (nSlot % 2 == 0) ? BYTE((packed & 0xF0) | (e.quality & 0x0F))
                                      : BYTE((packed & 0x0F) | ((e.quality & 0x0F) << 4));
            ++nSlot;
        }
    }
    out[988] = 0x41;
    out[989] = 0x40;
    out[990] = 0;
    unsigned nSum = 0;
    // The last byte is the low byte of the sum of bytes 0 to 990.
    for (size_t i = 0; i <= 990; ++i) nSum += out[i];
    out[991] = BYTE(nSum & 0xFF);
}

int WriteMntCompactRecord(const MntMinutiaList& list, const MntParams& params, int nWorkWidth, int nWorkHeight,
                          std::span<BYTE> out, int nLimit)
{
    const int nMost = nLimit <= 0 ? MNT_RECORD_MINUTIAE : nLimit;
    const int nCount = std::min({ std::clamp<int>(list.count, 0, MNT_LIST_CAPACITY), MNT_RECORD_MINUTIAE, nMost });
    // Needs a 4-byte header plus 4 bytes for each minutia; if the buffer is too small, nothing is
    // written and -1 is returned.
    if (out.size() < 4 * size_t(nCount + 1)) return -1;
    out[0] = BYTE((std::max(nWorkWidth, nWorkHeight) / 3) & 0xFF);
    out[3] = BYTE(nCount);
    for (int i = 0; i < nCount; ++i) {
        const MntMinutia& m = list.entries[i];
        const size_t at = 4 * size_t(i + 1);
        // Halves the 500-dpi position with rounding up so it fits a byte: column 301 becomes 151.
        out[at] = BYTE(((To500Dpi(m.column, params) + 1) / 2) & 0xFF);
        out[at + 1] = BYTE(((To500Dpi(m.row, params) + 1) / 2) & 0xFF);
        // The direction is moved by 180 degrees and scaled by 7/5 before it is wrapped and halved,
        // so 0 degrees gives 252 before the wrap.
        out[at + 2] = BYTE((((7 * (m.direction + 180) / 5) % MNT_TURN) + 1) / 2);
        out[at + 3] = m.quality;
    }
    return nCount;
}

bool ReadMntTemplate(std::span<const BYTE> bytes, bool bCompact, MntTemplateView& view)
{
    // Zeroed first, so a false return leaves an empty view.
    view.count = 0;
    CByteReader reader(bytes);
    if (bCompact) {
        if (!reader.Skip(3)) return false;
        // A count above the record's 126 reads as 126; the bytes must still
        // hold every minutia read, or the record is cut short.
        const std::optional<BYTE> count = reader.ReadU8();
        if (!count) return false;
        const int nCount = std::min<int>(*count, MNT_RECORD_MINUTIAE);
        if (reader.Remaining() < 4 * size_t(nCount)) return false;
        for (int k = 0; k < nCount; ++k) {
            const BYTE b0 = *reader.ReadU8();
            const BYTE b1 = *reader.ReadU8();
            const BYTE b2 = *reader.ReadU8();
            const BYTE b3 = *reader.ReadU8();
            // Doubling reverses the halving done by the compact writer, so odd positions come back
            // one higher: 301 is read back as 302.
            view.row[k] = 2 * b1;
            view.col[k] = 2 * b0;
            view.dir[k] = (2 * b2) % MNT_TURN;
            view.quality[k] = b3;
        }
        view.count = nCount;
        return true;
    }
    // The size check must come first, because the count and the entries are read at fixed offsets.
    if (bytes.size() < MNT_RECORD_SIZE) return false;
    reader.Seek(MNT_COUNT_OFFSET);
    // A count outside the record's 0..126 is no record an extraction wrote.
    const int nCount = *reader.ReadI16LE();
    if (nCount < 0 || nCount > MNT_RECORD_MINUTIAE) return false;
    reader.Seek(MNT_ENTRIES_OFFSET);
    for (int k = 0; k < nCount; ++k) {
        view.row[k] = *reader.ReadI16LE();
        view.col[k] = *reader.ReadI16LE();
        view.dir[k] = Wrap504(*reader.ReadI16LE());
        view.quality[k] = *reader.ReadU8();
        reader.Skip(1);
    }
    view.count = nCount;
    return true;
}
