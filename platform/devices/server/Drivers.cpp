#include "Drivers.h"

#include "CameraDriver.h"
#include "RasDriver.h"
#include "ScanEngines.h"
#include "ServicesManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/WinTypes.h"

DriverAnswer CDriver::IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn)
{
    LogRequest(dwCode, input, outputIn);
    return DriverAnswer::Fail(ERROR_NOT_SUPPORTED);
}

DriverAnswer CDriver::Read(uint32_t) { return DriverAnswer::Fail(ERROR_NOT_SUPPORTED); }
DriverAnswer CDriver::Write(std::span<const uint8_t>) { return DriverAnswer::Fail(ERROR_NOT_SUPPORTED); }

void CDriver::LogRequest(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn)
{
    const uint32_t cbOutput = uint32_t(outputIn.size());
    char szLine[160];
    std::snprintf(szLine, sizeof szLine, "%s: ioctl 0x%X in=%zu out=%u", m_name.c_str(), dwCode, input.size(), cbOutput);
    std::string line = szLine;
    if (!input.empty()) {
        line += " data=";
        for (size_t i = 0; i < input.size() && i < 32; ++i) {
            char sz[4];
            std::snprintf(sz, sizeof sz, "%02X", input[i]);
            line += sz;
        }
    }
    m_state.Log(line);
}

namespace {
// "PWI1:": module power, backlight, battery selection and the module flags.
class CPowerDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        // Switching requests carry on/off in the input length: 1 on, 0 off.
        const bool bOn = input.size() == 1;
        auto setFlag = [&](long nBit) {
            long nFlags = m_state.GetLong("power.flags");
            nFlags = bOn ? (nFlags | nBit) : (nFlags & ~nBit);
            m_state.SetLong("power.flags", nFlags);
            return DriverAnswer::Ok();
        };
        switch (dwCode) {
        case 6: m_state.SetLong("backlight", bOn ? 1 : 0); return DriverAnswer::Ok();
        case 10: return setFlag(0x08);
        case 11: return setFlag(0x04);
        case 12: return setFlag(0x02);
        case 13: return setFlag(0x01);
        case 14:
            if (cbOutput < 1) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            return DriverAnswer::Ok({uint8_t(m_state.GetLong("power.flags"))});
        case 16: m_state.SetLong("battery.backup-in-use", bOn ? 1 : 0); return DriverAnswer::Ok();
        default: return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }
};

// "SNX1:": the model identity, and power-off at shutdown.
class CIdentityDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        if (dwCode == 1) {
            const std::string model = m_state.Get("model");
            if (model == "none") return DriverAnswer::Ok();  // answers, but with no bytes
            std::vector<uint8_t> reply(32, 0);
            std::string hw = m_state.Get("hwversion");
            for (size_t i = 0; i < 4; ++i) {
                reply[i] = i < model.size() ? uint8_t(model[i]) : uint8_t(' ');
                reply[4 + i] = i < hw.size() ? uint8_t(hw[i]) : uint8_t(' ');
            }
            reply.resize(std::min<size_t>(reply.size(), cbOutput));
            return DriverAnswer::Ok(std::move(reply));
        }
        // Any other request asks the terminal to switch itself off.
        m_state.SetLong("poweroff", 1);
        return DriverAnswer::Ok();
    }
};

// "SSW1:": which channel holds the shared serial line.
class CSerialSwitchDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        switch (dwCode) {
        case 0x801:
            if (cbOutput < 1) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            return DriverAnswer::Ok({uint8_t(m_state.GetLong("ssw.owner"))});
        case 0x601:
        case 0x602:
        case 0x603: m_state.SetLong("ssw.owner", long(dwCode - 0x600)); return DriverAnswer::Ok();
        case 0x701: m_state.SetLong("ssw.owner", 0); return DriverAnswer::Ok();
        default: return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }
};

// "BTD0:": the Bluetooth stack, started and stopped as a service.
class CBluetoothStackDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        if (dwCode == IOCTL_SERVICE_START_CODE) m_state.SetLong("bt.stack", 1);
        else if (dwCode == IOCTL_SERVICE_STOP_CODE) m_state.SetLong("bt.stack", 0);
        else return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        return DriverAnswer::Ok();
    }
};

