// The chip-reading test against the virtual passport on a real pcscd
// (started by the chip reader's lab program): the program's PC/SC calls, a
// copy of ChipRead, and the MRZ handed over as the MRZ reader would.
#include "DeviceFixture.h"

#include "../ChipReadDlg.h"
#include "LoadedDeviceCalls.h"
#include "PassportOnReader.h"

namespace {
// The program's PC/SC calls and a copy of ChipRead; the MRZ reader is the
// test's.
class CLivePassportCalls final : public CLoadedPassportCalls
{
public:
    std::atomic<SYB_DATA_CALLBACK> m_pfnCrx{nullptr};
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override
    {
        m_pfnCrx = pfnCallback;
        return 0;
    }
    int CrxClose() override
    {
        m_pfnCrx = nullptr;
        return 1;
    }
};

// Bytes framed as a JPEG stream: the chip hands back what it stores.
std::string FaceBytes()
{
    std::string face = "\xFF\xD8\xFF\xE0";
    for (int i = 0; i < 3000; ++i) face += char(i * 7 % 251);
    return face + "\xFF\xD9";
}

class ChipReadLiveTest : public DeviceTest
{
protected:
    // Runs the chip-reading test on the reader that holds the passport,
    // swipes the MRZ into it, and returns the face file it wrote once it holds
    // at least cbAtLeast bytes (or what it holds when the wait ends).
    std::string ReadPassport(const std::string& readerName, const std::string& line1, const std::string& line2,
                             const std::wstring& surname, const std::wstring& number, size_t cbAtLeast)
    {
        CLivePassportCalls calls;
        CClockPump pump;   // the dialog's settling and the worker's polls
        RunOnUiThread([&] {
            CChipReadDlg dlg(calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(L"ChipRead");
        EXPECT_NE(m_hDlg, nullptr);
        if (m_hDlg == nullptr) return {};
        Idle();
        // The reader with the passport, whichever place it has in the list.
        const std::wstring reader(readerName.begin(), readerName.end());
        SendMessageW(Item(IDC_CHIP_READERS), CB_SELECTSTRING, WPARAM(-1), LPARAM(reader.c_str()));
        SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_CHIP_READERS, CBN_SELCHANGE), LPARAM(Item(IDC_CHIP_READERS)));
        EXPECT_EQ(TextOf(IDC_CHIP_READERS), reader);

        // The worker takes MRZ blocks once it runs.
        WaitFor([&] {
            const std::string block = "\r" + line1 + "\r" + line2 + "\r";
            calls.m_pfnCrx.load()(reinterpret_cast<const BYTE*>(block.data()), int(block.size()));
            Idle();
            return TextOf(IDC_CHIP_STATUS) == L"Ready ...";
        });
        EXPECT_EQ(TextOf(IDC_CHIP_SURNAME), surname);
        EXPECT_EQ(TextOf(IDC_CHIP_NUMBER), number);
        // The file may still be being written: the whole stream ends the wait.
        std::string face;
        WaitFor([&] {
            face = ReadHost("Temp/chipread.jpg");
            return face.size() >= std::max<size_t>(cbAtLeast, 2) && face.substr(face.size() - 2) == "\xFF\xD9";
        });
        CloseAll();
        return face;
    }
};
}

TEST_F(ChipReadLiveTest, ThePassportsFaceIsReadWithTheSwipedMrz)
{
    const std::string face = FaceBytes();
    CPassportOnReader passport(face);
    if (!passport.Problem().empty()) GTEST_SKIP() << "no PC/SC stack with the virtual passport: " << passport.Problem();
    EXPECT_EQ(ReadPassport(passport.Reader(), SPECIMEN_LINE1, SPECIMEN_LINE2, L"ERIKSSON", L"L898902C<", face.size()), face);
}

TEST_F(ChipReadLiveTest, APassportOfAnotherHolderOpensWithItsOwnMrz)
{
    const std::string line1 = "P<UTOQUINTANA<<LUIS<<<<<<<<<<<<<<<<<<<<<<<<<";
    const std::string line2 = "X123456785UTO8501019M3001019<<<<<<<<<<<<<<02";
    CPassportOnReader passport("", {"--mrz", line1, line2});
    if (!passport.Problem().empty()) GTEST_SKIP() << "no PC/SC stack with the virtual passport: " << passport.Problem();
    // The lab program's generated face: a whole JPEG stream.
    const std::string face = ReadPassport(passport.Reader(), line1, line2, L"QUINTANA", L"X12345678", 1000);
    ASSERT_GT(face.size(), 1000u);
    EXPECT_EQ(face.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(face.substr(face.size() - 2), "\xFF\xD9");
}
