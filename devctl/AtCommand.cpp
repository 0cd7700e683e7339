/*
 * Reads AT reply text without touching a port. AtTokens splits a reply on a set of delimiter
 * characters, and AtInteger turns one token into a number the way the C library reads one,
 * saturating at the int limit. The reply readers build on these two: the signal and clock readers
 * give nothing usable without "OK", while the SIM reader also tells a failure apart when "OK" is
 * missing.
 */
#include "AtCommand.h"

#include <cstdint>

namespace {
// The clock query's values are tokens 2 to 7 of the first 14.
constexpr size_t CLOCK_TOKENS_LOOKED_AT = 14;
}

bool AtReplyHas(std::string_view reply, std::string_view text) { return reply.find(text) != std::string_view::npos; }

// Example: "+CSQ: 17,99\r\nOK" with " ,\r" gives "+CSQ:", "17", "99" and "\nOK"; the line feed
// stays in the last token.
std::vector<std::string_view> AtTokens(std::string_view reply, std::string_view delimiters)
{
    std::vector<std::string_view> tokens;
    size_t nStart = 0;
    while (nStart < reply.size()) {
        // Skips a whole run of delimiters, so "17,,99" gives two tokens; npos here means the reply
        // ended in delimiters and no empty token is added.
        nStart = reply.find_first_not_of(delimiters, nStart);
        if (nStart == std::string_view::npos) break;
        size_t nEnd = reply.find_first_of(delimiters, nStart);
        if (nEnd == std::string_view::npos) nEnd = reply.size();
        tokens.push_back(reply.substr(nStart, nEnd - nStart));
        nStart = nEnd;
    }
    return tokens;
}

int AtInteger(std::string_view token)
{
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
    bool bNegative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) bNegative = token[i++] == '-';
    int64_t nValue = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (nValue < INT32_MAX) nValue = nValue * 10 + (token[i] - '0');  // saturates instead of overflowing
    }
    if (nValue > INT32_MAX) nValue = INT32_MAX;
    return int(bNegative ? -nValue : nValue);
}

int AtSignalOf(std::string_view reply)
{
    if (!AtReplyHas(reply, "OK")) return -1;
    const auto tokens = AtTokens(reply, " ,\r");
    // With the reply above, tokens[1] is "17", so the result is 17; a bare "OK" has one token and
    // gives 99.
    return tokens.size() > 1 ? AtInteger(tokens[1]) : 99;
}

int AtPinStateOf(std::string_view reply)
{
    // "READY" counts only alongside "OK"; "SIM failure" is looked for only when "OK" is missing.
    if (AtReplyHas(reply, "OK")) return AtReplyHas(reply, "READY") ? 2 : 1;
    return AtReplyHas(reply, "SIM failure") ? 3 : 0;
}

bool AtClock::IsPlausible() const
{
    // Each field is checked on its own range; the day is held to 1 to 31 whatever the month.
    return nYear >= 2009 && nYear <= 2070 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= 31 &&
           nHour >= 0 && nHour <= 23 && nMinute >= 0 && nMinute < 60 && nSecond >= 0 && nSecond < 60;
}

std::optional<AtClock> AtClockOf(std::string_view reply)
{
    if (!AtReplyHas(reply, "OK")) return std::nullopt;
    auto tokens = AtTokens(reply, "/:\r");
    // Anything past the 14th token is dropped; at least 8 are needed because indexes 2 to 7 are
    // read as year, month, day, hour, minute and second.
    if (tokens.size() > CLOCK_TOKENS_LOOKED_AT) tokens.resize(CLOCK_TOKENS_LOOKED_AT);
    if (tokens.size() < 8) return std::nullopt;
    return AtClock{AtInteger(tokens[2]), AtInteger(tokens[3]), AtInteger(tokens[4]),
                   AtInteger(tokens[5]), AtInteger(tokens[6]), AtInteger(tokens[7])};
}
