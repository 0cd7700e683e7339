// The stripe reader sends a swipe of the tracks `card.track1`-`card.track3`
// when `termctl swipe` passes a card through it, as a raw record of bits or
// as a decoded record (`card.format`), either way round (`card.direction`).
// Track 1 is written in the 6-bit alphabet, track 2 in the 4-bit one, and
// track 3 in the 4-bit one when its text allows, else the 6-bit one; each
// character carries odd parity, least significant bit first, and the
// longitudinal check character follows the end sentinel.
//
// The chip-card readers hold a card while `card.contact` or
// `card.contactless` is 1. The contact reader's port opens only with a card
// in it, and pulling the card hangs the line up, so a program's next read
// fails. The contactless reader sends the card's data (`card.contactless-data`)
// when a card comes into its field. Both answer each block a program writes
// to a card with the card's data.
#include "CardReaders.h"

#include <algorithm>

#include "SerialPeripheral.h"

namespace {
constexpr size_t TRACK_MAX_CHARS = 107;
constexpr size_t CLOCKING_BITS = 20;  // zeros before and after each track

struct Alphabet {
    size_t nDataBits;
    uint8_t nStart, nEnd;
    char cFirst;  // the character of code 0
    char cStart;  // sentinels as characters
    char cEnd;
};
constexpr Alphabet SIX_BIT = {6, 5, 31, ' ', '%', '?'};
constexpr Alphabet FOUR_BIT = {4, 11, 15, '0', ';', '?'};

bool Fits(const std::string& text, const Alphabet& alphabet)
{
    const int nCodes = 1 << alphabet.nDataBits;
    return std::all_of(text.begin(), text.end(), [&](char c) {
        const int nCode = static_cast<unsigned char>(c) - static_cast<unsigned char>(alphabet.cFirst);
        return nCode >= 0 && nCode < nCodes && nCode != alphabet.nEnd;
    });
}

// The codes from start sentinel to end sentinel of a track's data.
std::vector<uint8_t> CodesOf(const std::string& data, const Alphabet& alphabet)
{
    std::vector<uint8_t> codes{alphabet.nStart};
    for (char c : data) codes.push_back(uint8_t(static_cast<unsigned char>(c) - static_cast<unsigned char>(alphabet.cFirst)));
    codes.push_back(alphabet.nEnd);
    return codes;
}

// A track's text without its sentinels, when it was given with them.
std::string Unframed(const std::string& text, const Alphabet& alphabet)
{
    if (text.size() >= 2 && text.front() == alphabet.cStart && text.back() == alphabet.cEnd)
        return text.substr(1, text.size() - 2);
    return text;
}

// One byte per bit: a byte 1 stands for a 0 bit, a byte 0 for a 1 bit.
std::vector<uint8_t> TrackBits(const std::vector<uint8_t>& codes, const Alphabet& alphabet)
{
    std::vector<uint8_t> bits(CLOCKING_BITS, 1);
    auto put = [&](uint8_t nCode) {
        int nOnes = 0;
        for (size_t i = 0; i < alphabet.nDataBits; ++i) {
            const int nBit = (nCode >> i) & 1;
            nOnes += nBit;
            bits.push_back(uint8_t(1 - nBit));
        }
        bits.push_back(nOnes % 2 == 0 ? 0 : 1);  // odd parity
    };
    uint8_t nLrc = 0;
    for (uint8_t nCode : codes) {
        put(nCode);
        nLrc ^= nCode;
    }
    put(nLrc);
    bits.insert(bits.end(), CLOCKING_BITS, 1);
    return bits;
}
}

std::vector<uint8_t> SwipeRecord(const SwipeTracks& swipe, bool bDecoded, bool bReverse, std::string* pError)
{
    std::vector<uint8_t> record;
    if (!bDecoded) record.push_back(0x02);
    for (size_t nTrack = 0; nTrack < 3; ++nTrack) {
        record.push_back(uint8_t(0xF1 + nTrack));
        const std::string& text = swipe.tracks[nTrack];
        if (text.empty()) {
            // Nothing recorded on the track: only clocking zeros pass the head.
            if (!bDecoded) record.insert(record.end(), 2 * CLOCKING_BITS, 1);
            continue;
        }
        const Alphabet* pAlphabet = nTrack == 0 ? &SIX_BIT : &FOUR_BIT;
        if (nTrack == 2 && !Fits(Unframed(text, FOUR_BIT), FOUR_BIT)) pAlphabet = &SIX_BIT;
        const std::string data = Unframed(text, *pAlphabet);
        const std::string name = "track " + std::to_string(nTrack + 1);
        if (!Fits(data, *pAlphabet)) {
            *pError = name + (pAlphabet == &SIX_BIT ? " holds a character outside space to _ or a ?"
                                                    : " holds a character outside 0 to > or a ?");
            return {};
        }
        if (data.size() > TRACK_MAX_CHARS) {
            *pError = name + " is longer than " + std::to_string(TRACK_MAX_CHARS) + " characters";
            return {};
        }
        if (bDecoded && nTrack == 2 && pAlphabet == &SIX_BIT) {
            *pError = "a decoded swipe carries track 3 in the 4-bit alphabet only";
            return {};
        }
        const std::vector<uint8_t> codes = CodesOf(data, *pAlphabet);
        if (bDecoded) {
            record.insert(record.end(), codes.begin(), codes.end());
            continue;
        }
        std::vector<uint8_t> bits = TrackBits(codes, *pAlphabet);
        if (bReverse) std::reverse(bits.begin(), bits.end());
        record.insert(record.end(), bits.begin(), bits.end());
    }
    record.push_back(0xF4);
    return record;
}

