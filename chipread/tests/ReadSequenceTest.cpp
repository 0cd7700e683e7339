// The read from application SELECT to the copied image: every result code
// with its status texts, against the virtual passport.
#include <gtest/gtest.h>

#include <string>

#include "FaceRecord.h"
#include "PassportChannel.h"
#include "PassportData.h"
#include "ReadSequence.h"

namespace {

// Collects status texts through a plain function pointer, so they are kept globally and cleared by
// each Read.
std::vector<std::wstring> g_texts;
void OnText(const wchar_t* pszText)
{
    g_texts.emplace_back(pszText);
}

// 011E is EF.COM listing 61 and 75, 0101 is DG1 and 0102 is DG2. The default image type 0 is read
// back as EP_IMAGE_JPEG.
std::map<uint16_t, Bytes> SpecimenFiles(const Bytes& image, uint8_t nImageDataType = 0)
{
    return {{0x011E, BuildEfCom(FromHex("61 75"))},
            {0x0101, BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2)},
            {0x0102, BuildDg2(BuildFaceRecord(image, nImageDataType))}};
}

// The result, buffer, length and image type after one read, with the texts shown during it.
struct ReadOutcome {
    int nResult = 0;
    Bytes buffer;
    unsigned cbLength = 0;
    unsigned nImageType = 0;
    std::vector<std::wstring> texts;
};

ReadOutcome Read(CCommandChannel& channel, unsigned nMode, size_t cbCapacity, bool bImage = true,
                 std::string_view line2 = SPECIMEN_LINE2)
{
    ReaderState state;
    state.pfnMessage = OnText;
    g_texts.clear();
    ReadOutcome outcome;
    // The 0xA5 fill, the length preset to the capacity and the type 0xDEAD show any output the
    // reader does not write.
    outcome.buffer.assign(cbCapacity, 0xA5);
    outcome.cbLength = unsigned(cbCapacity);
    outcome.nImageType = 0xDEAD;
    ReadRequest request;
    request.nMode = nMode;
    request.mrzLine2 = line2;
    request.buffer = outcome.buffer;
    request.pLength = &outcome.cbLength;
    // A null image type asks for the text read, which ends with DG1 as the text-read test shows.
    request.pImageType = bImage ? &outcome.nImageType : nullptr;
    outcome.nResult = RunChipRead(state, channel, request);
    // Copied now, because the next Read clears the global list.
    outcome.texts = g_texts;
    return outcome;
}

// The ten texts of a read that gets to the image copy.
const std::vector<std::wstring> FULL_IMAGE_READ = {
    L"Begin reading...", L"Basic authenticate...", L"Reading FID...", L"Parse FID ...", L"Reading DG1...",
    L"Parse DG1 ...",    L"Reading DG2 ...",       L"Parse DG2...",    L"Parse image...", L"Copying image..."};

}  // namespace

TEST(ChipReadSequence, ReadsTheFaceImageWithBac)
{
    const Bytes image = FakeJpeg(3000);
    CVirtualPassport passport({}, SpecimenFiles(image));
    CPassportChannel channel(passport);
    const ReadOutcome out = Read(channel, EP_MODE_BAC, 65536);
    ASSERT_EQ(out.nResult, EP_OK);
    EXPECT_EQ(out.cbLength, image.size());
    EXPECT_EQ(out.nImageType, unsigned(EP_IMAGE_JPEG));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out.buffer.begin()));
    EXPECT_EQ(out.texts, FULL_IMAGE_READ);

    // Capacities offered: application, challenge, authentication, then only protected commands.
    ASSERT_GE(channel.capacities.size(), 4u);
    EXPECT_EQ(std::vector<size_t>(channel.capacities.begin(), channel.capacities.begin() + 4),
              (std::vector<size_t>{512, 512, 64, 32768}));
    // From index 3 on, every command is offered 32768 bytes.
    for (size_t i = 3; i < channel.capacities.size(); ++i) EXPECT_EQ(channel.capacities[i], 32768u);
}

