// What the barcode engine sends on its data port, as the demonstration
// takes it: each read is either the engine's own packet or a barcode, and a
// barcode becomes one numbered line of the log. The input is records (see
// CRecordReader), one per read. A line holds at most the read's text and its
// number; the log restarts at its 999th line; the engine's parameter frames
// always sum to zero.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "FuzzSupport.h"
#include "SymbolBarcodeDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    for (BOOL bSet : {FALSE, TRUE}) {
        const std::array<BYTE, 9> frame = TriggerModeFrame(bSet);
        const unsigned nSum = std::accumulate(frame.begin(), frame.begin() + 7, 0u) + (unsigned(frame[7]) << 8 | frame[8]);
        if ((nSum & 0xFFFF) != 0) std::abort();
    }
    CBarcodeLog log;
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    while (auto read = records.Next()) {
        if (read->empty()) continue;  // a read always brings bytes
        if (!IsBarcodeRead(*read)) {
            if (read->size() < 6 || (*read)[2] != 0) std::abort();
            continue;
        }
        const CString line = log.Add(*read);
        // "NNN: " and the text up to its first zero byte, or a length line.
        if (line.GetLength() < 5 || size_t(line.GetLength()) > 5 + std::max<size_t>(read->size(), 24)) std::abort();
        if (log.Text().GetLength() == 0) std::abort();
    }
    return 0;
}
