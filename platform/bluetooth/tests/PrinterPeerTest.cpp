// The Bluetooth printer that btctl plays: its rendering of ESC/POS and CPCL
// jobs, and btctl's printer taking a job over an RFCOMM socket.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "BthTestSupport.h"
#include "bluetooth/PrinterPeer.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
// Feeds each piece as a separate write and collects lines after each one, so a command split
// across writes is exercised. Finish ends a line still open at the end.
std::string Render(const std::vector<std::string>& pieces)
{
    CPrintRendering rendering;
    std::string text;
    for (const std::string& piece : pieces) {
        rendering.Feed(std::span(reinterpret_cast<const BYTE*>(piece.data()), piece.size()));
        text += rendering.TakeLines();
    }
    rendering.Finish();
    return text + rendering.TakeLines();
}

std::string Band(int nColumns)
{
    // Builds one image band of nColumns columns: a fixed prefix, the count as low byte then high
    // byte (240 gives 0xF0, 0x00), that many 0x0F bytes, and a carriage return. That comes to 250
    // bytes for 240 columns.
    std::string band = std::string("\x1B\x24\x80\x00\x1B\x2A\x01", 7) + char(nColumns & 0xFF) + char(nColumns >> 8);
    return band + std::string(size_t(nColumns), '\x0F') + "\r";
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A missing file reads as empty, which the polling loops below treat as not yet written.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using PrinterPeerTest = TerminalTest;
}

TEST(PrintRenderingTest, PagesComeOutAsTheirTextLines)
{
    const std::string rule(48, '-');
    // The length is given explicitly because the text holds NUL bytes that would end a C string.
    const std::string barcode = std::string("\x1D\x48\x02\x1D\x66\x00\x1D\x6B\x04*TAVRIN2009*\x00\r\n", 24);
    // Each band is 250 bytes after a 6-byte prefix, so the cuts at 100 and 400 fall inside the
    // first and the second band.
    const std::string image = std::string("\r\x1B\x40\x1B\x33\x00", 6) + Band(240) + Band(240) + Band(240) + "\x1B\x32\r\r";
    // Each case holds a label, the pieces as they are written, and the expected text. In the
    // receipt, the leading NUL bytes vanish and each carriage return ends a line.
    const struct {
        const char* pszWhat;
        std::vector<std::string> pieces;
        std::string text;
    } cases[] = {
        {"receipt", {std::string(9, '\0') + rule + "\r\r" + "DATE: 2009-01-01 0:0:0\r     1234567890\r"},
         rule + "\n\nDATE: 2009-01-01 0:0:0\n     1234567890\n"},
        {"barcode page", {barcode, "\r"}, "[barcode CODE39 *TAVRIN2009*]\n\n"},
        {"a barcode cut between two reads", {barcode.substr(0, 10), barcode.substr(10)}, "[barcode CODE39 *TAVRIN2009*]\n"},
        {"image in writes that cut its bands", {image.substr(0, 100), image.substr(100, 300), image.substr(400)},
         "\n[image 240 x 24 dots]\n\n\n"},  // the two feeds after it
        {"CPCL label", {"! 200 200 200 210 1\r\nLINE 0 0 200 0 1\r\nPRINT\r\n"},
         "! 200 200 200 210 1\nLINE 0 0 200 0 1\nPRINT\n"},
        {"a line left open at the end", {"QWERTY"}, "QWERTY\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Render(c.pieces), c.text) << c.pszWhat;
}

TEST_F(PrinterPeerTest, BtctlPlaysAPrinterThatKeepsEveryJob)
{
    const std::string btctl = std::string(TVR_BIN_DIR) + "/btctl";
    const std::filesystem::path out = Root() / "jobs.prn";
    const std::string command = "TERMINAL_ROOT='" + Root().string() + "' " + btctl + " printer ULT113 00:1B:2C:3D:4E:5F --out '" +
                                out.string() + "' --background";
    // In the background btctl prints only the child's process id and returns once the printer
    // listens, so pclose reports 0 only if Start succeeded.
    FILE* pOutput = popen(command.c_str(), "r");
    ASSERT_NE(pOutput, nullptr);
    int nPid = 0;
    const int nRead = fscanf(pOutput, "%d", &nPid);
    ASSERT_EQ(pclose(pOutput), 0);
    ASSERT_EQ(nRead, 1);
    ASSERT_GT(nPid, 0);

    // In range with its serial-port service, and listening once btctl returned.
    auto device = BthFindDevice(0x001B2C3D4E5Full);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name, L"ULT113");
    ASSERT_EQ(device->services.size(), 1u);
    EXPECT_EQ(BthUuidText(device->services[0].uuid), "1101");
    ASSERT_TRUE(TerminalSet("power.flags", 1));
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    const std::string job = "! 0 200 200 210 1\r\nTEXT 4 0 0 50 TESTING 001\r\nPRINT\r\n";
    for (int nJob = 0; nJob < 2; ++nJob) {  // two connections, one after the other
        const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
        ASSERT_NE(s, INVALID_SOCKET);
        SOCKADDR_BTH address{};
        address.addressFamily = AF_BTH;
        address.btAddr = 0x001B2C3D4E5Full;
        address.port = 1;
        ASSERT_EQ(connect(s, &address, sizeof address), 0);
        ASSERT_EQ(send(s, job.data(), int(job.size()), 0), int(job.size()));
        EXPECT_EQ(closesocket(s), 0);
        const std::string expected = nJob == 0 ? job : job + job;
        // Polls up to 3000 times at 10 ms for the job file. After the second job the file holds
        // both, showing that jobs are appended rather than replaced.
        for (int i = 0; i < 3000 && ReadFile(out) != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadFile(out), expected);
    }
    WSACleanup();
    // The text file holds the rendered lines, with each CRLF turned into a single newline.
    const std::string lines = "! 0 200 200 210 1\nTEXT 4 0 0 50 TESTING 001\nPRINT\n";
    for (int i = 0; i < 3000 && ReadFile(out.string() + ".txt") != lines + lines; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(out.string() + ".txt"), lines + lines);

    // SIGTERM is one of the signals btctl's sigwait takes, so the printer stops and its channel
    // goes away.
    ASSERT_EQ(kill(nPid, SIGTERM), 0);
    // Not our child (btctl's parent left): wait for the channel to close.
    const std::string channel = BthChannelPath(0x001B2C3D4E5Full, 1);
    for (int i = 0; i < 3000 && std::filesystem::exists(channel); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(channel));
}
