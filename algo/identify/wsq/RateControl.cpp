// Rate control. The ratio gives a target size in bytes; the loops move the bit
// rate the quantiser aims at in fixed steps, because the stream size follows
// the rate only roughly. Steps shrink with the attempts so that the band mode
// settles rather than swinging across its band.
#include "RateControl.h"

#include <cassert>

namespace {

constexpr int64_t RATE_PER_RATIO = 52428800;  // 8 bits per pixel at ratio 1.00, in 1/65536 bit per pixel

// The ceiling mode starts a quarter bit above the ratio's rate and comes
// down by a twentieth of a bit until the stream fits.
constexpr int64_t CEILING_HEADROOM = 16384;
constexpr int64_t CEILING_STEP = 3277;

// The band mode's first guess lies further above the ratio's rate the larger
// the image; it steps down by about 0.025 bit, and up by about half of that
// once it has come below the band.
constexpr int64_t BAND_DOWN_STEP = 1638;
constexpr int64_t BAND_FIRST_UP = 655;
constexpr int64_t BAND_UP_STEP = 328;

int64_t BandHeadroom(int64_t nPixels)
{
    if (nPixels > 4000000) return 65536;
    if (nPixels > 1000000) return 49152;
    if (nPixels > 250000) return 32768;
    return 16384;
}

// One attempt, and the rate it was made at.
class CAttempts
{
public:
    explicit CAttempts(const WsqAttemptFn& attempt) : m_attempt(attempt) {}

    WsqAttemptResult Run(int64_t nRate)
    {
        m_outcome.nRate = int32_t(nRate);
        ++m_outcome.nAttempts;
        const WsqAttemptResult result = m_attempt(int32_t(nRate));
        m_outcome.nLength = result.nLength;
        return result;
    }
    int Count() const { return m_outcome.nAttempts; }
    bool Left() const { return m_outcome.nAttempts < WSQ_RATE_ATTEMPTS; }
    const WsqRateOutcome& Outcome() const { return m_outcome; }

private:
    const WsqAttemptFn& m_attempt;
    WsqRateOutcome m_outcome;
};

WsqRateOutcome Ceiling(int64_t nPixels, int64_t nRatio100, const WsqAttemptFn& attempt)
{
    const int64_t nTarget = nPixels * 100 / nRatio100;
    int64_t nRate = RATE_PER_RATIO / nRatio100 + CEILING_HEADROOM;
    CAttempts attempts(attempt);
    for (;;) {
        const WsqAttemptResult result = attempts.Run(nRate);
        if (result.nLength < 0 || result.nLength <= nTarget) break;
        nRate -= CEILING_STEP;
        // Once the quantiser has had to clamp, the rate no longer steers the
        // size of every subband: keep this stream.
        if (result.bClamped || !attempts.Left()) break;
    }
    return attempts.Outcome();
}

WsqRateOutcome Band(int64_t nPixels, int64_t nRatio100, const WsqAttemptFn& attempt)
{
    const int64_t nTarget = nPixels * 100 / nRatio100 + 1;
    const int64_t nUpper = 105 * nTarget / 100;
    const int64_t nLower = 95 * nTarget / 100;
    const int64_t nRatioRate = RATE_PER_RATIO / nRatio100;
    int64_t nRate = nRatioRate + BandHeadroom(nPixels);
    CAttempts attempts(attempt);
    bool bLast = false;

    WsqAttemptResult result;
    do {
        result = attempts.Run(nRate);
        if (result.nLength < 0) return attempts.Outcome();
        if (result.nLength > nUpper) nRate -= BAND_DOWN_STEP + BAND_DOWN_STEP / attempts.Count();
        // Clamped, and come down to within a fifth of the ratio's own rate:
        // going lower would only trade detail for a size the rate no longer
        // steers.
        if (result.bClamped && 12 * nRatioRate > 10 * nRate) bLast = true;
    } while (result.nLength > nUpper && !bLast && attempts.Left());

    if (result.nLength < nLower && !bLast && attempts.Left()) {
        nRate += BAND_FIRST_UP;
        do {
            result = attempts.Run(nRate);
            if (result.nLength < 0) return attempts.Outcome();
            if (result.bClamped) bLast = true;
            if (result.nLength < nLower) nRate += BAND_UP_STEP + BAND_UP_STEP / attempts.Count();
        } while (result.nLength < nLower && !bLast && attempts.Left());
    }
    return attempts.Outcome();
}

}  // namespace

bool WsqIsRateMode(int nMode) { return nMode == WSQ_RATE_MODE_BAND || nMode == WSQ_RATE_MODE_CEILING; }

WsqRateOutcome WsqControlRate(int nMode, int64_t nPixels, int64_t nRatio100, const WsqAttemptFn& attempt)
{
    assert(WsqIsRateMode(nMode) && nRatio100 >= 1);
    return nMode == WSQ_RATE_MODE_CEILING ? Ceiling(nPixels, nRatio100, attempt) : Band(nPixels, nRatio100, attempt);
}