// "SDH2:": the SD host of the SDIO Wi-Fi card; the device power state comes
// in the output buffer.
class CSdHostDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        if (dwCode != IOCTL_POWER_SET_CODE || cbOutput < 4) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        const uint32_t dwState = uint32_t(outputIn[0]) | uint32_t(outputIn[1]) << 8 | uint32_t(outputIn[2]) << 16 |
                                 uint32_t(outputIn[3]) << 24;
        if (dwState > 4) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        m_state.SetLong("sdh2.power", long(dwState));
        m_state.Log("SDH2: power D" + std::to_string(dwState));
        return DriverAnswer::Ok(std::vector<uint8_t>(outputIn.begin(), outputIn.begin() + 4));
    }
};

// "SYB1:": the barcode engine's power and trigger line, also the power of the
// CRX reader on the same serial line. Open, the engine is powered.
class CBarcodeTriggerDriver final : public CDriver
{
public:
    CBarcodeTriggerDriver(std::string name, CTerminalState& state) : CDriver(std::move(name), state)
    {
        // A terminal that starts has nobody holding the engine.
        OnClosed();
    }
    void OnOpened() override { m_state.SetLong("barcode.power", 1); }
    void OnClosed() override
    {
        m_state.SetLong("barcode.power", 0);
        m_state.SetLong("barcode.trigger", 0);
    }
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        switch (dwCode) {
        case 0x501: m_state.SetLong("barcode.trigger", 0); return DriverAnswer::Ok();
        case 0x502:
            m_state.SetLong("barcode.trigger", 1);
            BarcodeTriggerPulled();
            return DriverAnswer::Ok();
        default: return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }
};

// "DMS1:": the device management service's control codes. While the
// services manager hosts the service they go to it; otherwise they are
// answered here: keeping on or off, the two stop bytes, the keeping state
// and the phone-time pause are then values of the terminal, so tests can set
// the state a keeping thread would reach.
class CServiceControlDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        std::vector<uint8_t> output(outputIn.begin(), outputIn.end());
        if (std::optional<bool> bOk = CServicesManager::Instance().IoControl(dwCode, input, output))
            return *bOk ? DriverAnswer::Ok(std::move(output)) : DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        switch (dwCode) {
        case 1: m_state.SetLong("gprs.keeping", 1); return DriverAnswer::Ok();
        case 2: {
            // Fewer than two bytes: hang up and power off both.
            const bool bBoth = input.size() < 2;
            m_state.SetLong("gprs.keeping", 0);
            m_state.SetLong("gprs.hangup", bBoth ? 1 : input[0]);
            m_state.SetLong("gprs.poweroff", bBoth ? 1 : input[1]);
            m_state.SetLong("gprs.keep-state", 0);
            return DriverAnswer::Ok();
        }
        case 3:
            if (outputIn.empty()) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            return DriverAnswer::Ok({uint8_t(m_state.GetLong("gprs.keeping") ? 1 : 0)});
        case 4:
            if (outputIn.empty()) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            return DriverAnswer::Ok({uint8_t(m_state.GetLong("gprs.keep-state"))});
        case 5:
            if (input.empty()) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            m_state.SetLong("gprs.time-paused", input[0] ? 1 : 0);
            return DriverAnswer::Ok();
        default: return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }
};

// "RTC1:": the real-time clock chip. Its 8-byte time record (BCD fields,
// read with code 1, written with code 2) is the value "rtc.record".
class CRealTimeClockDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        constexpr size_t RECORD_SIZE = 8;
        if (dwCode == 1) {
            if (outputIn.size() < RECORD_SIZE) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            const uint64_t nRecord = std::strtoull(m_state.Get("rtc.record").c_str(), nullptr, 0);
            std::vector<uint8_t> record(RECORD_SIZE);
            for (size_t i = 0; i < RECORD_SIZE; ++i) record[i] = uint8_t(nRecord >> (8 * i));
            return DriverAnswer::Ok(std::move(record));
        }
        if (dwCode == 2) {
            if (input.size() != RECORD_SIZE) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            uint64_t nRecord = 0;
            for (size_t i = 0; i < RECORD_SIZE; ++i) nRecord |= uint64_t(input[i]) << (8 * i);
            char szRecord[24];
            std::snprintf(szRecord, sizeof szRecord, "0x%016llX", static_cast<unsigned long long>(nRecord));
            m_state.Set("rtc.record", szRecord);
            return DriverAnswer::Ok();
        }
        return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
    }
};

