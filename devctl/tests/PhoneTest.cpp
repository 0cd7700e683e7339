/*
 * Tests the phone module exports of the device library against a simulated modem on the SWI8
 * serial port, after first testing the AtCommand helpers that read modem replies. CModem answers
 * each received command line from a table of replies and records what it received. This lets a
 * test check both an export's results and the exact command sequence it sent. The fixtures pick
 * the phone module and the UTC setting by rewriting the terminal's settings file. The last tests
 * check the lock on the phone port: it is recursive for its holder, is given back on each path
 * shown, and is given up after five seconds of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../AtCommand.h"
#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "SerialPeer.h"
#include "core/Clock.h"
#include "core/testing/RetailLog.h"
#include "core/testing/TerminalFixture.h"

TEST(AtCommand, RepliesReadByTheirTokens)
{
    // The signal is the first number after "+CSQ:" when the reply ends in OK. A reply without +CSQ
    // gives 99, and one ending in ERROR gives -1.
    EXPECT_EQ(AtSignalOf("\r\n+CSQ: 20,99\r\n\r\nOK\r\n"), 20);
    EXPECT_EQ(AtSignalOf("\r\n+CSQ:\r\nOK\r\n"), 0);  // token 1 is "\nOK": no digits
    EXPECT_EQ(AtSignalOf("OK"), 99);
    EXPECT_EQ(AtSignalOf("\r\n+CSQ: 20,99\r\n\r\nERROR\r\n"), -1);
    // Splitting on space, quote and plus leaves the service-centre number in token 2, without its
    // plus sign and quotes.
    const auto tokens = AtTokens("\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n", " \"+");
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[2], "8613800100500");
    // AtInteger skips leading whitespace, stops at the first non-digit, and caps a value too large
    // for int at 2147483647.
    EXPECT_EQ(AtInteger(" \n-42x"), -42);
    EXPECT_EQ(AtInteger("99999999999999999999"), 2147483647);

    // READY gives 2, a SIM PIN request gives 1, a SIM failure error gives 3, and a plain error or
    // an empty reply gives 0.
    const struct { const char* pszReply; int nState; } pins[] = {
        {"\r\n+CPIN: READY\r\n\r\nOK\r\n", 2}, {"\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", 1},
        {"\r\n+CME ERROR: SIM failure\r\n", 3}, {"\r\nERROR\r\n", 0}, {"", 0}};
    for (const auto& p : pins) EXPECT_EQ(AtPinStateOf(p.pszReply), p.nState) << p.pszReply;

    // The date and time are read from the lines after "!TIME:", and only from a reply that ends in
    // OK.
    const auto clock = AtClockOf("AT!TIME?\r\r\n!TIME:\r\n2012/03/15\r\n10:20:30\r\n\r\nOK\r\n");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->nYear, 2012);
    EXPECT_EQ(clock->nMonth, 3);
    EXPECT_EQ(clock->nDay, 15);
    EXPECT_EQ(clock->nHour, 10);
    EXPECT_EQ(clock->nMinute, 20);
    EXPECT_EQ(clock->nSecond, 30);
    EXPECT_TRUE(clock->IsPlausible());
    EXPECT_FALSE(AtClockOf("AT!TIME?\r\r\n!TIME:\r\n2012/03/15\r\n"));  // no "OK"
    EXPECT_FALSE(AtClockOf("\r\nOK\r\n"));
}

namespace {
// The phone module: answers each command line from a table the test fills.
class CModem
{
public:
    CModem() : m_port("SWI8")
    {
        // The callback looks the whole line, including its \r, up in the table. It holds m_lock
        // because Answer can change the table while the port is being served. A line with no entry
        // gets ERROR.
        m_port.Serve(
            [this](const std::string& line) {
                std::lock_guard lock(m_lock);
                auto it = m_replies.find(line);
                return it == m_replies.end() ? std::string("\r\nERROR\r\n") : it->second;
            },
            true);
    }
    void Answer(const std::string& command, const std::string& reply)
    {
        std::lock_guard lock(m_lock);
        m_replies[command] = reply;
    }
    // The commands received so far, one per line, since the last call.
    std::string Commands()
    {
        std::string all = m_port.Received();
        // m_cbSeen counts the received bytes already returned, so each call reports only the newer
        // commands.
        std::string fresh = all.substr(m_cbSeen);
        m_cbSeen = all.size();
        // Each command line ends in \r, which is shown as |, so a whole sequence compares as one
        // string such as "AT|ATE0|".
        for (auto& c : fresh)
            if (c == '\r') c = '|';
        return fresh;
    }

private:
    CSerialPeer m_port;
    std::mutex m_lock;
    // The defaults cover the handshake, the information queries, the PIN query and the clock. The
    // ATE0 and AT!TIME? replies begin with the echoed command.
    std::map<std::string, std::string> m_replies{
        {"AT\r", "\r\nOK\r\n"},
        {"ATE0\r", "ATE0\r\r\nOK\r\n"},
        {"AT+CSQ\r", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n"},
        {"AT+COPS?\r", "\r\n+COPS: 0,0,\"Nordwave\"\r\n\r\nOK\r\n"},
        {"AT*CNTI=0\r", "\r\n*CNTI: 0,EDGE\r\n\r\nOK\r\n"},
        {"AT+CSCA?\r", "\r\n+CSCA: \"+4512345678\",145\r\n\r\nOK\r\n"},
        {"AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
        {"AT!TIME?\r", "AT!TIME?\r\r\n!TIME:\r\n2012/03/15\r\n10:20:30\r\n\r\nOK\r\n"},
    };
    size_t m_cbSeen = 0;
};

class PhoneTest : public TerminalTest
{
protected:
    // The phone tests use the real clock; PhoneClockTest switches to the virtual clock so the
    // lock's five-second wait can be advanced by hand.
    bool UsesVirtualClock() const override { return false; }
    void SetModule(const char* pszModule, bool bUtc)
    {
        // Rewrites the whole settings file, so each call replaces the module and UTC settings set
        // before it.
        std::ofstream(Host("Windows/MainMenu.ini"))
            << "[BASE]\r\nPhoneModule=" << pszModule << "\r\nUTCTime=" << (bUtc ? "true" : "false") << "\r\n";
    }
};

class PhoneClockTest : public PhoneTest
{
protected:
    bool UsesVirtualClock() const override { return true; }
};

// The AT and ATE0 handshake followed by the four information queries, in the form Commands()
// reports them.
const std::string INFO_COMMANDS = "AT|ATE0|AT+CSQ|AT+COPS?|AT*CNTI=0|AT+CSCA?|";
}

TEST_F(PhoneTest, InformationQueries)
{
    CModem modem;
    CDevCtlLibrary devctl;
    PHONE_INFO info;
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo", &info), 1);
    EXPECT_EQ(modem.Commands(), INFO_COMMANDS);
    EXPECT_EQ(info.signal, 17);
    EXPECT_STREQ(info.szOperator, L"Nordwave");
    EXPECT_STREQ(info.szNetType, L"EDGE");
    // The message centre is handed out without its plus sign and quotes.
    EXPECT_STREQ(info.szMsgCenter, L"4512345678");

    // All four outputs may be left out; the sequence runs all the same.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo2", static_cast<int*>(nullptr), static_cast<WCHAR*>(nullptr),
                               static_cast<WCHAR*>(nullptr), static_cast<WCHAR*>(nullptr)),
              1);
    EXPECT_EQ(modem.Commands(), INFO_COMMANDS);

    int nSignal = -5;
    WCHAR szText[32] = L"untouched";
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneSignals", &nSignal), 1);
    EXPECT_EQ(nSignal, 17);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneNetType", szText), 1);
    EXPECT_STREQ(szText, L"EDGE");
    // Each single-value query repeats the AT, ATE0 handshake before its own command.
    EXPECT_EQ(modem.Commands(), "AT|ATE0|AT+CSQ|AT|ATE0|AT*CNTI=0|");

    // A query that fails: what was read before it is handed out, later texts stay empty.
    modem.Answer("AT*CNTI=0\r", "\r\nERROR\r\n");
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo", &info), 0);
    // AT+CSCA? is never sent once the network-type query has failed.
    EXPECT_EQ(modem.Commands(), "AT|ATE0|AT+CSQ|AT+COPS?|AT*CNTI=0|");
    EXPECT_EQ(info.signal, 17);
    EXPECT_STREQ(info.szOperator, L"Nordwave");
    EXPECT_STREQ(info.szNetType, L"");
    EXPECT_STREQ(info.szMsgCenter, L"");
    wcscpy(szText, L"untouched");
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneNetType", szText), 0);
    EXPECT_STREQ(szText, L"untouched");

    // A module that does not answer the handshake: nothing is written.
    modem.Answer("ATE0\r", "\r\nERROR\r\n");
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo", &info), 0);
    // The 0xA5 fill is still in place, so nothing was written after the failed handshake.
    EXPECT_EQ(info.signal, int(0xA5A5A5A5));
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneSignals", &nSignal), 0);
    // A null record also returns 0.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo", static_cast<PHONE_INFO*>(nullptr)), 0);

    // The export takes the phone lock, opens the port, closes it and unlocks, and logs each step
    // as OK.
    const std::string log = RetailLog();
    EXPECT_NE(log.find("LOCK_PHONE_COM..............OK"), std::string::npos);
    EXPECT_NE(log.find("OpenPhoneCOM..............OK"), std::string::npos);
    EXPECT_NE(log.find("ClosePhoneCOM..............OK"), std::string::npos);
    EXPECT_NE(log.find("UNLOCK_PHONE_COM..............OK"), std::string::npos);
}

TEST_F(PhoneTest, InformationWithoutARecordTakesAndGivesBackTheLockOnly)
{
    CModem modem;
    CDevCtlLibrary devctl;
    const size_t cbBefore = RetailLog().size();
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo", static_cast<PHONE_INFO*>(nullptr)), 0);
    EXPECT_EQ(modem.Commands(), "");
    // The lines without their time and process prefix.
    std::vector<std::string> lines;
    std::istringstream log(RetailLog().substr(cbBefore));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    const std::vector<std::string> expected = {"LOCK_PHONE_COM..............OK", "UNLOCK_PHONE_COM..............OK"};
    EXPECT_EQ(lines, expected);
}

TEST_F(PhoneTest, SimPinAndModuleClock)
{
    CModem modem;
    // MC8775 with UTCTime true.
    SetModule("MC8775", true);
    CDevCtlLibrary devctl;
    const struct { const char* pszReply; int nState; } pins[] = {
        {"\r\n+CPIN: READY\r\n\r\nOK\r\n", 2}, {"\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", 1},
        {"\r\n+CME ERROR: SIM failure\r\n", 3}, {"\r\n+CME ERROR: 10\r\n", 0}};
    for (const auto& p : pins) {
        // Each reply is served in turn to a fresh PIN query.
        modem.Answer("AT+CPIN?\r", p.pszReply);
        EXPECT_EQ(devctl.Call<int>("PHONE_GetPhonePinState"), p.nState) << p.pszReply;
    }
    EXPECT_EQ(modem.Commands(), "AT+CPIN?|AT+CPIN?|AT+CPIN?|AT+CPIN?|");  // no handshake

    modem.Answer("AT+CPIN=\"1234\"\r", "\r\nOK\r\n");
    modem.Answer("AT+CLCK=\"SC\",0,\"1234\"\r", "\r\nOK\r\n");
    modem.Answer("AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    // A good PIN sends AT+CPIN with the PIN, then AT+CLCK for the SIM lock with the same PIN, then
    // a final AT+CPIN? that must report READY.
    EXPECT_EQ(devctl.Call<int>("PHONE_UnlockPhonePinCode", L"1234"), 1);
    EXPECT_EQ(modem.Commands(), "AT+CPIN=\"1234\"|AT+CLCK=\"SC\",0,\"1234\"|AT+CPIN?|");
    // The table has no entry for this PIN, so the modem answers ERROR and no further command
    // follows.
    EXPECT_EQ(devctl.Call<int>("PHONE_UnlockPhonePinCode", L"9999"), 0);  // the module refuses it
    EXPECT_EQ(modem.Commands(), "AT+CPIN=\"9999\"|");
    // A PIN that would end its quotes or its command line is never sent.
    for (const WCHAR* pszPin : {L"1\"\rAT+CLCK=\"SC\",0,\"1", L"12\r34", L"12\n34", L"1\"2"})
        EXPECT_EQ(devctl.Call<int>("PHONE_UnlockPhonePinCode", pszPin), 0);
    EXPECT_EQ(modem.Commands(), "");

    SYSTEMTIME time;
    std::memset(&time, 0xA5, sizeof time);
    int bUtc = -1;
    // bUtc follows the UTCTime setting, and the date and time come from the !TIME reply.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneTime", &time, &bUtc), 1);
    EXPECT_EQ(bUtc, 1);
    EXPECT_EQ(time.wYear, 2012);
    EXPECT_EQ(time.wDay, 15);
    EXPECT_EQ(time.wSecond, 30);
    EXPECT_EQ(time.wMilliseconds, 0xA5A5);  // other fields untouched
    modem.Answer("AT!TIME?\r", "AT!TIME?\r\r\n!TIME:\r\n2008/01/01\r\n12:01:05\r\n\r\nOK\r\n");
    // With this 2008 reading the export returns 0, yet it still writes the fields.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneTime", &time, &bUtc), 0);
    EXPECT_EQ(time.wYear, 2008);  // written all the same

    modem.Answer("AT!TIME=2008,01,01,12,01,01\r", "\r\nOK\r\n");
    // The time-format export sends AT!TIME=2008,01,01,12,01,01 and returns 1 because the modem
    // answers OK.
    EXPECT_EQ(devctl.Call<int>("PHONE_SetPhoneTimeFormat"), 1);

    SetModule("MC8775", false);
    // InitPhoneModule rereads the settings file, so the time call now reports bUtc as 0.
    EXPECT_EQ(devctl.Call<int>("PHONE_InitPhoneModule"), 1);
    devctl.Call<int>("PHONE_GetPhoneTime", &time, &bUtc);
    EXPECT_EQ(bUtc, 0);
}

TEST_F(PhoneTest, SignalClassesOnBothScales)
{
    CModem modem;
    SetModule("MC8775", false);
    CDevCtlLibrary devctl;
    // On the CSQ scale, 99 and values up to 3 give class 0, 4–7 give class 1, 8–10 class 2, 11–12
    // class 3, 13–14 class 4, and 15 and up class 5.
    const struct { int nValue, nClass; } csq[] = {{99, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {10, 2},
                                                 {11, 3}, {12, 3}, {13, 4}, {14, 4}, {15, 5}, {31, 5}};
    for (const auto& c : csq) EXPECT_EQ(devctl.Call<int>("PHONE_GetSignaleClass", c.nValue), c.nClass) << c.nValue;
    // A class outside the table, here 6, gives 0; class 2 gives 10, the top of its range.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetSignaleClassValue", 6), 0);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetSignaleClassValue", 2), 10);
    WCHAR szText[32] = {};
    // The export returns the buffer it was given. CSQ 12 is class 3, described as FAIR.
    EXPECT_EQ(devctl.Call<WCHAR*>("PHONE_GetPhoneSignalDescription", 12, szText), szText);
    EXPECT_STREQ(szText, L"FAIR");

    // Modules without AT commands: dBm levels, and no AT export touches the port or the lock.
    SetModule("MC5727", false);
    EXPECT_EQ(devctl.Call<int>("PHONE_InitPhoneModule"), 1);
    // On the dBm scale, -107 and below give class 0, -106 to -98 class 1, -97 to -92 class 2, -91
    // to -88 class 3, -87 to -84 class 4, and -83 and up class 5.
    const struct { int nValue, nClass; } dbm[] = {{-107, 0}, {-106, 1}, {-98, 1}, {-97, 2}, {-92, 2}, {-91, 3},
                                                 {-90, 3}, {-88, 3}, {-87, 4}, {-84, 4}, {-83, 5}, {-50, 5}};
    for (const auto& c : dbm) EXPECT_EQ(devctl.Call<int>("PHONE_GetSignaleClass", c.nValue), c.nClass) << c.nValue;
    // Each class maps to the top of its dBm range, except class 5, which maps to its lowest value,
    // -83.
    const int values[] = {-107, -98, -92, -88, -84, -83};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(devctl.Call<int>("PHONE_GetSignaleClassValue", n), values[n]);
    // -90 dBm is class 3 and also reads FAIR.
    devctl.Call<WCHAR*>("PHONE_GetPhoneSignalDescription", -90, szText);
    EXPECT_STREQ(szText, L"FAIR");
    int nSignal = 0;
    PHONE_INFO info{};
    SYSTEMTIME time{};
    int bUtc = -1;
    // For this module each AT export returns 0 at once.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneSignals", &nSignal), 0);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneInfo", &info), 0);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhonePinState"), 0);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhoneTime", &time, &bUtc), 0);
    EXPECT_EQ(bUtc, 0);  // handed out all the same
    EXPECT_EQ(modem.Commands(), "");
    EXPECT_EQ(RetailLog().find("LOCK_PHONE_COM"), std::string::npos);

    // An empty setting leaves the module type as it was.
    SetModule("", false);
    // InitPhoneModule returns 0, and -90 still giving class 3 shows the dBm scale is kept.
    EXPECT_EQ(devctl.Call<int>("PHONE_InitPhoneModule"), 0);
    EXPECT_EQ(devctl.Call<int>("PHONE_GetSignaleClass", -90), 3);
}

TEST_F(PhoneTest, TheLockIsRecursiveAndGivenBackOnEveryPath)
{
    CModem modem;
    CDevCtlLibrary devctl;
    // Tries the lock on another thread with a wait of 0 and, if it gets the lock, gives it back at
    // once. The result is true when someone else holds the lock.
    auto lockedElsewhere = [&] {
        int nLocked = -1;
        std::thread([&] {
            nLocked = devctl.Call<int>("PHONE_LOCK_PHONE_COM", 0);
            if (nLocked) devctl.Call<void>("PHONE_UNLOCK_PHONE_COM");
        }).join();
        return nLocked == 0;
    };
    // The holder of the lock may still use the AT exports.
    ASSERT_EQ(devctl.Call<int>("PHONE_LOCK_PHONE_COM", -1), 1);
    // The holder's own PIN query still gets READY from the modem.
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhonePinState"), 2);
    EXPECT_TRUE(lockedElsewhere());
    devctl.Call<void>("PHONE_UNLOCK_PHONE_COM");
    EXPECT_FALSE(lockedElsewhere());

    // A port that cannot be opened: 0, and the lock is free again.
    std::ofstream(HostStateFolder() / "serial-ports", std::ios::trunc) << "SWI8=/nonexistent/tty\n";
    EXPECT_EQ(devctl.Call<int>("PHONE_GetPhonePinState"), 0);
    EXPECT_FALSE(lockedElsewhere());

    // A holder that ended without unlocking leaves the lock to the next caller.
    std::thread([&] { devctl.Call<int>("PHONE_LOCK_PHONE_COM", -1); }).join();
    EXPECT_EQ(devctl.Call<int>("PHONE_LOCK_PHONE_COM", 0), 1);
    devctl.Call<void>("PHONE_UNLOCK_PHONE_COM");
    EXPECT_FALSE(lockedElsewhere());
    devctl.Call<void>("PHONE_UNLOCK_PHONE_COM");  // not held: logged as a failure
    EXPECT_NE(RetailLog().find("UNLOCK_PHONE_COM.............failed"), std::string::npos);
}

TEST_F(PhoneClockTest, AnotherHolderMakesTheCallGiveUpAfterFiveSeconds)
{
    CModem modem;
    CDevCtlLibrary devctl;
    // bHeld tells the test the holder has the lock, and bRelease tells the holder to give it back.
    std::atomic<bool> bHeld{false}, bRelease{false};
    std::thread holder([&] {
        devctl.Call<int>("PHONE_LOCK_PHONE_COM", -1);
        bHeld = true;
        while (!bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        devctl.Call<void>("PHONE_UNLOCK_PHONE_COM");
    });
    while (!bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // A query, and the information call without a record, which waits its
    // turn at the lock all the same.
    const std::function<int()> calls[] = {
        [&] { return devctl.Call<int>("PHONE_GetPhonePinState"); },
        [&] { return devctl.Call<int>("PHONE_GetPhoneInfo", static_cast<PHONE_INFO*>(nullptr)); }};
    for (const auto& call : calls) {
        std::atomic<int> nResult{-1};
        const int64_t nStart = TerminalClock::NowMs();
        std::thread caller([&] { nResult = call(); });
        // While the call waits, each 2 ms of real sleep moves the virtual clock forward by 100 ms,
        // so the five-second limit passes after about 50 rounds.
        while (nResult == -1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            TerminalClock::Advance(100);
        }
        caller.join();
        EXPECT_EQ(nResult.load(), 0);
        // At least 5000 virtual milliseconds passed before the call gave up.
        EXPECT_GE(TerminalClock::NowMs() - nStart, 5000);
    }
    EXPECT_EQ(modem.Commands(), "");  // the port was never opened
    // A timed-out wait is logged with this exact text.
    EXPECT_NE(RetailLog().find("LOCK_PHONE_COM..............timerout"), std::string::npos);
    // Only now may the holder unlock, so that its thread can end and be joined.
    bRelease = true;
    holder.join();
}
