// Secure messaging against the worked example of ICAO Doc 9303 Part 11, and
// the checks of every protected answer.
#include <gtest/gtest.h>

#include "Bac.h"
#include "PassportChannel.h"
#include "PassportData.h"
#include "SecureMessaging.h"

namespace {

// The session the example's authentication leaves.
SecureSession ExampleSession()
{
    // The two 16-byte session keys are copied into the fixed arrays of SecureSession; SSC starts
    // at the value the example's key exchange leaves, and every test that compares counters
    // measures from it.
    SecureSession session;
    const Bytes ksEnc = FromHex("979EC13B1CBFE9DCD01AB0FED307EAE5");
    const Bytes ksMac = FromHex("F1CB1F1FB5ADF208806B89DC579DC1F8");
    std::copy(ksEnc.begin(), ksEnc.end(), session.ksEnc.begin());
    std::copy(ksMac.begin(), ksMac.end(), session.ksMac.begin());
    session.nSsc = 0x887022120C06C226u;
    return session;
}

// Writes the counter big-endian, most significant byte first: 0x887022120C06C227 gives 88 70 22 12
// 0C 06 C2 27.
std::array<uint8_t, 8> SscOf(uint64_t nSsc)
{
    std::array<uint8_t, 8> block{};
    for (size_t i = 0; i < 8; ++i) block[i] = uint8_t(nSsc >> (56 - 8 * i));
    return block;
}

// A protected answer built with OpenSSL: DO87 over the given plaintext blocks
// (already padded, or not, as the test wants), DO99, DO8E under SSC + 1.
Bytes ProtectedAnswer(const SecureSession& session, const Bytes& plainBlocks, uint8_t nPaddingIndicator = 0x01)
{
    Bytes objects;
    if (!plainBlocks.empty()) {
        const Bytes cipher = Ossl::TdesCbc(session.ksEnc, plainBlocks, true);
        // The length byte counts the padding indicator plus the ciphertext and is written in short
        // form only, so plainBlocks must stay under 127 bytes; the indicator is written as passed,
        // 0x01 unless a case picks another.
        objects = {0x87, uint8_t(cipher.size() + 1), nPaddingIndicator};
        objects.insert(objects.end(), cipher.begin(), cipher.end());
    }
    objects.insert(objects.end(), {0x99, 0x02, 0x90, 0x00});
    // The MAC is taken under SSC + 1, the value UnprotectResponse moves the counter to before it
    // checks; session is only read here.
    const auto mac = Ossl::RetailMac(session.ksMac, objects, SscOf(session.nSsc + 1));
    objects.insert(objects.end(), {0x8E, 0x08});
    objects.insert(objects.end(), mac.begin(), mac.end());
    objects.insert(objects.end(), {0x90, 0x00});
    return objects;
}

// The result of UnprotectResponse and the data it wrote: cut to cbOut on success, empty otherwise.
struct Unwrapped {
    int nResult;
    Bytes data;
};

Unwrapped Unprotect(SecureSession& session, const Bytes& answer, size_t cbCapacity = 512)
{
    // The buffer is prefilled with 0xA5 and cbOut starts at 99, so neither a zero fill nor a zero
    // length can pass for output; cbCapacity sets how much room UnprotectResponse gets.
    Bytes out(cbCapacity, 0xA5);
    size_t cbOut = 99;
    const int nResult = UnprotectResponse(session, answer, out, cbOut);
    out.resize(nResult == 0 ? cbOut : 0);
    return {nResult, out};
}

}  // namespace