// "FRE1:": the card reader's frequency, raised while a program holds the
// driver open and back to normal when the last one closes it.
class CFrequencyDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    void OnOpened() override { m_state.Log("FRE1: frequency up"); }
    void OnClosed() override { m_state.Log("FRE1: frequency down"); }
};

// "BKL1:": the backlight's level, 0x702 reads it and 0x701 sets it (one
// 32-bit word each); the screen follows at once.
class CBacklightDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        switch (dwCode) {
        case 0x701: {
            if (input.size() < 4) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            const uint32_t nLevel = uint32_t(input[0]) | uint32_t(input[1]) << 8 | uint32_t(input[2]) << 16 |
                                    uint32_t(input[3]) << 24;
            m_state.SetLong("backlight.level", long(nLevel));
            return DriverAnswer::Ok();
        }
        case 0x702: {
            if (outputIn.size() < 4) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            const uint32_t nLevel = uint32_t(m_state.GetLong("backlight.level"));
            return DriverAnswer::Ok(
                {uint8_t(nLevel), uint8_t(nLevel >> 8), uint8_t(nLevel >> 16), uint8_t(nLevel >> 24)});
        }
        default: return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }
};

// Drivers whose requests are only recorded for now (USB mode switch).
class CRecordingDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        return DriverAnswer::Ok(std::vector<uint8_t>(std::min<uint32_t>(cbOutput, 4096), 0));
    }
};
}

namespace {
// "PIC1:": the USB port's function, a device of its own (USB) or a network
// link to the host (NET). The choice carries the mode in its input length,
// as the power requests do; the query answers bit 4 for NET.
class CUsbModeDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        LogRequest(dwCode, input, outputIn);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        switch (dwCode) {
        case 14:
            if (cbOutput < 1) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            return DriverAnswer::Ok({uint8_t(m_state.GetLong("usb.net") != 0 ? 0x10 : 0x00)});
        case 18: m_state.SetLong("usb.net", input.size() == 1 ? 1 : 0); return DriverAnswer::Ok();
        default:
            // Switching the function off and on, and the rest: taken, nothing to keep.
            return DriverAnswer::Ok(std::vector<uint8_t>(std::min<uint32_t>(cbOutput, 4096), 0));
        }
    }
};
}

std::map<std::string, std::unique_ptr<CDriver>> MakeDrivers(CTerminalState& state)
{
    std::map<std::string, std::unique_ptr<CDriver>> drivers;
    drivers["PWI1"] = std::make_unique<CPowerDriver>("PWI1", state);
    drivers["SNX1"] = std::make_unique<CIdentityDriver>("SNX1", state);
    drivers["SSW1"] = std::make_unique<CSerialSwitchDriver>("SSW1", state);
    drivers["BTD0"] = std::make_unique<CBluetoothStackDriver>("BTD0", state);
    drivers["SDH2"] = std::make_unique<CSdHostDriver>("SDH2", state);
    drivers["SYB1"] = std::make_unique<CBarcodeTriggerDriver>("SYB1", state);
    drivers["DMS1"] = std::make_unique<CServiceControlDriver>("DMS1", state);
    drivers["RTC1"] = std::make_unique<CRealTimeClockDriver>("RTC1", state);
    drivers["FRE1"] = std::make_unique<CFrequencyDriver>("FRE1", state);
    drivers["BKL1"] = std::make_unique<CBacklightDriver>("BKL1", state);
    drivers["PIC1"] = std::make_unique<CUsbModeDriver>("PIC1", state);
    drivers["CAM1"] = MakeCameraDriver(state);
    drivers["RAS1"] = MakeRasDriver(state);
    return drivers;
}
