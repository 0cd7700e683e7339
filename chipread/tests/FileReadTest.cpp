// Reading files in chunks: chunk sizes, the outer length, early ends and
// answers that do not fit.
#include <gtest/gtest.h>

#include "Bac.h"
#include "FileRead.h"
#include "PassportChannel.h"
#include "PassportData.h"

namespace {

// Pairs a virtual passport holding only file 0102 with a channel over it, a session and a
// FILE_BUFFER_BYTES buffer, so each case reads one file from a fresh chip.
struct Reader {
    explicit Reader(PassportOptions options, Bytes file)
        : passport(std::move(options), {{0x0102, std::move(file)}}), channel(passport)
    {
    }
    int Read(bool bSecure, size_t& cbFile)
    {
        // In secure mode BAC runs first with the specimen line. Returning -100 keeps a BAC failure
        // apart from the codes ReadChipFile gives in these tests.
        if (bSecure && BacAuthenticate(channel, SPECIMEN_LINE2, secure, FillSystemRandom) != 0) return -100;
        // Forgets the commands BAC sent, so Les() lists only the READ BINARY commands of the file
        // read.
        passport.ClearSeen();
        FileAccess access{channel, secure, bSecure, buffer, &Reader::OnProgress};
        // s_progress is static and shared by every Reader, so it is cleared before each read.
        s_progress.clear();
        return ReadChipFile(access, 0x0102, cbFile);
    }
    // The Le of every READ BINARY the chip saw.
    std::vector<int> Les() const
    {
        std::vector<int> les;
        for (const auto& seen : passport.Seen())
            if (seen.plain[1] == 0xB0) les.push_back(seen.plain.size() > 4 ? seen.plain[4] : -1);
        return les;
    }
    static void OnProgress(int nBytes) { s_progress.push_back(nBytes); }

    CVirtualPassport passport;
    CPassportChannel channel;
    SecureSession secure;
    std::vector<BYTE> buffer = std::vector<BYTE>(FILE_BUFFER_BYTES);
    static inline std::vector<int> s_progress;
};

// A DG2-tagged file of exactly cb bytes.
Bytes FileOfSize(size_t cb)
{
    // The header is tag 75, then 82 for a two-byte length, then the length itself. For example, cb
    // 20000 gives a value of 19996. cb must be at least 4, or cbValue wraps.
    const size_t cbValue = cb - 4;  // 75 82 hi lo
    Bytes file = {0x75, 0x82, uint8_t(cbValue >> 8), uint8_t(cbValue)};
    const Bytes body = FakeJpeg(cbValue);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

PassportOptions PlainChip(size_t cbMaxRead = 256)
{
    PassportOptions options;
    // BAC is not demanded, so plain reads succeed. cbMaxRead caps how many bytes the chip returns
    // per READ BINARY.
    options.bRequireBac = false;
    options.cbMaxRead = cbMaxRead;
    return options;
}

}  // namespace

TEST(ChipReadFileRead, TwentyThousandBytesInSeventyNineChunks)
{
    const Bytes file = FileOfSize(20000);
    Reader reader(PlainChip(), file);
    size_t cbFile = 65536;
    ASSERT_EQ(reader.Read(false, cbFile), 0);
    EXPECT_EQ(cbFile, 20000u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), reader.buffer.begin()));

    // 20000 = 78 × 256 + 32, so there are 78 reads with Le 00 and a last one asking for the 32
    // bytes left. Progress rises in steps of 256 to 19968, then reaches 20000.
    std::vector<int> expectedLes(78, 0x00);
    expectedLes.push_back(32);
    EXPECT_EQ(reader.Les(), expectedLes);
    std::vector<int> expectedProgress;
    for (int n = 256; n <= 19968; n += 256) expectedProgress.push_back(n);
    expectedProgress.push_back(20000);
    EXPECT_EQ(Reader::s_progress, expectedProgress);
}

TEST(ChipReadFileRead, ChunkSizesOfBothModes)
{
    // With the chip capped at 200, a 650-byte file reads 200 twice. With 250 left, a plain read
    // asks for FA (250) and gets 200, then asks 32 (50). A protected read still asks 00 at 250 and
    // asks for the exact rest only once at most 231 remain: 256+231 asks E7, while 256+232 asks 00
    // again.
    const struct {
        const char* pszName;
        bool bSecure;
        size_t cbFile;
        size_t cbChipMax;
        std::vector<int> les;
    } cases[] = {
        {"plain, 250 left asks for 250", false, 650, 200, {0x00, 0x00, 0xFA, 0x32}},
        {"protected, 250 left still asks for 256", true, 650, 200, {0x00, 0x00, 0x00, 0x32}},
        {"protected, at most 231 left asks for the rest", true, 20000, 256, [] {
             std::vector<int> les(78, 0x00);
             les.push_back(32);
             return les;
         }()},
        {"protected, 231 left", true, 256 + 231, 256, {0x00, 231}},
        {"protected, 232 left", true, 256 + 232, 256, {0x00, 0x00}},
        {"a file shorter than a chunk", false, 22, 256, {0x00}},
    };
    for (const auto& c : cases) {
        Reader reader(PlainChip(c.cbChipMax), FileOfSize(c.cbFile));
        // The capacity is 65536, so each file's own outer length decides how much is read.
        size_t cbFile = 65536;
        ASSERT_EQ(reader.Read(c.bSecure, cbFile), 0) << c.pszName;
        EXPECT_EQ(cbFile, c.cbFile) << c.pszName;
        EXPECT_EQ(reader.Les(), c.les) << c.pszName;
    }
}

