// The EP_ exports through a transport the caller installs: argument checks,
// results and texts, callbacks, and EP_DecodeMrz.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "ChipRead.h"
#include "PassportData.h"
#include "VirtualPassport.h"
#include "core/testing/TerminalFixture.h"

namespace {

// The passport that PassportTransport answers from. SetUp points it at the fixture's passport and
// TearDown clears it, so the transport works only while a ChipReadExports test is running.
CVirtualPassport* g_pPassport = nullptr;
// Counts every call of PassportTransport. ArgumentsAreCheckedBeforeAnyCommand expects it to stay
// at zero, which shows the argument checks run before any command is sent.
int g_nCommands = 0;
// When set, the transport throws on a command whose second and third bytes are A4 04, the
// application SELECT used in TransportsThatMisbehave.
bool g_bThrowOnApplicationSelect = false;
// When set, the transport reports one byte more than the capacity it was given, so the reported
// length always exceeds the caller's buffer.
bool g_bOverstateLength = false;
std::vector<std::wstring> g_texts;
std::vector<int> g_progress;

// The transport installed with EP_SetRFReaderCmdFun. It hands each command to the virtual passport
// and copies the answer back. On entry *pcbResponse is the capacity, and on return it is the
// answer's length. An answer larger than the capacity gives -1 and leaves the response buffer
// untouched.
int PassportTransport(const unsigned char* pCommand, int cbCommand, unsigned char* pResponse, unsigned* pcbResponse)
{
    ++g_nCommands;
    const std::span<const uint8_t> command(pCommand, size_t(cbCommand));
    // Only the instruction byte and P1 are checked, so any application SELECT by name throws,
    // whatever name it carries.
    if (g_bThrowOnApplicationSelect && command[1] == 0xA4 && command[2] == 0x04) throw std::runtime_error("reader gone");
    const Bytes answer = g_pPassport->Respond(command);
    if (answer.size() > *pcbResponse) return -1;
    std::memcpy(pResponse, answer.data(), answer.size());
    *pcbResponse = g_bOverstateLength ? *pcbResponse + 1 : unsigned(answer.size());
    return 0;
}

void OnText(const wchar_t* pszText)
{
    g_texts.emplace_back(pszText);
}

void OnProgress(int nBytes)
{
    g_progress.push_back(nBytes);
}

// Runs in the death-test child of NoTransportIsNotReady, where no transport was installed. It is
// true only if the read fails with EP_ERR_NOT_READY, reports exactly one text, and EP_Exit still
// returns 0.
bool ReadWithoutTransport()
{
    EP_SetReadMsgNotify(OnText);
    std::vector<uint8_t> buffer(100);
    unsigned cbLength = 100, nType = 0;
    const int nResult = EP_ReadImage(1, std::string(SPECIMEN_LINE2).c_str(), buffer.data(), &cbLength, &nType);
    // g_texts is compared whole, so any extra message before or after "Reader not set" makes the
    // result false.
    return nResult == EP_ERR_NOT_READY && g_texts == std::vector<std::wstring>{L"Reader not set"} && EP_Exit() == 0;
}

class ChipReadExports : public TerminalTest
{
protected:
    // The globals are reset on every SetUp because they outlive each test in the one gtest
    // process. The three callbacks are installed last, once the passport they reach exists.
    void SetUp() override
    {
        TerminalTest::SetUp();
        // 5000 bytes is more than one 256-byte chunk, and far more than the 100-byte capacity used
        // in EachReadUsesItsOwnModeAndFailuresKeepTheirCodes.
        m_image = FakeJpeg(5000);
        // EF.COM lists tags 61 and 75, matching the two data groups stored beside it.
        m_files = {{0x011E, BuildEfCom(FromHex("61 75"))},
                   {0x0101, BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2)},
                   {0x0102, BuildDg2(BuildFaceRecord(m_image, 0))}};
        m_passport = std::make_unique<CVirtualPassport>(PassportOptions{}, m_files);
        g_pPassport = m_passport.get();
        g_nCommands = 0;
        g_bThrowOnApplicationSelect = false;
        g_bOverstateLength = false;
        g_texts.clear();
        g_progress.clear();
        // An ASSERT here, so a refused transport stops the test before any read could run without
        // it.
        ASSERT_EQ(EP_SetRFReaderCmdFun(PassportTransport), 0);
        EXPECT_EQ(EP_SetReadMsgNotify(OnText), 0);
        EXPECT_EQ(EP_SetImageReadNotify(OnProgress), 0);
    }
    void TearDown() override
    {
        // The passport object lives until the fixture is destroyed after TearDown. Clearing the
        // global first means no pointer to it outlives the fixture.
        g_pPassport = nullptr;
        TerminalTest::TearDown();
    }

    Bytes m_image;
    std::map<uint16_t, Bytes> m_files;
    std::unique_ptr<CVirtualPassport> m_passport;
    // Kept as a member so that c_str() stays valid for every call in the test.
    const std::string m_line2 = std::string(SPECIMEN_LINE2);
};

}  // namespace

