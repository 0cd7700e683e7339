// Replies of the phone module to AT commands, as read from its port: the
// token split, numbers, the signal, the SIM state and the module's clock.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "AtCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::string_view reply(reinterpret_cast<const char*>(pData), cbData);

    for (std::string_view delimiters : {std::string_view(" ,\r\n"), std::string_view(":,"), std::string_view("\"")}) {
        for (std::string_view token : AtTokens(reply, delimiters)) {
            // Tokens are pieces of the reply itself, never empty.
            if (token.empty() || token.data() < reply.data() || token.data() + token.size() > reply.data() + reply.size())
                std::abort();
            (void)AtInteger(token);
        }
    }
    (void)AtInteger(reply);
    (void)AtReplyHas(reply, "OK");
    (void)AtSignalOf(reply);
    const int nPin = AtPinStateOf(reply);
    if (nPin < 0 || nPin > 3) std::abort();
    if (const auto clock = AtClockOf(reply)) (void)clock->IsPlausible();
    return 0;
}