TEST(ChipReadFileRead, OuterLengthFormsNameTheFileSize)
{
    // Short form: 5B gives 5B + 2 bytes, and 80 is taken as a length of 128 plus 2. The 81 form
    // with C8 gives C8 + 3, and the 82 form gives 0x300 + 4. With the 83 form the read keeps
    // cbExpected, 0x104, which equals the whole file here.
    const struct {
        const char* pszName;
        Bytes file;
        size_t cbExpected;  // what the caller expects before the first chunk
        size_t cbRead;
    } cases[] = {
        {"short form", MakeTlv(0x61, Bytes(0x5B, '<')), 256, 0x5B + 2},
        {"length byte 80 counts as a length", Concat({FromHex("61 80"), Bytes(0x80, '<')}), 256, 0x80 + 2},
        {"81 form", MakeTlv(0x61, Bytes(0xC8, '<')), 256, 0xC8 + 3},
        {"82 form", MakeTlv(0x75, Bytes(0x300, '<')), 65536, 0x300 + 4},
        {"83 form keeps the expected size", Concat({FromHex("75 83 000100"), Bytes(0x100, '<')}), 0x104, 0x104},
    };
    for (const auto& c : cases) {
        Reader reader(PlainChip(), c.file);
        size_t cbFile = c.cbExpected;
        ASSERT_EQ(reader.Read(false, cbFile), 0) << c.pszName;
        EXPECT_EQ(cbFile, c.cbRead) << c.pszName;
    }
}

TEST(ChipReadFileRead, EarlyEndsAndRefusals)
{
    // The 1000-byte file is read in 256-byte chunks at offsets 0, 256, 512 and 768. P1
    // (command[2]) is the offset's high byte, so 1, 2 and 3 pick the second, third and fourth
    // chunks. Extra data with 6B00 on the second chunk gives 256 + 10 = 266.
    const Bytes file = FileOfSize(1000);
    const struct {
        const char* pszName;
        std::function<void(const Bytes&, Bytes&)> tamper;
        int nResult;
        size_t cbFile;
    } cases[] = {
        {"6B00 after two chunks ends the file",
         [](const Bytes& command, Bytes& answer) {
             if (command[1] == 0xB0 && command[2] == 2) answer = FromHex("6B00");
         },
         0, 512},
        {"data with 6B00 counts",
         [](const Bytes& command, Bytes& answer) {
             if (command[1] == 0xB0 && command[2] == 1) answer = Concat({Bytes(10, 0x11), FromHex("6B00")});
         },
         0, 266},
        {"a bare status word ends the file",
         [](const Bytes& command, Bytes& answer) {
             if (command[1] == 0xB0 && command[2] == 1) answer = FromHex("6282");
         },
         0, 256},
        {"a long answer must end with 9000",
         [](const Bytes& command, Bytes& answer) {
             if (command[1] == 0xB0 && command[2] == 3) answer = Concat({Bytes(300, 0x11), FromHex("6282")});
         },
         -2, 0},
        {"a long answer with 9000 is cut at the file's end",
         [](const Bytes& command, Bytes& answer) {
             if (command[1] == 0xB0 && command[2] == 3) answer = Concat({Bytes(300, 0x11), FromHex("9000")});
         },
         0, 1000},
        {"one byte", [](const Bytes& command, Bytes& answer) { if (command[1] == 0xB0) answer = {0x90}; }, -1, 0},
        {"file not found", [](const Bytes& command, Bytes& answer) { if (command[1] == 0xA4) answer = FromHex("6A82"); },
         -1, 0},
        {"selected with nothing but a 90", [](const Bytes& command, Bytes& answer) { if (command[1] == 0xA4) answer = {0x90}; },
         -1, 0},
        {"outer length beyond the buffer",
         [](const Bytes& command, Bytes& answer) {
             // Every offset here is a multiple of 256, so P2 is 0 on each chunk. The first
             // answer's bytes 2 and 3 are the outer length, set here to FFFF.
             if (command[1] == 0xB0 && command[3] == 0) answer[2] = answer[3] = 0xFF;
         },
         -1, 0},
    };
    for (const auto& c : cases) {
        Reader reader(PlainChip(), file);
        // tamper sees each command and may rewrite its answer before the channel receives it.
        reader.passport.tamper = c.tamper;
        size_t cbFile = 65536;
        // cbFile is checked only on success. Failing cases make no promise about what is left in
        // it.
        EXPECT_EQ(reader.Read(false, cbFile), c.nResult) << c.pszName;
        if (c.nResult == 0) {
            EXPECT_EQ(cbFile, c.cbFile) << c.pszName;
        }
    }
}

TEST(ChipReadFileRead, TransportFailureKeepsItsCode)
{
    std::vector<BYTE> buffer(FILE_BUFFER_BYTES);
    SecureSession secure;
    // Every exchange on this channel fails with -17.
    CFunctionChannel broken([](std::span<const BYTE>, std::span<BYTE>) { return ExchangeResult{-17, 0, false}; });
    FileAccess plain{broken, secure, false, buffer, nullptr};
    size_t cbFile = 256;
    EXPECT_EQ(ReadChipFile(plain, 0x0101, cbFile), -17);
    FileAccess secured{broken, secure, true, buffer, nullptr};
    // The plain path passes the transport's own -17 through, while the secure path reports it as
    // SM_ERR_TRANSPORT.
    EXPECT_EQ(ReadChipFile(secured, 0x0101, cbFile), SM_ERR_TRANSPORT);
}