// Walks one select and one read through the example. Each protected command and each checked
// answer advance SSC by one, so four steps take it from ...C226 to ...C22A, and the answers carry
// the status word after any decrypted data.
TEST(ChipReadSecureMessaging, ExampleSelectAndReadBinary)
{
    SecureSession session = ExampleSession();
    auto select = ProtectCommand(session, FromHex("00A4020C02011E"));
    ASSERT_TRUE(select);
    EXPECT_EQ(*select, FromHex("0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800"));
    Unwrapped answer = Unprotect(session, FromHex("990290008E08FA855A5D4C50A8ED9000"));
    EXPECT_EQ(answer.nResult, 0);
    EXPECT_EQ(answer.data, FromHex("9000"));

    auto read = ProtectCommand(session, FromHex("00B0000004"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, FromHex("0CB000000D9701048E08ED6705417E96BA5500"));
    answer = Unprotect(session, FromHex("8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000"));
    EXPECT_EQ(answer.nResult, 0);
    EXPECT_EQ(answer.data, FromHex("60145F01 9000"));
    EXPECT_EQ(session.nSsc, 0x887022120C06C22Au);
}

// Each protected command is 0C INS P1 P2 Lc' objects 00, so its size is Lc' + 6. Lc' adds up the
// objects: 2 bytes of data pad to one block and give a DO87 of 11 bytes, Le gives a DO97 of 3 (4
// for an extended Le), and DO8E takes 10, so data and Le make 11 + 3 + 10 = 0x18.
TEST(ChipReadSecureMessaging, CommandLayouts)
{
    const struct {
        const char* pszCommand;
        int nLc;          // Lc' of the protected command, or -1 when refused
        const char* pszObjects;  // DO87/DO97 part expected at its start ("" = none checked)
    } cases[] = {
        {"00B0000000", 0x0D, "970100"},                 // Le 00 stays 00
        {"00A4020C02011E", 0x15, "870901"},             // data, no Le
        {"00A4020C", 0x0A, "8E08"},                      // header only
        {"00A4020C020102FF", 0x18, "870901"},           // data and Le
        {"00B00000000100", 0x0E, "97020100"},            // extended Le 256
        {"00A4020C000002011E", 0x15, "870901"},         // extended data
        {"00A4020C000002011E0000", 0x18, "870901"},     // extended data and Le
        {"00B000", -1, ""},                              // shorter than a header
        {"00A4020C03011E", -1, ""},                      // data shorter than Lc
        {"00A4020C000000", 0x0A + 3, "970100"},          // 7 bytes: extended Le 0
        {"00A4020C0000", -1, ""},                        // six bytes fit no case
        {"00A4020C00000001", -1, ""},                    // extended Lc of zero
    };
    for (const auto& c : cases) {
        SecureSession session = ExampleSession();
        auto protectedCommand = ProtectCommand(session, FromHex(c.pszCommand));
        // A refused command must leave the counter untouched; an accepted one advances it by
        // exactly one.
        if (c.nLc < 0) {
            EXPECT_FALSE(protectedCommand) << c.pszCommand;
            EXPECT_EQ(session.nSsc, 0x887022120C06C226u) << c.pszCommand;
            continue;
        }
        ASSERT_TRUE(protectedCommand) << c.pszCommand;
        const Bytes& out = *protectedCommand;
        EXPECT_EQ(out[0], 0x0C) << c.pszCommand;
        EXPECT_EQ(out[4], c.nLc) << c.pszCommand;
        EXPECT_EQ(out.size(), size_t(c.nLc) + 6) << c.pszCommand;
        EXPECT_EQ(out.back(), 0x00) << c.pszCommand;
        const Bytes objects = FromHex(c.pszObjects);
        EXPECT_TRUE(std::equal(objects.begin(), objects.end(), out.begin() + 5)) << c.pszCommand;
        EXPECT_EQ(session.nSsc, 0x887022120C06C227u) << c.pszCommand;
    }
}

TEST(ChipReadSecureMessaging, ProtectedCommandsAreUnderstoodByAnIndependentChip)
{
    // The virtual passport (OpenSSL inside) checks our MAC and decrypts our DO87.
    CVirtualPassport passport({}, {{0x011E, FromHex("600A5F0104303130375C0161")}});
    CPassportChannel channel(passport);
    SecureSession session;
    // Empty options leave the default mrzInformation, which the key information of this MRZ line
    // has to match for BAC to succeed.
    ASSERT_EQ(BacAuthenticate(channel, "L898902C<3UTO6908061F9406236ZE184226B<<<<<14", session, FillSystemRandom), 0);
    Bytes out(512);
    size_t cbOut = 0;
    ASSERT_EQ(ProtectedExchange(channel, session, FromHex("00A4020C02011E"), out, cbOut), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(cbOut)), FromHex("9000"));
    // Le 00 asks for 256 bytes, so the chip returns the whole 12-byte file; Seen() then shows the
    // plain command it rebuilt from DO97.
    ASSERT_EQ(ProtectedExchange(channel, session, FromHex("00B0000000"), out, cbOut), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(cbOut)), FromHex("600A5F0104303130375C0161 9000"));
    EXPECT_EQ(passport.Seen().back().plain, FromHex("00B0000000"));
    EXPECT_TRUE(passport.Seen().back().bProtected);
}

// Only a trailing 0x80 followed by zeros is taken as padding; a block that is all padding leaves
// just the status word.
TEST(ChipReadSecureMessaging, PaddingIsRemovedOnlyWhenMarked)
{
    const struct {
        const char* pszPlain;
        const char* pszData;
    } cases[] = {
        {"4142800000000000", "4142"},
        {"4142434445464748", "4142434445464748"},  // no 0x80 marker: the whole block is data
        {"4142430000000000", "4142430000000000"},  // zeros without a marker stay
        {"8000000000000000", ""},
    };
    for (const auto& c : cases) {
        SecureSession session = ExampleSession();
        const Unwrapped answer = Unprotect(session, ProtectedAnswer(session, FromHex(c.pszPlain)));
        EXPECT_EQ(answer.nResult, 0) << c.pszPlain;
        EXPECT_EQ(answer.data, Concat({FromHex(c.pszData), FromHex("9000")})) << c.pszPlain;
    }
}

