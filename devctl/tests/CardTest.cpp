/*
 * Tests the stripe decoder SwipeTextOf directly on records built here, then the CARD_ exports of
 * libDevCtl.so against serial peers. EncodeTrack turns text into the reader's one-byte-per-bit
 * form, RawRecord frames up to three tracks between marker bytes, and Reversed imitates a swipe in
 * the other direction. The decoder must produce the same FIRST:/SECOND:/THIRD: text either way,
 * drop bad tracks, and stay inside arbitrary input. CardClockTest switches the fixture to a
 * virtual clock so the contactless reader's settling pause can be measured without real waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../MagStripe.h"
#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "SerialPeer.h"
#include "core/Clock.h"
#include "core/testing/TerminalFixture.h"

namespace {
// A stripe track as the reader sends it, encoded here from the stripe
// alphabets: clocking zeros, start sentinel, characters, end sentinel and
// check character, each with odd parity, least significant bit first; one
// byte per bit, 1 for a 0 bit and 0 for a 1 bit.
struct TrackOptions {
    bool bBadParityAt2 = false;  // flips the parity bit of the second character
    // Flips bit 0 of the check character so it no longer matches the XOR of the other codes.
    bool bBadCheck = false;
};

// Codes are the start sentinel (5 six-bit, 11 four-bit), each character minus 0x20 or 0x30, the
// end sentinel (31 or 15), and their XOR as check. For six-bit "AB" that gives 5, 33, 34, 31 and
// check 5^33^34^31 = 25.
std::vector<BYTE> EncodeTrack(const std::string& text, bool bSixBit, TrackOptions options = {})
{
    const int nDataBits = bSixBit ? 6 : 4;
    std::vector<int> codes{bSixBit ? 5 : 11};
    for (char c : text) codes.push_back(bSixBit ? c - 0x20 : c - 0x30);
    codes.push_back(bSixBit ? 31 : 15);
    int nCheck = 0;
    for (int code : codes) nCheck ^= code;
    if (options.bBadCheck) nCheck ^= 1;
    codes.push_back(nCheck);

    // Twelve leading clocking zeros, each written as byte 1 because every 0 bit is sent as 1.
    std::vector<BYTE> bytes(12, 1);
    for (size_t i = 0; i < codes.size(); ++i) {
        int nOnes = 0;
        // Data bits go out least significant first, inverted, and the count of ones drives the
        // parity bit.
        for (int b = 0; b < nDataBits; ++b) {
            const int bit = (codes[i] >> b) & 1;
            nOnes += bit;
            bytes.push_back(BYTE(1 - bit));
        }
        // Parity makes the total number of ones odd. For example, code 5 has two ones, so parity
        // is 1 and is written as byte 0.
        int nParity = (nOnes % 2 == 0) ? 1 : 0;
        // Index 1 is the first text character, which is the second character once the start
        // sentinel is counted.
        if (options.bBadParityAt2 && i == 1) nParity ^= 1;
        bytes.push_back(BYTE(1 - nParity));
    }
    bytes.insert(bytes.end(), 12, 1);
    return bytes;
}

// Header 0x02 0xF1, then markers 0xF2, 0xF3 and 0xF4 after tracks one to three; an empty track
// still gets its markers.
std::vector<BYTE> RawRecord(const std::vector<BYTE>& track1, const std::vector<BYTE>& track2 = {},
                            const std::vector<BYTE>& track3 = {})
{
    std::vector<BYTE> record{0x02, 0xF1};
    record.insert(record.end(), track1.begin(), track1.end());
    record.push_back(0xF2);
    record.insert(record.end(), track2.begin(), track2.end());
    record.push_back(0xF3);
    record.insert(record.end(), track3.begin(), track3.end());
    record.push_back(0xF4);
    return record;
}

std::vector<BYTE> Reversed(std::vector<BYTE> bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// The decoder renders code 60 as '/', as the expected texts show.
const std::string NAME = "B4111111111111111^DOE\\JOHN^2512";  // the backslash is code 60
const std::string PAN = "4111111111111111=2512101";
const std::string TRACK3 = "0112345678901234567890";
}

TEST(MagStripe, SwipesDecodeInBothDirections)
{
    const std::wstring expected = L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101\r\n"
                                  L"THIRD:0112345678901234567890";
    const auto forward = RawRecord(EncodeTrack(NAME, true), EncodeTrack(PAN, false), EncodeTrack(TRACK3, false));
    // Both directions must give identical text, tracks joined by CRLF with no trailing separator.
    EXPECT_EQ(SwipeTextOf(forward), expected);
    const auto backward = RawRecord(Reversed(EncodeTrack(NAME, true)), Reversed(EncodeTrack(PAN, false)),
                                    Reversed(EncodeTrack(TRACK3, false)));
    EXPECT_EQ(SwipeTextOf(backward), expected);
}

TEST(MagStripe, BadTracksDropThemselvesAndTheTracksAfterThem)
{
    // In the option braces the first value sets bBadParityAt2 and the second sets bBadCheck.
    const auto track1 = EncodeTrack("AB12", true);
    const struct {
        const char* pszCase;
        std::vector<BYTE> record;
        std::wstring text;
    } cases[] = {
        {"track 2 parity", RawRecord(track1, EncodeTrack(PAN, false, {true, false}), EncodeTrack(TRACK3, false)),
         L"FIRST:AB12"},
        {"track 2 check character", RawRecord(track1, EncodeTrack(PAN, false, {false, true})), L"FIRST:AB12"},
        {"track 1 parity", RawRecord(EncodeTrack("AB12", true, {true, false}), EncodeTrack(PAN, false)), L""},
        {"track 1 check character", RawRecord(EncodeTrack("AB12", true, {false, true}), EncodeTrack(PAN, false)), L""},
        {"track 3 six-bit", RawRecord(track1, EncodeTrack("99", false), EncodeTrack("X/Y", true)),
         L"FIRST:AB12\r\nSECOND:99\r\nTHIRD:X/Y"},
        {"track 3 unreadable", RawRecord(track1, EncodeTrack("99", false), std::vector<BYTE>(40, 0)),
         L"FIRST:AB12\r\nSECOND:99"},
        {"one character between sentinels", RawRecord(EncodeTrack("A", true), EncodeTrack("99", false)),
         L"SECOND:99"},
        {"no track 2 marker", {0x02, 0xF1, 1, 1, 0, 1}, L""},
    };
    // A bad track 1 empties the result, and a bad track 2 also drops track 3. Track 3 may be
    // six-bit, and a track holding only one character is skipped without affecting the next.
    for (const auto& c : cases) EXPECT_EQ(SwipeTextOf(c.record), c.text) << c.pszCase;
}

TEST(MagStripe, DecodedRecordsAreReadAsTheyCome)
{
    const struct {
        const char* pszCase;
        std::vector<BYTE> record;
        std::wstring text;
    } cases[] = {
        {"three tracks", {0xF1, 5, 33, 34, 31, 0xF2, 11, 1, 2, 15, 0xF3, 11, 9, 9, 15, 0xF4},
         L"FIRST:AB\r\nSECOND:12\r\nTHIRD:99"},
        {"one character in track 2", {0xF1, 5, 33, 34, 31, 0xF2, 11, 1, 15, 0xF3}, L"FIRST:AB"},
        {"track 2 alone", {0xF2, 11, 1, 2, 15, 0xF3}, L"SECOND:12"},
        {"no markers", {0x30, 0x31, 0x32}, L""},
        {"code 60", {0xF1, 5, 60, 60, 31, 0xF2}, L"FIRST://"},
    };
    for (const auto& c : cases) EXPECT_EQ(SwipeTextOf(c.record), c.text) << c.pszCase;
}

TEST(MagStripe, ArbitraryBytesNeverReadOutsideTheRecord)
{
    // Markers, sentinels and bits in random order and length, half of them
    // starting as a raw record: the decoder must answer without overrunning.
    std::mt19937 random(7);
    // 0 and 1 appear three times each so bit bytes dominate; the rest are sentinel codes and
    // markers.
    const BYTE alphabet[] = {0, 1, 0, 1, 0, 1, 5, 11, 15, 31, 0xF1, 0xF2, 0xF3, 0xF4};
    for (int n = 0; n < 3000; ++n) {
        std::vector<BYTE> record(random() % 200);
        for (auto& b : record) b = alphabet[random() % sizeof alphabet];
        // Every even iteration gets the raw-record header so the bit-decoding path is exercised
        // too.
        if (n % 2 == 0 && record.size() >= 2) {
            record[0] = 0x02;
            record[1] = 0xF1;
        }
        const std::wstring text = SwipeTextOf(record);
        if (!text.empty()) {
            // Any output that is not empty must start with a track label.
            EXPECT_TRUE(text.starts_with(L"FIRST:") || text.starts_with(L"SECOND:") || text.starts_with(L"THIRD:"));
        }
    }
}

namespace {
class CardTest : public TerminalTest
{
protected:
    // The fixture queries this hook; the member defaults to the real clock.
    bool UsesVirtualClock() const override { return m_bVirtualClock; }
    bool m_bVirtualClock = false;
};

class CardClockTest : public CardTest
{
protected:
    // Setting the flag in the constructor makes every CardClockTest use the virtual clock.
    CardClockTest() { m_bVirtualClock = true; }
};
}

TEST_F(CardTest, ParseSwapDataWritesAtMostOneLessThanItsCapacity)
{
    CDevCtlLibrary devctl;
    const auto record = RawRecord(EncodeTrack("AB12", true), EncodeTrack("99", false));
    const std::wstring full = L"FIRST:AB12\r\nSECOND:99";
    WCHAR szText[64];
    std::fill(std::begin(szText), std::end(szText), L'#');
    // With room to spare, the full 21 characters are written and counted, and no terminator
    // follows, which the untouched '#' after them shows.
    EXPECT_EQ(devctl.Call<int>("CARD_ParseSwapData", record.data(), int(record.size()), szText, 64), int(full.size()));
    EXPECT_EQ(std::wstring(szText, full.size()), full);
    EXPECT_EQ(szText[full.size()], L'#');  // no terminator: callers clear the buffer first

    std::fill(std::begin(szText), std::end(szText), L'#');
    // Capacity 8 yields 7 characters, "FIRST:A", leaving the last slot as it was.
    EXPECT_EQ(devctl.Call<int>("CARD_ParseSwapData", record.data(), int(record.size()), szText, 8), 7);
    EXPECT_EQ(std::wstring(szText, 8), L"FIRST:A#");

    const BYTE* pNone = nullptr;
    WCHAR* pszNone = nullptr;
    // A null record, a null buffer, a zero length and a zero capacity each return 0.
    EXPECT_EQ(devctl.Call<int>("CARD_ParseSwapData", pNone, 10, szText, 64), 0);
    EXPECT_EQ(devctl.Call<int>("CARD_ParseSwapData", record.data(), int(record.size()), pszNone, 64), 0);
    EXPECT_EQ(devctl.Call<int>("CARD_ParseSwapData", record.data(), 0, szText, 64), 0);
    EXPECT_EQ(devctl.Call<int>("CARD_ParseSwapData", record.data(), int(record.size()), szText, 0), 0);
}

TEST_F(CardTest, SwipeReadFromTheStripeReader)
{
    CSerialPeer reader("SWC1");
    CDevCtlLibrary devctl;
    // Type 1 opens the stripe reader on SWC1; -1 means failure.
    const int hPort = devctl.Call<int>("CARD_Open", 1);
    ASSERT_NE(hPort, -1);
    WCHAR szText[128] = {};
    // Returns 0 when no record has arrived.
    EXPECT_EQ(devctl.Call<int>("CARD_ReadSwapString", hPort, szText, 128), 0);  // nothing swiped yet

    const auto record = RawRecord(Reversed(EncodeTrack(NAME, true)), EncodeTrack(PAN, false));
    reader.Write(std::string(record.begin(), record.end()));
    const std::wstring expected = L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101";
    EXPECT_EQ(devctl.Call<int>("CARD_ReadSwapString", hPort, szText, 128), int(expected.size()));
    EXPECT_EQ(std::wstring(szText), expected);

    reader.Write(std::string(record.begin(), record.end()));
    std::fill(std::begin(szText), std::end(szText), L'\0');
    // Unlike CARD_ParseSwapData, this fills the whole capacity: 10 characters for capacity 10. The
    // zeroed buffer terminates them.
    EXPECT_EQ(devctl.Call<int>("CARD_ReadSwapString", hPort, szText, 10), 10);
    EXPECT_EQ(std::wstring(szText), L"FIRST:B411");

    reader.Write("raw bytes");
    EXPECT_EQ(devctl.Call<int>("CARD_Write", hPort, reinterpret_cast<const BYTE*>("ab"), 2), 2);
    EXPECT_EQ(reader.ReadCount(2), "ab");
    BYTE buffer[32] = {};
    EXPECT_EQ(devctl.Call<int>("CARD_Read", hPort, buffer, 32), 9);
    // A zero-byte read is an error, -1, not an empty success.
    EXPECT_EQ(devctl.Call<int>("CARD_Read", hPort, buffer, 0), -1);
    EXPECT_EQ(devctl.Call<int>("CARD_Close", hPort), 1);

    // Handle -1 gives -1 for reads and writes but 0 from close.
    EXPECT_EQ(devctl.Call<int>("CARD_ReadSwapString", -1, szText, 128), -1);
    EXPECT_EQ(devctl.Call<int>("CARD_Read", -1, buffer, 32), -1);
    EXPECT_EQ(devctl.Call<int>("CARD_Write", -1, static_cast<const BYTE*>(buffer), 1), -1);
    EXPECT_EQ(devctl.Call<int>("CARD_Close", -1), 0);
}

TEST_F(CardClockTest, ContactlessReaderSettlesAfterOpeningAndOtherTypesFail)
{
    CSerialPeer contactless("RFC1");
    CSerialPeer contact("ICC1");
    CDevCtlLibrary devctl;
    // Types 4 and 0 are not reader types and return -1.
    EXPECT_EQ(devctl.Call<int>("CARD_Open", 4), -1);
    EXPECT_EQ(devctl.Call<int>("CARD_Open", 0), -1);

    int64_t nStart = TerminalClock::NowMs();
    const int hContact = devctl.Call<int>("CARD_Open", 2);
    ASSERT_NE(hContact, -1);
    // The virtual clock must not move while the contact reader opens.
    EXPECT_EQ(TerminalClock::NowMs(), nStart);  // no pause for the contact reader
    devctl.Call<int>("CARD_Close", hContact);

    // -2 marks that CARD_Open has not returned yet, distinct from the -1 failure value.
    std::atomic<int> hPort{-2};
    std::thread opener([&] { hPort = devctl.Call<int>("CARD_Open", 3); });
    nStart = TerminalClock::NowMs();
    // The virtual clock is advanced 100 ms every 2 ms of real time until the opener returns, so
    // the library's pause completes quickly.
    while (hPort == -2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        TerminalClock::Advance(100);
    }
    opener.join();
    ASSERT_NE(hPort.load(), -1);
    // The contactless open must have waited at least 2000 virtual milliseconds.
    EXPECT_GE(TerminalClock::NowMs() - nStart, 2000);
    devctl.Call<int>("CARD_Close", hPort.load());
}