TEST(ChipReadSequence, PlainModeSendsNoAuthentication)
{
    PassportOptions options;
    // The chip neither needs nor knows BAC, so a plain read must succeed.
    options.bRequireBac = false;
    options.bSupportsBac = false;
    const Bytes image = FakeJpeg(600);
    CVirtualPassport passport(options, SpecimenFiles(image, FACE_IMAGE_DATA_JPEG2000));
    CPassportChannel channel(passport);
    // A capacity of 600 is exactly the image size, so a full buffer is enough.
    const ReadOutcome out = Read(channel, EP_MODE_PLAIN, 600);
    ASSERT_EQ(out.nResult, EP_OK);
    EXPECT_EQ(out.nImageType, unsigned(EP_IMAGE_JPEG2000));
    EXPECT_EQ(out.texts, FULL_IMAGE_READ);  // "Basic authenticate..." is shown all the same
    for (const auto& seen : passport.Seen()) {
        // plain[1] is the INS byte: 0x84 is GET CHALLENGE and 0x82 EXTERNAL AUTHENTICATE.
        EXPECT_NE(seen.plain[1], 0x84);
        EXPECT_NE(seen.plain[1], 0x82);
    }
    // SELECT of a file offers 70 bytes, READ BINARY 512.
    EXPECT_EQ(channel.capacities[1], 70u);
    EXPECT_EQ(channel.capacities[2], 512u);
}

TEST(ChipReadSequence, EveryFailureHasItsCodeAndText)
{
    const Bytes image = FakeJpeg(1000);
    const Bytes record = BuildFaceRecord(image, 0);
    Bytes version020 = record;
    // Byte 5 is the middle version digit, so "010" becomes "020".
    version020[5] = '2';
    // nTexts shows how far the read got: "wrong MRZ" ends after Begin, Basic authenticate and
    // Wrong MRZ. "DG1 broken" turns the 5F1F length 58 into 59, past the end of the 61 element;
    // "DG2 without its group template" leaves out 7F61.
    const struct {
        const char* pszName;
        unsigned nMode;
        std::function<void(PassportOptions&, std::map<uint16_t, Bytes>&)> change;
        int nResult;
        const wchar_t* pszLastText;
        size_t nTexts;
    } cases[] = {
        {"wrong MRZ", 1, [](PassportOptions& o, auto&) { o.mrzInformation = "X12345678<169080619406236"; }, -2,
         L"Wrong MRZ", 3},
        {"chip without BAC", 1, [](PassportOptions& o, auto&) { o.bSupportsBac = false; }, -2, L"Wrong MRZ", 3},
        {"plain read of a BAC chip", 0, [](auto&, auto&) {}, -3, L"Read FID failed", 4},
        {"no EF.COM", 1, [](auto&, auto& f) { f.erase(0x011E); }, -3, L"Read FID failed", 4},
        {"EF.COM of another tag", 1, [](auto&, auto& f) { f[0x011E][0] = 0x61; }, -4, L"Parse FID failed", 5},
        {"EF.COM without DG1", 1, [](auto&, auto& f) { f[0x011E] = BuildEfCom(FromHex("75")); }, -5, L"No DG1", 5},
        {"EF.COM without a tag list", 1, [](auto&, auto& f) { f[0x011E] = FromHex("60 07 5F01 04 30313037"); }, -5,
         L"No DG1", 5},
        {"no DG1", 1, [](auto&, auto& f) { f.erase(0x0101); }, -6, L"Read DG1 failed", 6},
        {"DG1 broken", 1, [](auto&, auto& f) { f[0x0101][4] = 0x59; }, -7, L"Parse DG1 failed", 7},
        {"EF.COM without DG2", 1, [](auto&, auto& f) { f[0x011E] = BuildEfCom(FromHex("61")); }, -8, L"No DG2...", 7},
        {"no DG2", 1, [](auto&, auto& f) { f.erase(0x0102); }, -9, L"Read DG2 failed", 8},
        {"DG2 without its group template", 1, [&](auto&, auto& f) { f[0x0102] = MakeTlv(0x75, record); }, -10,
         L"Parse DG2 failed...", 9},
        {"facial record of version 020", 1, [&](auto&, auto& f) { f[0x0102] = BuildDg2(version020); }, -10,
         L"Parse DG2 failed...", 10},
    };
    for (const auto& c : cases) {
        PassportOptions options;
        auto files = SpecimenFiles(image);
        // Each case changes fresh options and files, so cases do not affect one another.
        c.change(options, files);
        CVirtualPassport passport(options, files);
        CPassportChannel channel(passport);
        const ReadOutcome out = Read(channel, c.nMode, 65536);
        EXPECT_EQ(out.nResult, c.nResult) << c.pszName;
        ASSERT_FALSE(out.texts.empty()) << c.pszName;
        EXPECT_EQ(out.texts.back(), c.pszLastText) << c.pszName;
        EXPECT_EQ(out.texts.size(), c.nTexts) << c.pszName;
        // No failure may write into the caller's buffer.
        EXPECT_EQ(out.buffer, Bytes(65536, 0xA5)) << c.pszName << ": buffer written on failure";
    }
}