// Cases that fail before the MAC is computed leave SSC alone: missing or malformed objects, or too
// little room for a bare status word. Every case whose MAC was computed, right or wrong, advances
// SSC by one, and a bare status word with no objects is copied through unchecked.
TEST(ChipReadSecureMessaging, BadAnswersFailAndOnlyCheckedOnesAdvanceTheCounter)
{
    const SecureSession example = ExampleSession();
    const Bytes good = ProtectedAnswer(example, FromHex("4142800000000000"));
    Bytes flipped = good;
    // good ends with the 8 MAC bytes and 90 00, so five from the end is the sixth MAC byte.
    flipped[good.size() - 5] ^= 0x01;  // one bit of DO8E
    const Bytes shortMac = FromHex("99029000 8E0411223344 9000");
    Bytes badTlv = good;
    badTlv[1] = 0x7F;                   // DO87 runs past the status word
    const Bytes noDo8E = FromHex("990290009000");
    // DO99 holds one byte instead of two; the case's zero advance shows the answer is refused
    // before any MAC is computed.
    const Bytes do99Short = FromHex("9901908E08000000000000000090 00");

    const struct {
        const char* pszName;
        Bytes answer;
        size_t cbCapacity;
        int nExpected;
        uint64_t nSscAdvance;
        Bytes expectedData;
    } cases[] = {
        {"bare status word", FromHex("6982"), 512, 0, 0, FromHex("6982")},
        {"bare status word, no room", FromHex("6982"), 1, -1, 0, {}},
        {"DO8E differs in one bit", flipped, 512, -1, 1, {}},
        {"DO8E of four bytes", shortMac, 512, -1, 1, {}},
        {"object beyond the answer", badTlv, 512, -1, 0, {}},
        {"DO8E missing", noDo8E, 512, -1, 0, {}},
        {"DO99 of one byte", do99Short, 512, -1, 0, {}},
        {"padding indicator 02", ProtectedAnswer(example, FromHex("4142800000000000"), 0x02), 512, -2, 1, {}},
        {"answer longer than the buffer", good, 3, -1, 1, {}},
        {"answer that just fits", good, 4, 0, 1, FromHex("4142 9000")},
        {"one byte", FromHex("90"), 512, -1, 0, {}},
        {"nothing", Bytes{}, 512, -1, 0, {}},
    };
    // The decrypted 41 42 plus 90 00 need four bytes, so a capacity of 3 fails after the MAC check
    // and a capacity of 4 succeeds. Padding indicator 02 is the only case expected to give -2.
    for (const auto& c : cases) {
        SecureSession session = ExampleSession();
        const Unwrapped answer = Unprotect(session, c.answer, c.cbCapacity);
        EXPECT_EQ(answer.nResult, c.nExpected) << c.pszName;
        EXPECT_EQ(session.nSsc - example.nSsc, c.nSscAdvance) << c.pszName;
        EXPECT_EQ(answer.data, c.expectedData) << c.pszName;
    }
}

// The MAC is valid, so the -1 comes from DO87 holding 5 bytes after its indicator, which is not a
// multiple of the 8-byte block.
TEST(ChipReadSecureMessaging, CiphertextThatIsNotWholeBlocksFails)
{
    SecureSession session = ExampleSession();
    Bytes objects = FromHex("8706 01 1122334455");  // five bytes of "ciphertext"
    objects.insert(objects.end(), {0x99, 0x02, 0x90, 0x00});
    const auto mac = Ossl::RetailMac(session.ksMac, objects, SscOf(session.nSsc + 1));
    objects.insert(objects.end(), {0x8E, 0x08});
    objects.insert(objects.end(), mac.begin(), mac.end());
    objects.insert(objects.end(), {0x90, 0x00});
    EXPECT_EQ(Unprotect(session, objects).nResult, -1);
}

TEST(ChipReadSecureMessaging, TransportFailureIsMinusFour)
{
    SecureSession session = ExampleSession();
    // The channel answers every exchange with its own code -9. ProtectedExchange reports that as
    // SM_ERR_TRANSPORT rather than passing it on, and a two-byte command gives SM_ERR_FORMAT.
    CFunctionChannel broken([](std::span<const BYTE>, std::span<BYTE>) { return ExchangeResult{-9, 0, false}; });
    Bytes out(512);
    size_t cbOut = 0;
    EXPECT_EQ(ProtectedExchange(broken, session, FromHex("00B0000000"), out, cbOut), SM_ERR_TRANSPORT);
    EXPECT_EQ(ProtectedExchange(broken, session, FromHex("00B0"), out, cbOut), SM_ERR_FORMAT);
}
