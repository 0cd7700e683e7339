/*
 * Tests the CRX reader exports, which share COM1 and the SYB1: device with the barcode engine. On
 * model QK2D the reader opens directly. On KT6K the library also claims the line switch recorded
 * in the terminal's "ssw.owner" and must hand it back when opening fails or on close. The reader
 * and the barcode engine refuse each other while one holds the line.
 */
#include <gtest/gtest.h>

#include <string>

#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "ReaderTest.h"
#include "SerialPeer.h"
#include "core/testing/RetailLog.h"
#include "devices/Terminal.h"

namespace {
using CrxTest = ReaderTest;
}

TEST_F(CrxTest, ReaderOnTheSharedLine)
{
    CSerialPeer reader("COM1");
    TerminalSet("model", "QK2D");
    CDevCtlLibrary devctl;
    // Closing before any open returns 0; a second open returns 4.
    EXPECT_EQ(devctl.Call<int>("CRX_Close"), 0);
    ASSERT_EQ(devctl.Call<int>("CRX_Open", &OnData), 0);
    EXPECT_EQ(devctl.Call<int>("CRX_Open", &OnData), 4);
    // While the reader is open, the barcode engine cannot get SYB1: and returns 2.
    EXPECT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 2);  // "SYB1:" is the reader's
    reader.Write("P<UTOERIKSSON<<ANNA<MARIA\r");
    EXPECT_TRUE(ReceivedWithin("P<UTOERIKSSON<<ANNA<MARIA\r", 30000));
    // The CR-ended line must arrive without the "<no terminator>" marker text in what the callback
    // received.
    EXPECT_EQ(Received().find("<no terminator>"), std::string::npos);
    EXPECT_NE(devctl.Call<int>("CRX_Close"), 0);
    EXPECT_FALSE(NamedMutexExists(L"CRXOpenedSign"));
    // 26 is the length of the line written above, carriage return included.
    EXPECT_NE(RetailLog().find("CRX: OnRecvData: 26"), std::string::npos);
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 0);  // no switch on this model
}

TEST_F(CrxTest, ModelThirtySwitchesTheLineAndGivesBackOnlyWhatItTook)
{
    CSerialPeer reader("COM1");
    TerminalSet("model", "KT6K");
    CDevCtlLibrary devctl;
    // Another channel holds the line: refused, and the line stays with it.
    TerminalSet("ssw.owner", 1);
    // Owner 1 is another channel, so the open returns 5 and the owner value is left at 1.
    EXPECT_EQ(devctl.Call<int>("CRX_Open", &OnData), 5);
    EXPECT_FALSE(NamedMutexExists(L"CRXOpenedSign"));
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 1);

    // Switched, then the power driver fails: the line is released again.
    TerminalSet("ssw.owner", 0);
    TerminalCommand("driver SYB1 vanish");
    // After claiming the switch, a failed power driver makes the open return 5 and reset the owner
    // to 0.
    EXPECT_EQ(devctl.Call<int>("CRX_Open", &OnData), 5);
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 0);
    TerminalCommand("driver SYB1 normal");

    ASSERT_EQ(devctl.Call<int>("CRX_Open", &OnData), 0);
    // A successful open records owner 2, and closing resets it to 0.
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 2);
    EXPECT_NE(devctl.Call<int>("CRX_Close"), 0);
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 0);
}

TEST_F(CrxTest, RefusedWhileTheBarcodeEngineHasTheLine)
{
    CSerialPeer line("COM1");
    TerminalSet("model", "QK2D");
    CDevCtlLibrary devctl;
    ASSERT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 0);
    // While the barcode engine holds COM1, the reader is refused with 5 and creates no mutex.
    EXPECT_EQ(devctl.Call<int>("CRX_Open", &OnData), 5);
    EXPECT_FALSE(NamedMutexExists(L"CRXOpenedSign"));
    line.Write("0000000000017\r\n");  // the engine goes on working
    EXPECT_TRUE(ReceivedWithin("0000000000017\r\n", 30000));
    EXPECT_NE(devctl.Call<int>("SYB_CloseBarcode"), 0);
}
