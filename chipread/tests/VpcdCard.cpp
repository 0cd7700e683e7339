// The card side of the virtual reader driver's protocol.
#include "VpcdCard.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uint8_t CONTROL_POWER_OFF = 0;
constexpr uint8_t CONTROL_POWER_ON = 1;
constexpr uint8_t CONTROL_RESET = 2;
constexpr uint8_t CONTROL_ATR = 4;

// Loops because recv may return fewer bytes than asked for; an interrupted call is retried, while
// a closed peer (0) or any other error gives false, even partway through.
bool ReadExactly(int fd, uint8_t* p, size_t cb)
{
    while (cb > 0) {
        const ssize_t n = recv(fd, p, cb, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        cb -= size_t(n);
    }
    return true;
}

bool WriteMessage(int fd, const Bytes& payload)
{
    // Example: a 5-byte payload such as the ATR gets the prefix 00 05.
    Bytes message = {uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    message.insert(message.end(), payload.begin(), payload.end());
    size_t cbSent = 0;
    while (cbSent < message.size()) {
        // MSG_NOSIGNAL makes a vanished peer come back as an error return rather than a SIGPIPE
        // that would end the process.
        const ssize_t n = send(fd, message.data() + cbSent, message.size() - cbSent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        cbSent += size_t(n);
    }
    return true;
}

}  // namespace

bool ServeVirtualReader(int fdSocket, CVirtualPassport& passport)
{
    for (;;) {
        uint8_t header[2];
        if (!ReadExactly(fdSocket, header, 2)) return true;  // the driver went away
        // Example: header bytes 01 05 give 0x0105 = 261 payload bytes.
        const size_t cbPayload = size_t((header[0] << 8) | header[1]);
        Bytes payload(cbPayload);
        if (cbPayload > 0 && !ReadExactly(fdSocket, payload.data(), cbPayload)) return false;
        // Only one-byte payloads are control codes; a zero-length payload is not, and goes to
        // Respond as an empty command.
        if (cbPayload == 1) {
            switch (payload[0]) {
            case CONTROL_ATR:
                if (!WriteMessage(fdSocket, CONTACTLESS_ATR)) return false;
                break;
            case CONTROL_POWER_OFF:
            case CONTROL_POWER_ON:
            case CONTROL_RESET:
                break;  // the chip keeps its files; a new session starts at SELECT
            default:
                // Any other control code ends the session as broken.
                return false;
            }
            continue;
        }
        // Each command gets exactly one reply message, whatever Respond returns.
        if (!WriteMessage(fdSocket, passport.Respond(payload))) return false;
    }
}
