// Hostile and broken input: mutated files into every parser, and a chip whose
// answers are mangled during whole reads. Run under the sanitizers, any
// overrun is a failure; the results must stay among the documented codes.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "DataGroups.h"
#include "FaceRecord.h"
#include "Mrz.h"
#include "PassportChannel.h"
#include "PassportData.h"
#include "ReadSequence.h"
#include "Tlv.h"

namespace {

// One random change: a byte replaced, a cut, an insertion, or a length byte
// set to an edge value.
Bytes Mutate(const Bytes& input, std::mt19937& rng)
{
    Bytes out = input;
    // Kinds 0 to 4 are: replace a byte, cut at nPos, insert a byte, set an edge value, or flip one
    // bit. On an empty input nPos is 0 and only the insertion changes anything.
    const int nKind = int(rng() % 5);
    const size_t nPos = out.empty() ? 0 : rng() % out.size();
    switch (nKind) {
    case 0:
        if (!out.empty()) out[nPos] = uint8_t(rng());
        break;
    case 1:
        out.resize(nPos);
        break;
    case 2:
        out.insert(out.begin() + ptrdiff_t(nPos), uint8_t(rng()));
        break;
    case 3: {
        static constexpr uint8_t EDGES[] = {0x00, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF};
        if (!out.empty()) out[nPos] = EDGES[rng() % std::size(EDGES)];
        break;
    }
    default:
        if (!out.empty()) out[nPos] ^= uint8_t(1u << (rng() % 8));
        break;
    }
    return out;
}

Bytes MutateSeveral(const Bytes& input, std::mt19937& rng)
{
    Bytes out = input;
    // One to three changes, each applied to the result of the one before.
    const int nChanges = 1 + int(rng() % 3);
    for (int i = 0; i < nChanges; ++i) out = Mutate(out, rng);
    return out;
}

// Exactly as large as the data, so any read beyond it is caught.
std::vector<BYTE> Exact(const Bytes& bytes)
{
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// A set, so each distinct text is kept once however many reads report it.
std::set<std::wstring> g_texts;
void OnText(const wchar_t* pszText)
{
    g_texts.insert(pszText);
}

}  // namespace

TEST(ChipReadHostileChip, MutatedFilesNeverBreakTheParsers)
{
    // A fixed seed, so a failing run repeats with the same inputs.
    std::mt19937 rng(7);
    const Bytes record = BuildFaceRecord(FakeJpeg(300), 0, 2);
    // The four seeds are used in turn through nRun % 4. The face record is fed both inside DG2 and
    // on its own.
    const Bytes seeds[] = {BuildEfCom(FromHex("61 75 63")), BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2),
                           BuildDg2(record), record};
    for (int nRun = 0; nRun < 20000; ++nRun) {
        const std::vector<BYTE> input = Exact(MutateSeveral(seeds[nRun % 4], rng));
        WORD wMask = 0;
        const int nCom = ParseEfCom(input, wMask);
        // Besides success, only the two TLV error codes are accepted from ParseEfCom and CheckDg1.
        EXPECT_TRUE(nCom == 0 || nCom == TLV_ERR_BER || nCom == TLV_ERR_LENGTH);
        const int nDg1 = CheckDg1(input);
        EXPECT_TRUE(nDg1 == 0 || nDg1 == TLV_ERR_BER || nDg1 == TLV_ERR_LENGTH);
        std::span<const BYTE> block;
        // A found block must lie entirely inside the input, because it is a span into it and not a
        // copy.
        if (FindBiometricBlock(input, 2, block) == 0) {
            EXPECT_GE(block.data(), input.data());
            EXPECT_LE(block.data() + block.size(), input.data() + input.size());
        }
        if (auto face = UnpackFaceRecord(input)) {
            for (const auto& image : face->images) {
                EXPECT_GE(image.image.data(), input.data());
                EXPECT_LE(image.image.data() + image.image.size(), input.data() + input.size());
            }
        }
        EP_MRZ_FIELDS fields;
        // The same bytes, viewed as characters, for the MRZ decoder.
        const std::vector<char> text(input.begin(), input.end());
        const int nMrz = DecodeMrz(text, fields);
        EXPECT_TRUE(nMrz == 0 || nMrz == -1 || nMrz == EP_ERR_INVALID_PARAMETER);
    }
}

TEST(ChipReadHostileChip, MangledAnswersDuringWholeReadsGiveStepCodes)
{
    std::mt19937 rng(11);
    const Bytes image = FakeJpeg(1500);
    const std::map<uint16_t, Bytes> files = {{0x011E, BuildEfCom(FromHex("61 75"))},
                                             {0x0101, BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2)},
                                             {0x0102, BuildDg2(BuildFaceRecord(image, 0))}};
    const std::set<int> allowed = {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11};
    int nSucceeded = 0;
    for (int nRun = 0; nRun < 600; ++nRun) {
        PassportOptions options;
        // Even runs demand BAC and odd runs read plain, and each run's request mode follows that
        // choice.
        options.bRequireBac = (nRun % 2) == 0;
        CVirtualPassport passport(options, files);
        // Mangle one answer in a few, chosen at random, of each read.
        const int nTarget = int(rng() % 40);
        int nAnswer = 0;
        // nAnswer and rng are captured by reference, and every answer of the whole read is
        // counted.
        passport.tamper = [&](const Bytes&, Bytes& answer) {
            if (nAnswer++ == nTarget) answer = MutateSeveral(answer, rng);
        };
        CPassportChannel channel(passport);
        ReaderState state;
        state.pfnMessage = OnText;
        // The buffer is exactly the image size, so a successful read must report a cbLength within
        // it.
        std::vector<BYTE> buffer(image.size());
        unsigned cbLength = unsigned(buffer.size());
        unsigned nType = 0;
        ReadRequest request;
        request.nMode = options.bRequireBac ? EP_MODE_BAC : EP_MODE_PLAIN;
        request.mrzLine2 = SPECIMEN_LINE2;
        request.buffer = buffer;
        request.pLength = &cbLength;
        request.pImageType = &nType;
        const int nResult = RunChipRead(state, channel, request);
        // Any result outside 0 through -11 fails, whichever step produced it.
        EXPECT_TRUE(allowed.contains(nResult)) << nResult;
        if (nResult == 0) {
            ++nSucceeded;
            EXPECT_LE(cbLength, buffer.size());
        }
    }
    // Most reads meet their mangled answer; some get through when it hit a
    // byte nothing depends on.
    EXPECT_GT(nSucceeded, 0);
    EXPECT_LT(nSucceeded, 600);
}

TEST(ChipReadHostileChip, RandomProtectedAnswersAreRefusedSafely)
{
    std::mt19937 rng(13);
    SecureSession session;
    // Session keys come from the seeded generator. Only the result codes and cbOut are checked,
    // not which answers pass.
    for (auto& b : session.ksEnc) b = uint8_t(rng());
    for (auto& b : session.ksMac) b = uint8_t(rng());
    const Bytes seed = FromHex("8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000");
    for (int nRun = 0; nRun < 20000; ++nRun) {
        const std::vector<BYTE> answer = Exact(MutateSeveral(seed, rng));
        // out holds 1 to 16 bytes, so cbOut must never exceed that size, whatever the answer
        // carries.
        std::vector<BYTE> out(1 + rng() % 16);
        size_t cbOut = 0;
        const int nResult = UnprotectResponse(session, answer, out, cbOut);
        EXPECT_TRUE(nResult == 0 || nResult == SM_ERR_FORMAT || nResult == SM_ERR_PADDING);
        EXPECT_LE(cbOut, out.size());
    }
}
