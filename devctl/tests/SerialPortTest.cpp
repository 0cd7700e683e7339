// COM_: ports opened with their settings and time-outs, reads and writes on
// a pseudo-terminal peer, and the answers for handle -1.
#include <gtest/gtest.h>

#include "../SerialPort.h"
#include "DevCtlLibrary.h"
#include "SerialPeer.h"
#include "core/testing/RetailLog.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Serial.h"

namespace {
class SerialPortTest : public TerminalTest
{
protected:
    // Reads end on the port's own time-outs, which run on the real clock.
    bool UsesVirtualClock() const override { return false; }
};
}

TEST_F(SerialPortTest, OpeningAppliesTheSettingsAndTheWriteTimeOutOfTheRate)
{
    CSerialPeer line("COM3");
    CDevCtlLibrary devctl;
    // Below 9600 baud a byte takes longer: the write multiplier is 10000 / baud + 1.
    const struct {
        int nBaud, bFlow;
        DWORD dwWriteMultiplier, dwWriteConstant;
    } cases[] = {
        {4800, 0, 3, 200},
        {9600, 0, 1, 200},
        {115200, 0, 1, 200},
        {9600, 1, 0, 0xFFFFFFFF},  // a printer may hold the line as long as it likes
    };
    for (const auto& c : cases) {
        const int hPort = devctl.Call<int>("COM_Open", L"COM3:", c.nBaud, 2, 7, 2, 30, c.bFlow);
        ASSERT_NE(hPort, -1) << c.nBaud;
        COMMTIMEOUTS timeouts{};
        ASSERT_TRUE(GetCommTimeouts(PortHandleOf(hPort), &timeouts));
        EXPECT_EQ(timeouts.ReadIntervalTimeout, 30u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 200u);
        EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, c.dwWriteMultiplier) << c.nBaud << "/" << c.bFlow;
        EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, c.dwWriteConstant) << c.nBaud << "/" << c.bFlow;
        DCB dcb{};
        ASSERT_TRUE(GetCommState(PortHandleOf(hPort), &dcb));
        EXPECT_EQ(dcb.BaudRate, DWORD(c.nBaud));
        EXPECT_EQ(dcb.Parity, 2);
        EXPECT_EQ(dcb.ByteSize, 7);
        EXPECT_EQ(dcb.StopBits, 2);
        EXPECT_EQ(dcb.fOutxCtsFlow, DWORD(c.bFlow));
        // Ports open without sharing: a second opener is refused.
        EXPECT_EQ(devctl.Call<int>("COM_Open", L"COM3:", c.nBaud, 0, 8, 0, 50, 0), -1);
        EXPECT_NE(devctl.Call<int>("COM_Close", hPort), 0);
    }
    EXPECT_EQ(devctl.Call<int>("COM_Open", L"QQQ9:", 9600, 0, 8, 0, 50, 0), -1) << "no such device";
}

TEST_F(SerialPortTest, ReadsWritesAndHandleMinusOne)
{
    CSerialPeer line("COM3");
    CDevCtlLibrary devctl;
    const int hPort = devctl.Call<int>("COM_Open", L"COM3:", 9600, 0, 8, 0, 50, 0);
    ASSERT_NE(hPort, -1);

    const BYTE data[] = {'A', 'T', '\r'};
    EXPECT_EQ(devctl.Call<int>("COM_Write", hPort, data, 3), 3);
    EXPECT_EQ(line.ReadCount(3), "AT\r");
    // Nothing to write is still a write: both debug lines, 0 bytes.
    EXPECT_EQ(devctl.Call<int>("COM_Write", hPort, data, 0), 0);
    const std::string log = RetailLog();
    EXPECT_NE(log.find("WriteComm: 0.......Start"), std::string::npos) << log;
    EXPECT_NE(log.find("WriteComm: 0.......End"), std::string::npos) << log;

    BYTE buffer[16] = {};
    EXPECT_EQ(devctl.Call<int>("COM_Read", hPort, buffer, int(sizeof buffer)), 0) << "nothing came";
    line.Write("OK\r\n");
    EXPECT_EQ(devctl.Call<int>("COM_Read", hPort, buffer, 2), 2) << "at most the buffer's size";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "OK");
    EXPECT_EQ(devctl.Call<int>("COM_Read", hPort, buffer, int(sizeof buffer)), 2);
    EXPECT_EQ(devctl.Call<int>("COM_Read", hPort, static_cast<BYTE*>(nullptr), 4), -1);
    EXPECT_NE(devctl.Call<int>("COM_Close", hPort), 0);

    EXPECT_EQ(devctl.Call<int>("COM_Close", -1), 0);
    EXPECT_EQ(devctl.Call<int>("COM_Write", -1, data, 3), 0);
    EXPECT_EQ(devctl.Call<int>("COM_Read", -1, buffer, int(sizeof buffer)), 0);
}
