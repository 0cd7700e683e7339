/*
 * Drives the barcode engine exports of libDevCtl.so against a serial peer on COM1 and against the
 * terminal's own simulated engine. Each test sets up the peer or terminal state, loads the library
 * through CDevCtlLibrary, opens the engine with SYB_OpenBarcode and then checks return codes, the
 * bytes the peer received, the data handed to the ReaderTest callback, the SymbolBarcodeOpenedSign
 * named mutex and the retail log. The engine has to be closed before COM_Open or another process
 * can use the line again.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "ReaderTest.h"
#include "SerialPeer.h"
#include "core/Files.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"
#include "core/testing/RetailLog.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
using BarcodeTest = ReaderTest;

// Six-byte reply that the first test treats as the engine's acknowledgement; a five-byte prefix of
// it and another six-byte frame serve as replies that must not count.
const std::string ACK = std::string("\x04\xD0\x00\x00\xFF\x2C", 6);
}

TEST_F(BarcodeTest, ParameterFramesAndTheAcknowledgementRule)
{
    CSerialPeer engine("COM1");
    std::atomic<int> nReply{0};
    // Indexed by nReply. The empty string at index 3 makes the peer answer nothing, so the call
    // sees silence.
    const std::string replies[] = {ACK, ACK.substr(0, 5), std::string("\x04\xD0\x04\x00\xFF\x28", 6), ""};
    std::string frame;
    // Bytes are collected until a nine-byte parameter frame is complete. Only then is the buffer
    // reset and the currently chosen reply returned; partial pieces get an empty answer.
    engine.Serve(
        [&](const std::string& piece) {
            frame += piece;
            if (frame.size() < 9) return std::string();
            frame.clear();
            return replies[nReply];
        },
        false);
    CDevCtlLibrary devctl;
    // Every parameter call below needs the engine opened first; opening at 9600 must return 0.
    ASSERT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 0);

    // One row per parameter call: the two arguments, which reply the peer gives, the exact hex
    // frame expected on the wire and the expected return code.
    const struct {
        const char* pszCall;
        int nArg1, nArg2;
        int nReply;  // index into replies
        const char* pszFrame;
        int nResult;
    } cases[] = {
        {"SYB_SetBarcodeTriggerMode", 1, 0, 0, "07 C6 04 00 18 8A 08 FE 85", 0},
        {"SYB_SetBarcodeTriggerMode", 0, 5, 0, "07 C6 04 00 18 8A 07 FE 86", 0},
        {"SYB_SetBarcodeBaudRate", 115200, 1, 0, "07 C6 04 08 18 9C 0B FE 68", 0},
        {"SYB_SetBarcodeBaudRate", 9600, 0, 1, "07 C6 04 00 18 9C 06 FE 75", 6},     // 5 bytes: never an ack
        {"SYB_SetBarcodeTriggerMode", 7, 0, 2, "07 C6 04 00 18 8A 08 FE 85", 6},  // sent by the host, not the engine
        {"SYB_SetBarcodeTriggerMode", 1, 0, 3, "07 C6 04 00 18 8A 08 FE 85", 6},  // silence
    };
    // nReply is set before each call so the peer answers that call with the row's reply. cbBefore
    // isolates the bytes this call alone wrote, so each frame is compared on its own.
    for (const auto& c : cases) {
        nReply = c.nReply;
        const size_t cbBefore = engine.Received().size();
        EXPECT_EQ(devctl.Call<int>(c.pszCall, c.nArg1, c.nArg2), c.nResult) << c.pszFrame;
        EXPECT_EQ(Hex(engine.Received().substr(cbBefore)), c.pszFrame);
    }
    // Replies go to the callback whether or not they acknowledged anything.
    EXPECT_TRUE(ReceivedWithin(ACK + ACK + ACK + ACK.substr(0, 5), 30000)) << Hex(Received());
    // The log shows each sent frame in lowercase hex without leading zeros after the call name, so
    // byte 0x08 appears as "8".
    EXPECT_NE(RetailLog().find("SetBarcodeTriggerMode:7,c6,4,0,18,8a,8,fe,85"), std::string::npos);
    EXPECT_NE(RetailLog().find("SetBarcodeBaudRate:7,c6,4,8,18,9c,b,fe,68"), std::string::npos);

    // 14400 is refused with 2 before anything is sent, as the unchanged received size shows.
    const size_t cbBefore = engine.Received().size();
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeBaudRate", 14400, 0), 2);
    EXPECT_EQ(engine.Received().size(), cbBefore);
    // Closing an open engine answers nonzero, while a successful open answers 0.
    EXPECT_NE(devctl.Call<int>("SYB_CloseBarcode"), 0);
}

TEST_F(BarcodeTest, OneOpenerAtATimeAndItsData)
{
    // A second process, started before this one loads the library, tries
    // to open the engine when told to and reports the result.
    int fdsGo[2];
    // The pipe lets the child wait, with the library not loaded, until the parent holds the
    // engine.
    ASSERT_EQ(pipe(fdsGo), 0);
    const pid_t child = fork();
    if (child == 0) {
        char c = 0;
        // If the pipe closes without a byte, the child exits with 99, which fails the parent's
        // check for 4.
        if (read(fdsGo[0], &c, 1) != 1) _exit(99);
        CDevCtlLibrary other;
        // The null callback is cast so Call deduces the export's callback parameter type. The
        // child's exit status carries the open result.
        _exit(other.Call<int>("SYB_OpenBarcode", static_cast<SYB_DATA_CALLBACK>(nullptr), 9600));
    }
    CSerialPeer engine("COM1");
    CDevCtlLibrary devctl;
    // Closing a never-opened engine returns 0. Parameter calls on a closed engine return 3, and
    // the closed check comes before the rate check, so even the unsupported 14400 yields 3 rather
    // than 2.
    EXPECT_EQ(devctl.Call<int>("SYB_CloseBarcode"), 0);
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeTriggerMode", 1, 0), 3);
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeBaudRate", 14400, 0), 3);  // closed comes first
    // An unsupported rate at open returns 2 and leaves no named mutex behind.
    EXPECT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 14400), 2);
    EXPECT_FALSE(NamedMutexExists(L"SymbolBarcodeOpenedSign"));

    ASSERT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 0);
    EXPECT_TRUE(NamedMutexExists(L"SymbolBarcodeOpenedSign"));
    // A second open from the same process returns 4 while the mutex is held.
    EXPECT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 4);
    // Fifteen bytes from the peer must reach the callback; the log records that count as
    // "OnRecvData: 15".
    engine.Write("5012345678900\r\n");
    EXPECT_TRUE(ReceivedWithin("5012345678900\r\n", 30000));

    // While open, the trigger call returns 1 and mirrors its argument into the terminal's
    // "barcode.trigger".
    EXPECT_EQ(devctl.Call<int>("SYB_BarcodeTriggerRead", 1), 1);
    EXPECT_EQ(TerminalGetLong("barcode.trigger"), 1);
    EXPECT_EQ(devctl.Call<int>("SYB_BarcodeTriggerRead", 0), 1);
    EXPECT_EQ(TerminalGetLong("barcode.trigger"), 0);

    // The other process is refused while this one has the engine.
    ASSERT_EQ(write(fdsGo[1], "g", 1), 1);
    // WEXITSTATUS takes the child's open result; 4 means the other process was refused just as a
    // second open here is.
    int nStatus = 0;
    waitpid(child, &nStatus, 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 4);


    // Closing removes the mutex, and afterwards the trigger call answers 0.
    EXPECT_NE(devctl.Call<int>("SYB_CloseBarcode"), 0);
    EXPECT_FALSE(NamedMutexExists(L"SymbolBarcodeOpenedSign"));
    EXPECT_EQ(devctl.Call<int>("SYB_BarcodeTriggerRead", 1), 0);
    // The reader is gone with its port: the line can be opened again at once.
    const int hPort = devctl.Call<int>("COM_Open", L"COM1:", 9600, 0, 8, 0, 50, 0);
    // COM_Open returns -1 on failure, so any other value shows that CloseBarcode released COM1.
    EXPECT_NE(hPort, -1);
    devctl.Call<int>("COM_Close", hPort);
    const std::string log = RetailLog();
    EXPECT_NE(log.find("SymbolBarcode: ReadThread started_qen"), std::string::npos);
    EXPECT_NE(log.find("SymbolBarcode: OnRecvData: 15"), std::string::npos);
    EXPECT_NE(log.find("SymbolBarcode: ReadThread quited"), std::string::npos);
}

TEST_F(BarcodeTest, FailedOpeningsUndoWhatTheyDid)
{
    CDevCtlLibrary devctl;
    // With the SYB1 driver gone, open returns 2 and must not leave the mutex held.
    TerminalCommand("driver SYB1 vanish");
    EXPECT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 2);
    EXPECT_FALSE(NamedMutexExists(L"SymbolBarcodeOpenedSign"));
    TerminalCommand("driver SYB1 normal");

    // Mapping COM1 to a missing device node makes the port open fail, which returns 5.
    std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << "COM1=/nonexistent/tty\n";
    EXPECT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 5);
    EXPECT_FALSE(NamedMutexExists(L"SymbolBarcodeOpenedSign"));
    // Share mode 0 opens SYB1: exclusively, so success shows that the failed open released the
    // device.
    HANDLE hTrigger = CreateFile(L"SYB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(hTrigger, INVALID_HANDLE_VALUE);  // closed again by the failed opening
    CloseHandle(hTrigger);
}

TEST_F(BarcodeTest, TheTerminalsEngineAnswersAtItsRateAndScansAtEachPull)
{
    // The simulated engine answers a trigger pull with the text stored in "barcode.code".
    TerminalSet("barcode.code", "ABC123");
    CDevCtlLibrary devctl;
    ASSERT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 9600), 0);
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeTriggerMode", 1, 0), 0);
    devctl.Call<int>("SYB_BarcodeTriggerRead", 1);
    EXPECT_TRUE(ReceivedWithin("ABC123", 30000)) << Hex(Received());
    devctl.Call<int>("SYB_BarcodeTriggerRead", 0);
    // A new rate is acknowledged at the old one; then the engine talks at the new one only.
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeBaudRate", 38400, 0), 0);
    EXPECT_EQ(TerminalGetLong("barcode.baud"), 38400);
    // The port is still at 9600 while the engine now talks at 38400, so the call gets no valid
    // acknowledgement and returns 6.
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeTriggerMode", 0, 0), 6);
    EXPECT_NE(devctl.Call<int>("SYB_CloseBarcode"), 0);
    // Reopening at the new rate restores normal answers.
    ASSERT_EQ(devctl.Call<int>("SYB_OpenBarcode", &OnData, 38400), 0);
    EXPECT_EQ(devctl.Call<int>("SYB_SetBarcodeTriggerMode", 0, 0), 0);
    EXPECT_NE(devctl.Call<int>("SYB_CloseBarcode"), 0);

    // A frame whose checksum is wrong is refused with a request to resend.
    HANDLE hPower = CreateFile(L"SYB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hPower, INVALID_HANDLE_VALUE);
    // The line is opened raw at 38400 so a frame can be written directly to the simulated engine.
    const int hPort = devctl.Call<int>("COM_Open", L"COM1:", 38400, 0, 8, 0, 50, 0);
    ASSERT_NE(hPort, -1);
    // Same bytes as the mode-1 trigger frame in the first test except the last byte.
    const BYTE bad[] = {0x07, 0xC6, 0x04, 0x00, 0x18, 0x8A, 0x08, 0xFE, 0x86};
    EXPECT_EQ(devctl.Call<int>("COM_Write", hPort, bad, int(sizeof bad)), 9);
    std::string answer;
    // COM_Read may return only part of the answer per call, so up to ten reads are tried until
    // seven bytes have arrived.
    for (int i = 0; i < 10 && answer.size() < 7; ++i) {
        BYTE buffer[16] = {};
        const int cb = devctl.Call<int>("COM_Read", hPort, buffer, int(sizeof buffer));
        if (cb > 0) answer.append(reinterpret_cast<const char*>(buffer), size_t(cb));
    }
    // The seven-byte answer the engine must give to a frame it rejects.
    EXPECT_EQ(Hex(answer), "05 D1 00 00 01 FF 29");
    devctl.Call<int>("COM_Close", hPort);
    CloseHandle(hPower);
}
