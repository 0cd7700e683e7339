// The peripherals the terminal plays at the far ends of its serial ports'
// default pseudo-terminals: each port name has at most one, made when the
// terminal starts, served on a thread of its own for each pseudo-terminal,
// with the state values it reports from and the control commands that make
// it act (a swipe, a passport through the reader). A port mapped to a host
// tty in ".terminal/serial-ports" never reaches its peripheral: a real device
// or an outside program then plays it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TerminalState.h"

// The master side of one port's pseudo-terminal, as its peripheral uses it.
class CSerialLine
{
public:
    // bStop asks the line's peripheral to let go of it (the terminal ends);
    // it must outlive the line.
    CSerialLine(int fdMaster, const std::atomic<bool>& bStop) : m_fd(fdMaster), m_bStop(bStop) {}
    ~CSerialLine();
    CSerialLine(const CSerialLine&) = delete;
    CSerialLine& operator=(const CSerialLine&) = delete;

    int Fd() const { return m_fd; }
    // Whether the terminal is ending: whoever serves the line returns soon.
    bool IsStopping() const { return m_bStop.load(); }
    // Whether a program holds the port open now.
    bool IsHeld() const;
    // The baud rate the program set on the port (0 when unknown).
    unsigned BaudRate() const;
    // What the program wrote, waiting at most nWaitMs of real time; empty
    // when nothing came. False when the line failed or the terminal ends.
    bool Read(std::string& bytes, int nWaitMs);
    // Sends bytes to the program; false (and nothing sent) when no program
    // holds the port, as a device's output is lost then.
    bool Write(const std::string& bytes);

private:
    int m_fd;
    const std::atomic<bool>& m_bStop;
    std::mutex m_writeLock;
};

class CSerialPeripheral
{
public:
    CSerialPeripheral(std::string port, CTerminalState& state) : m_port(std::move(port)), m_state(state) {}
    virtual ~CSerialPeripheral() = default;

    const std::string& Port() const { return m_port; }
    // Whether a program may open the port now (a contact reader without a
    // card in it cannot be opened).
    virtual bool CanOpen() { return true; }
    // Serves one pseudo-terminal until the line fails or the peripheral
    // hangs up; the default loop hands input to OnInput and calls OnTick
    // about every 20 ms of real time.
    virtual void Serve(CSerialLine& line);
    // Answers a control command ("swipe", "mrz ..."); empty when the command
    // is not one of this peripheral's.
    virtual std::string Command(const std::string& command, const std::string& arguments);

protected:
    // The line being served, under m_lock; null between lines.
    CSerialLine* Line() { return m_pLine; }
    virtual void OnInput(CSerialLine& line, const std::string& bytes);
    // False ends the line (the peripheral hangs up).
    virtual bool OnTick(CSerialLine& line);
    // Sends on the current line for a control command: "" when sent, else
    // the error answer.
    std::string SendFromCommand(const std::string& bytes);

    const std::string m_port;
    CTerminalState& m_state;
    std::mutex m_lock;

private:
    CSerialLine* m_pLine = nullptr;
};

// A state value a peripheral reports from, with its default and the check
// of a value set from outside (null: any text on one line).
struct SerialPeripheralKey {
    const char* pszKey;
    const char* pszDefault;
    bool (*pfnValid)(const std::string& value);
};

// The peripheral of a port ("GPS1"), or null when none plays it. The
// peripherals are made for the state of the first call and kept until
// ForgetSerialPeripherals.
CSerialPeripheral* SerialPeripheralOf(const std::string& port, CTerminalState& state);
// Destroys the peripherals, once no line serves them (StopSerialLines) and
// before their terminal's state goes; the next terminal makes its own.
void ForgetSerialPeripherals();
// Every state value of every peripheral.
const std::vector<SerialPeripheralKey>& SerialPeripheralKeys();
// A control command any peripheral answers, or "" when none does.
std::string SerialPeripheralCommand(const std::string& command, const std::string& arguments, CTerminalState& state);

// Value checks the peripherals share.
bool IsDecimalValue(const std::string& value);
bool IsSwitchValue(const std::string& value);  // 0 or 1
