// Channels for the core tests: the virtual passport behind the reader's own
// channel interface, or any function.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "Channel.h"
#include "VirtualPassport.h"

class CPassportChannel : public CCommandChannel
{
public:
    explicit CPassportChannel(CVirtualPassport& passport) : m_passport(passport) {}
    ExchangeResult Exchange(std::span<const BYTE> command, std::span<BYTE> response) override
    {
        capacities.push_back(response.size());
        const Bytes answer = m_passport.Respond(command);
        if (answer.size() > response.size()) return {};  // a real transport fails the same way
        std::copy(answer.begin(), answer.end(), response.begin());
        return {0, answer.size(), false};
    }
    std::vector<size_t> capacities;  // what the reader offered, command by command

private:
    CVirtualPassport& m_passport;
};

class CFunctionChannel : public CCommandChannel
{
public:
    using Handler = std::function<ExchangeResult(std::span<const BYTE>, std::span<BYTE>)>;
    explicit CFunctionChannel(Handler handler) : m_handler(std::move(handler)) {}
    ExchangeResult Exchange(std::span<const BYTE> command, std::span<BYTE> response) override
    {
        return m_handler(command, response);
    }

private:
    Handler m_handler;
};

// Answers with fixed bytes (copied, cut to the capacity).
inline ExchangeResult Answer(std::span<BYTE> response, const std::vector<BYTE>& answer)
{
    const size_t cb = std::min(answer.size(), response.size());
    std::copy_n(answer.begin(), cb, response.begin());
    return {0, cb, false};
}