namespace {
// The texts a swipe can carry on each track (with or without sentinels);
// empty for a blank track.
bool IsTrackText(const std::string& text, const Alphabet& alphabet)
{
    const std::string data = Unframed(text, alphabet);
    return data.size() <= TRACK_MAX_CHARS && Fits(data, alphabet);
}
bool IsTrack1(const std::string& value) { return IsTrackText(value, SIX_BIT); }
bool IsTrack2(const std::string& value) { return IsTrackText(value, FOUR_BIT); }
bool IsTrack3(const std::string& value) { return IsTrackText(value, FOUR_BIT) || IsTrackText(value, SIX_BIT); }

bool IsFormat(const std::string& value) { return value == "raw" || value == "decoded"; }
bool IsDirection(const std::string& value) { return value == "forward" || value == "reverse"; }

class CStripeReader final : public CSerialPeripheral
{
public:
    explicit CStripeReader(CTerminalState& state) : CSerialPeripheral("SWC1", state) {}

    std::string Command(const std::string& command, const std::string& arguments) override
    {
        if (command != "swipe") return {};
        if (arguments.find_first_not_of(' ') != std::string::npos)
            return "error: swipe takes no arguments: set card.track1, card.track2 and card.track3 first\n";
        SwipeTracks swipe;
        for (int i = 0; i < 3; ++i) swipe.tracks[i] = m_state.Get("card.track" + std::to_string(i + 1));
        std::string error;
        const std::vector<uint8_t> record =
            SwipeRecord(swipe, m_state.Get("card.format") == "decoded", m_state.Get("card.direction") == "reverse", &error);
        if (record.empty()) return "error: " + error + "\n";
        if (std::string sendError = SendFromCommand(std::string(record.begin(), record.end())); !sendError.empty())
            return sendError;
        m_state.Log("SWC1: swipe of " + std::to_string(record.size()) + " bytes");
        return "swiped\n";
    }
};

// Both chip-card readers: a card in or out by a value, its data sent in
// answer to what a program writes.
class CChipReader : public CSerialPeripheral
{
public:
    CChipReader(std::string port, std::string key, CTerminalState& state)
        : CSerialPeripheral(std::move(port), state), m_key(std::move(key))
    {
    }

protected:
    bool CardIn() const { return m_state.GetLong(m_key) != 0; }
    void SendCard(CSerialLine& line)
    {
        const std::string data = m_state.Get(m_key + "-data");
        if (!data.empty() && line.Write(data)) m_state.Log(m_port + ": card data sent");
    }
    void OnInput(CSerialLine& line, const std::string& bytes) override
    {
        m_state.Log(m_port + ": " + std::to_string(bytes.size()) + " bytes to the " + (CardIn() ? "card" : "empty reader"));
        if (CardIn()) SendCard(line);
    }

    const std::string m_key;
};

class CContactReader final : public CChipReader
{
public:
    explicit CContactReader(CTerminalState& state) : CChipReader("ICC1", "card.contact", state) {}
    bool CanOpen() override { return CardIn(); }

private:
    bool OnTick(CSerialLine&) override
    {
        if (CardIn()) return true;
        m_state.Log("ICC1: card pulled, line hung up");
        return false;
    }
};

class CContactlessReader final : public CChipReader
{
public:
    explicit CContactlessReader(CTerminalState& state) : CChipReader("RFC1", "card.contactless", state) {}

private:
    bool OnTick(CSerialLine& line) override
    {
        const bool bIn = CardIn();
        if (bIn && !m_bWasIn) SendCard(line);
        m_bWasIn = bIn;
        return true;
    }
    bool m_bWasIn = false;
};
}

std::unique_ptr<CSerialPeripheral> MakeStripeReader(CTerminalState& state) { return std::make_unique<CStripeReader>(state); }
std::unique_ptr<CSerialPeripheral> MakeContactReader(CTerminalState& state)
{
    return std::make_unique<CContactReader>(state);
}
std::unique_ptr<CSerialPeripheral> MakeContactlessReader(CTerminalState& state)
{
    return std::make_unique<CContactlessReader>(state);
}

const std::vector<SerialPeripheralKey>& StripeReaderKeys()
{
    static const std::vector<SerialPeripheralKey> KEYS = {
        {"card.track1", "B4000001234567899^CARDHOLDER/TEST^2812101000000000000", IsTrack1},
        {"card.track2", "4000001234567899=28121010000000000000", IsTrack2},
        {"card.track3", "", IsTrack3},
        {"card.format", "raw", IsFormat},           // raw bits, or decoded character codes
        {"card.direction", "forward", IsDirection},  // the way the card is swiped
    };
    return KEYS;
}

const std::vector<SerialPeripheralKey>& ChipReaderKeys()
{
    static const std::vector<SerialPeripheralKey> KEYS = {
        {"card.contact", "0", IsSwitchValue},  // 1 while a card is in the contact reader
        {"card.contact-data", "3B8F8001804F0CA000000306", nullptr},
        {"card.contactless", "0", IsSwitchValue},  // 1 while a card is in the contactless reader's field
        {"card.contactless-data", "04A1B2C3D4E580", nullptr},
    };
    return KEYS;
}
