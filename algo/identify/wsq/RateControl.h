// The encoder's rate control: encoding again at other bit rates until the
// stream size meets a target derived from the compression ratio.
#pragma once

#include <cstdint>
#include <functional>

constexpr int WSQ_RATE_MODE_BAND = 2;     // the size within 5 % of the target either way
constexpr int WSQ_RATE_MODE_CEILING = 3;  // the size at most the target
constexpr int WSQ_RATE_ATTEMPTS = 30;     // the encodings one image may take

// What one encoding at a given rate tells the rate control.
struct WsqAttemptResult {
    int64_t nLength = 0;    // bytes the stream takes, or the attempt's negative failure code
    bool bClamped = false;  // the quantiser's clamp flag, as it stands after the attempt
};
using WsqAttemptFn = std::function<WsqAttemptResult(int32_t nRate)>;

struct WsqRateOutcome {
    int64_t nLength = 0;  // of the last stream written, or the failure code that ended the loop
    int32_t nRate = 0;    // the rate the last stream was written at, in 1/65536 bit per pixel
    int nAttempts = 0;
};

// Whether a rate mode selects one of the loops; any other value is the single pass.
bool WsqIsRateMode(int nMode);

// Runs the loop of the mode for an image of nPixels pixels at the ratio
// nRatio100 (hundredths, at least 1): every attempt rewrites the whole stream,
// and the last one written is the result.
WsqRateOutcome WsqControlRate(int nMode, int64_t nPixels, int64_t nRatio100, const WsqAttemptFn& attempt);