TEST(ChipReadSequence, ApplicationSelect)
{
    // Only a failed exchange stops the read; a refusal or a fault in the transport does not.
    const struct {
        const char* pszName;
        ExchangeResult result;
        const char* pszAnswer;
        int nResult;
    } cases[] = {
        {"transport failure", {-3, 0, false}, "", EP_ERR_SELECT_APP},
        {"refused with 6A82", {0, 0, false}, "6A82", EP_OK},
        {"fault in the transport", {-1, 0, true}, "", EP_OK},
    };
    for (const auto& c : cases) {
        PassportOptions options;
        // Without required BAC the plain read goes on once the select answer is passed.
        options.bRequireBac = false;
        const Bytes image = FakeJpeg(100);
        CVirtualPassport passport(options, SpecimenFiles(image));
        CPassportChannel chip(passport);
        bool bFirst = true;
        CFunctionChannel channel([&](std::span<const BYTE> command, std::span<BYTE> response) {
            // std::exchange returns the old flag, so only the first exchange, the application
            // SELECT, is replaced; all later ones reach the chip.
            if (!std::exchange(bFirst, false)) return chip.Exchange(command, response);
            // A negative result is handed back unchanged; otherwise the fixed answer is copied,
            // cut to the capacity.
            if (c.result.nResult < 0) return c.result;
            return Answer(response, FromHex(c.pszAnswer));
        });
        // 100 is both the capacity and the image size.
        const ReadOutcome out = Read(channel, EP_MODE_PLAIN, 100);
        EXPECT_EQ(out.nResult, c.nResult) << c.pszName;
        // Only the failing select checks its texts: the read stops after two.
        if (c.nResult == EP_ERR_SELECT_APP) {
            EXPECT_EQ(out.texts, (std::vector<std::wstring>{L"Begin reading...", L"Select app failed"}));
        }
    }
}

TEST(ChipReadSequence, ImageBufferOneByteShort)
{
    const Bytes image = FakeJpeg(2345);
    CVirtualPassport passport({}, SpecimenFiles(image));
    CPassportChannel channel(passport);
    // 2344 bytes offered; cbLength reports the 2345 needed while the buffer stays unwritten.
    const ReadOutcome out = Read(channel, EP_MODE_BAC, image.size() - 1);
    EXPECT_EQ(out.nResult, EP_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(out.cbLength, image.size());
    EXPECT_EQ(out.texts.back(), L"Buffer not enough");
    EXPECT_EQ(out.buffer, Bytes(image.size() - 1, 0xA5));
}

TEST(ChipReadSequence, TextReadCopiesDg1CutToTheBuffer)
{
    const Bytes dg1 = BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2);
    // 10 cuts DG1, dg1.size() fits it exactly, and 4096 leaves room.
    for (size_t cbCapacity : {size_t(10), dg1.size(), size_t(4096)}) {
        CVirtualPassport passport({}, SpecimenFiles(FakeJpeg(100)));
        CPassportChannel channel(passport);
        const ReadOutcome out = Read(channel, EP_MODE_BAC, cbCapacity, false);
        ASSERT_EQ(out.nResult, EP_OK);
        // 10 copies 10 bytes, while 93 and 4096 both copy all 93.
        const size_t cbCopied = std::min(cbCapacity, dg1.size());
        EXPECT_EQ(out.cbLength, cbCopied);
        EXPECT_TRUE(std::equal(dg1.begin(), dg1.begin() + ptrdiff_t(cbCopied), out.buffer.begin()));
        EXPECT_EQ(out.texts.back(), L"Parse DG1 ...");
        // No SELECT (A4) may end in 02, the low byte of DG2's file 0102: a text read never selects
        // DG2.
        for (const auto& seen : passport.Seen()) EXPECT_FALSE(seen.plain[1] == 0xA4 && seen.plain.back() == 0x02);
    }
}