TEST_F(ChipReadExports, ArgumentsAreCheckedBeforeAnyCommand)
{
    std::vector<uint8_t> buffer(100);
    // One character short of a full line, which EP_ReadImage and EP_ReadText must reject.
    const std::string line43 = m_line2.substr(0, 43);
    struct Case {
        const char* pszName;
        unsigned nMode;
        const char* pszLine2;
        void* pBuffer;
        unsigned cbLength;
        bool bLengthPointer;
        bool bTypePointer;
    };
    // Each case breaks exactly one argument and leaves the others valid, so every check is shown
    // to fire on its own.
    const Case cases[] = {
        {"mode 2", 2, m_line2.c_str(), buffer.data(), 100, true, true},
        {"no MRZ", 1, nullptr, buffer.data(), 100, true, true},
        {"43 characters", 1, line43.c_str(), buffer.data(), 100, true, true},
        {"no buffer", 1, m_line2.c_str(), nullptr, 100, true, true},
        {"capacity 0", 1, m_line2.c_str(), buffer.data(), 0, true, true},
        {"no length pointer", 1, m_line2.c_str(), buffer.data(), 100, false, true},
        {"no image type pointer", 1, m_line2.c_str(), buffer.data(), 100, true, false},
    };
    for (const auto& c : cases) {
        g_texts.clear();
        unsigned cbLength = c.cbLength;
        // A marker value. Every refused call must leave it as it is, which shows the image type is
        // not written when the arguments are wrong.
        unsigned nType = 0xDEAD;
        EXPECT_EQ(EP_ReadImage(c.nMode, c.pszLine2, c.pBuffer, c.bLengthPointer ? &cbLength : nullptr,
                               c.bTypePointer ? &nType : nullptr),
                  EP_ERR_INVALID_PARAMETER)
            << c.pszName;
        EXPECT_EQ(g_texts, std::vector<std::wstring>{L"Invalid parameter"}) << c.pszName;
        EXPECT_EQ(nType, 0xDEADu) << c.pszName;
        // EP_ReadText takes no image-type pointer, so the case that only drops that pointer has no
        // text counterpart.
        if (c.bTypePointer) {
            g_texts.clear();
            EXPECT_EQ(EP_ReadText(c.nMode, c.pszLine2, c.pBuffer, c.bLengthPointer ? &cbLength : nullptr),
                      EP_ERR_INVALID_PARAMETER)
                << c.pszName;
            EXPECT_EQ(g_texts, std::vector<std::wstring>{L"Invalid parameter"}) << c.pszName;
        }
    }
    // None of the 13 refused calls (seven image reads and six text reads) reached the transport.
    EXPECT_EQ(g_nCommands, 0);
}

