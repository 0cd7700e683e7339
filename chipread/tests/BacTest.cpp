// Basic Access Control against the worked example of ICAO Doc 9303 Part 11
// (Appendix D), with the example's random values injected.
#include <gtest/gtest.h>

#include "Bac.h"
#include "ByteArrays.h"
#include "PassportChannel.h"
#include "PassportData.h"

namespace {

// Hands out the example's RND.IFD, then its K.IFD.
RandomFill ExampleRandom()
{
    // Shared so that every copy of the returned function draws from the same queue.
    auto values = std::make_shared<std::vector<Bytes>>(
        std::vector<Bytes>{FromHex("781723860C06C226"), FromHex("0B795240CB7049B01C19B33E32804F0B")});
    return [values](std::span<BYTE> out) {
        // A request whose size differs from the next value, or any request after both are used,
        // fails. Authentication therefore succeeds only if it asks for eight bytes, then sixteen.
        if (values->empty() || values->front().size() != out.size()) return false;
        std::copy(values->front().begin(), values->front().end(), out.begin());
        values->erase(values->begin());
        return true;
    };
}

// EXTERNAL AUTHENTICATE with Lc 0x28: forty bytes, the encrypted part and its eight-byte MAC, then
// Le 0x28.
const char* const EXAMPLE_EXTERNAL_AUTHENTICATE =
    "0082000028 72C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F2 5F1448EEA8AD90A7 28";
const char* const EXAMPLE_CHIP_ANSWER =
    "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F 2F2D235D074D7449 9000";

}  // namespace

TEST(ChipReadBac, AccessKeysOfTheExample)
{
    auto info = MrzInformation(SPECIMEN_LINE2);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::string_view(info->data(), 24), SPECIMEN_MRZ_INFORMATION);
    const DesKey16 seed = ComputeKseed(*info);
    EXPECT_EQ(ToBytes(seed), FromHex("239AB9CB282DAF66231DC5A4DF6BFBAE"));
    // The same seed gives the encryption key with counter 1 and the MAC key with counter 2.
    EXPECT_EQ(ToBytes(DeriveKey(seed, 1)), FromHex("AB94FDECF2674FDFB9B391F85D7F76F2"));
    EXPECT_EQ(ToBytes(DeriveKey(seed, 2)), FromHex("7962D9ECE03D1ACD4C76089DCE131543"));
    EXPECT_FALSE(MrzInformation(SPECIMEN_LINE2.substr(0, 27)));
}

TEST(ChipReadBac, MutualAuthenticationOfTheExample)
{
    std::vector<Bytes> commands;
    // INS 0x84 is GET CHALLENGE; every other command gets the example's answer.
    CFunctionChannel chip([&](std::span<const BYTE> command, std::span<BYTE> response) {
        commands.emplace_back(command.begin(), command.end());
        if (command[1] == 0x84) return Answer(response, FromHex("4608F91988702212 9000"));
        return Answer(response, FromHex(EXAMPLE_CHIP_ANSWER));
    });
    SecureSession session;
    ASSERT_EQ(BacAuthenticate(chip, SPECIMEN_LINE2, session, ExampleRandom()), 0);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], FromHex("0084000008"));
    EXPECT_EQ(commands[1], FromHex(EXAMPLE_EXTERNAL_AUTHENTICATE));
    EXPECT_EQ(ToBytes(session.ksEnc), FromHex("979EC13B1CBFE9DCD01AB0FED307EAE5"));
    EXPECT_EQ(ToBytes(session.ksMac), FromHex("F1CB1F1FB5ADF208806B89DC579DC1F8"));
    // The expected counter joins the last four bytes of the chip's challenge and of RND.IFD.
    EXPECT_EQ(session.nSsc, 0x887022120C06C226u);
}

TEST(ChipReadBac, RefusalsAndShortAnswersFailWithoutTouchingTheSession)
{
    // Each case breaks one step of the exchange; the counter starts at 42 and must still be 42
    // afterwards.
    const struct {
        const char* pszName;
        const char* pszChallenge;
        const char* pszAuthentication;
        int nTransportResult;  // of the EXTERNAL AUTHENTICATE exchange
        int nExpected;
    } cases[] = {
        {"wrong MRZ: a bare 63 00", "4608F91988702212 9000", "6300", 0, -1},
        {"challenge refused", "6D00", EXAMPLE_CHIP_ANSWER, 0, -1},
        {"challenge of 7 bytes", "4608F919887022 9000", EXAMPLE_CHIP_ANSWER, 0, -1},
        {"answer cut inside its MAC", "4608F91988702212 9000",
         "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F 2F2D235D", 0, -1},
        {"MAC of the answer off by one bit", "4608F91988702212 9000",
         "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F 2F2D235D074D7448 9000", 0, -1},
        {"transport failure keeps its code", "4608F91988702212 9000", EXAMPLE_CHIP_ANSWER, -7, -7},
    };
    for (const auto& c : cases) {
        CFunctionChannel chip([&](std::span<const BYTE> command, std::span<BYTE> response) {
            if (command[1] == 0x84) return Answer(response, FromHex(c.pszChallenge));
            // Only the second exchange fails on transport, and its code comes back unchanged,
            // while every refusal gives -1.
            if (c.nTransportResult < 0) return ExchangeResult{c.nTransportResult, 0, false};
            return Answer(response, FromHex(c.pszAuthentication));
        });
        SecureSession session;
        session.nSsc = 42;
        EXPECT_EQ(BacAuthenticate(chip, SPECIMEN_LINE2, session, ExampleRandom()), c.nExpected) << c.pszName;
        EXPECT_EQ(session.nSsc, 42u) << c.pszName;
    }
}

TEST(ChipReadBac, ChallengeTransportFailureAndMissingRandomnessFail)
{
    CFunctionChannel broken([](std::span<const BYTE>, std::span<BYTE>) { return ExchangeResult{-5, 0, false}; });
    SecureSession session;
    // A transport failure on GET CHALLENGE gives -1, not the channel's -5.
    EXPECT_EQ(BacAuthenticate(broken, SPECIMEN_LINE2, session, ExampleRandom()), -1);

    // Without random bytes there is no safe authentication: never a fixed fallback.
    int nCommands = 0;
    CFunctionChannel chip([&](std::span<const BYTE>, std::span<BYTE> response) {
        ++nCommands;
        return Answer(response, FromHex("4608F91988702212 9000"));
    });
    // A fill that refuses stops authentication after GET CHALLENGE, so exactly one command reaches
    // the chip.
    EXPECT_EQ(BacAuthenticate(chip, SPECIMEN_LINE2, session, [](std::span<BYTE>) { return false; }), -1);
    EXPECT_EQ(nCommands, 1);
}

TEST(ChipReadBac, SystemRandomFillsAndDiffers)
{
    std::array<BYTE, 16> a{}, b{};
    ASSERT_TRUE(FillSystemRandom(a));
    ASSERT_TRUE(FillSystemRandom(b));
    // Two sixteen-byte fills that matched would fail the test.
    EXPECT_NE(a, b);
}

TEST(ChipReadBac, AuthenticatesWithTheVirtualPassport)
{
    CVirtualPassport passport({}, {});
    CPassportChannel channel(passport);
    SecureSession session;
    EXPECT_EQ(BacAuthenticate(channel, SPECIMEN_LINE2, session, FillSystemRandom), 0);
    EXPECT_TRUE(passport.HasSession());
    // The channel must have recorded capacities of 512 and then 64 for the two exchanges.
    EXPECT_EQ(channel.capacities, (std::vector<size_t>{512, 64}));
}