TEST(ChipReadExportsFresh, NoTransportIsNotReady)
{
    // A process of its own, so that no other test has installed a transport.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style re-executes the test binary for this one test. The child therefore
    // starts with fresh library state and exits 0 only if ReadWithoutTransport holds.
    EXPECT_EXIT(std::exit(ReadWithoutTransport() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(ChipReadExports, ReadsTheImageAndDg1)
{
    // Filled with A5 so that bytes the read does not write stay recognisable. A capacity of 65536
    // is well above the 5000-byte image.
    std::vector<uint8_t> buffer(65536, 0xA5);
    unsigned cbLength = unsigned(buffer.size());
    unsigned nType = 0;
    ASSERT_EQ(EP_ReadImage(1, m_line2.c_str(), buffer.data(), &cbLength, &nType), EP_OK);
    // On success cbLength comes back as the image size, not the capacity.
    EXPECT_EQ(cbLength, m_image.size());
    EXPECT_EQ(nType, unsigned(EP_IMAGE_JPEG));
    EXPECT_TRUE(std::equal(m_image.begin(), m_image.end(), buffer.begin()));
    EXPECT_EQ(g_texts.back(), L"Copying image...");
    // Progress of each file: EF.COM and DG1 in one chunk each, DG2 in chunks of 256.
    const size_t cbDg2 = m_files[0x0102].size();
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress[0], int(m_files[0x011E].size()));
    EXPECT_EQ(g_progress[1], int(m_files[0x0101].size()));
    // Progress counts the bytes of the current file so far, so the first DG2 entry is 256 rather
    // than a total carried over from DG1.
    EXPECT_EQ(g_progress[2], 256);
    EXPECT_EQ(g_progress.back(), int(cbDg2));

    // The text read, cut to ten bytes: tag 61 first.
    std::vector<uint8_t> text(10, 0xA5);
    unsigned cbText = 10;
    // A 10-byte capacity is smaller than DG1, yet the call succeeds with 10 bytes. The text is cut
    // to fit, while a short image buffer is refused with EP_ERR_BUFFER_TOO_SMALL.
    ASSERT_EQ(EP_ReadText(1, m_line2.c_str(), text.data(), &cbText), EP_OK);
    EXPECT_EQ(cbText, 10u);
    EXPECT_EQ(Bytes(text.begin(), text.end()), Bytes(m_files[0x0101].begin(), m_files[0x0101].begin() + 10));
}

TEST_F(ChipReadExports, EachReadUsesItsOwnModeAndFailuresKeepTheirCodes)
{
    // EP_SetMode accepts 1 and refuses 2. The reads below pass their own mode, 0 or 1, whatever
    // was set here.
    EXPECT_EQ(EP_SetMode(2), EP_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EP_SetMode(1), 0);
    std::vector<uint8_t> buffer(65536);
    unsigned cbLength = unsigned(buffer.size()), nType = 0;
    // The passport demands BAC: a plain read cannot select EF.COM.
    EXPECT_EQ(EP_ReadImage(0, m_line2.c_str(), buffer.data(), &cbLength, &nType), EP_ERR_READ_COM);
    EXPECT_EQ(g_texts.back(), L"Read FID failed");

    const std::string wrongLine2 = "X12345678<UTO6908061F9406236ZE184226B<<<<<14";
    EXPECT_EQ(EP_ReadImage(1, wrongLine2.c_str(), buffer.data(), &cbLength, &nType), EP_ERR_BAC);
    EXPECT_EQ(g_texts.back(), L"Wrong MRZ");

    // A null transport is refused and the installed one stays.
    EXPECT_EQ(EP_SetRFReaderCmdFun(nullptr), EP_ERR_INVALID_PARAMETER);
    cbLength = 100;
    // Runs through the transport installed in SetUp. A 100-byte capacity is below the 5000-byte
    // image, and cbLength comes back holding the size that would have been needed.
    EXPECT_EQ(EP_ReadImage(1, m_line2.c_str(), buffer.data(), &cbLength, &nType), EP_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cbLength, m_image.size());
    EXPECT_EQ(g_texts.back(), L"Buffer not enough");

    // Without callbacks nothing is reported and nothing breaks.
    EXPECT_EQ(EP_SetReadMsgNotify(nullptr), 0);
    EXPECT_EQ(EP_SetImageReadNotify(nullptr), 0);
    g_texts.clear();
    cbLength = unsigned(buffer.size());
    // With the capacity restored the same read succeeds, and no text reaches g_texts because the
    // message callback was cleared.
    EXPECT_EQ(EP_ReadImage(1, m_line2.c_str(), buffer.data(), &cbLength, &nType), EP_OK);
    EXPECT_TRUE(g_texts.empty());
    EXPECT_EQ(EP_Exit(), 0);  // no PC/SC context: nothing to release
}

TEST_F(ChipReadExports, TransportsThatMisbehave)
{
    std::vector<uint8_t> buffer(65536);
    unsigned cbLength = unsigned(buffer.size()), nType = 0;
    // A fault in the transport during the application SELECT lets the read go on.
    g_bThrowOnApplicationSelect = true;
    // The exception from the transport is absorbed during the application SELECT, and the read
    // still completes with EP_OK.
    EXPECT_EQ(EP_ReadImage(1, m_line2.c_str(), buffer.data(), &cbLength, &nType), EP_OK);
    g_bThrowOnApplicationSelect = false;

    // A transport that claims more bytes than the buffer holds has failed.
    g_bOverstateLength = true;
    cbLength = unsigned(buffer.size());
    // A reported length above the capacity is treated as a failed exchange at the first command,
    // the application SELECT, giving EP_ERR_SELECT_APP.
    EXPECT_EQ(EP_ReadImage(1, m_line2.c_str(), buffer.data(), &cbLength, &nType), EP_ERR_SELECT_APP);
    EXPECT_EQ(g_texts.back(), L"Select app failed");
}

TEST(ChipReadDecodeMrz, ChecksItsArgumentsAndSplitsTheSpecimen)
{
    const std::string mrz = std::string(SPECIMEN_LINE1) + std::string(SPECIMEN_LINE2);
    EP_MRZ_FIELDS fields;
    // 88 is the two 44-character lines joined. A null MRZ, null output, a one-line length of 43
    // and a negative length are all refused.
    EXPECT_EQ(EP_DecodeMrz(nullptr, 88, &fields), EP_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EP_DecodeMrz(mrz.c_str(), 88, nullptr), EP_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EP_DecodeMrz(mrz.c_str(), 43, &fields), EP_ERR_INVALID_PARAMETER);
    EXPECT_EQ(EP_DecodeMrz(mrz.c_str(), -1, &fields), EP_ERR_INVALID_PARAMETER);
    ASSERT_EQ(EP_DecodeMrz(mrz.c_str(), 88, &fields), 0);
    // The fields are fixed-width arrays, so the test copies an exact count instead of reading up
    // to a terminator.
    EXPECT_EQ(std::string(fields.surname, 8), "ERIKSSON");
    EXPECT_EQ(std::string(fields.documentNumber, 10), "L898902C<3");
}
