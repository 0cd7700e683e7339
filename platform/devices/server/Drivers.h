// The terminal's stream drivers as the simulated terminal answers them. Each
// keeps the exclusivity of the terminal's Windows CE driver (opened without
// sharing, a second opener is refused) and can be made to fail or vanish from outside.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "TerminalState.h"

struct DriverAnswer {
    bool bOk = false;
    uint32_t dwError = 0;
    std::vector<uint8_t> output;

    static DriverAnswer Ok(std::vector<uint8_t> output = {}) { return {true, 0, std::move(output)}; }
    static DriverAnswer Fail(uint32_t dwError) { return {false, dwError, {}}; }
};

class CDriver
{
public:
    CDriver(std::string name, CTerminalState& state) : m_name(std::move(name)), m_state(state) {}
    virtual ~CDriver() = default;

    const std::string& Name() const { return m_name; }
    virtual DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn);
    virtual DriverAnswer Read(uint32_t cbCount);
    virtual DriverAnswer Write(std::span<const uint8_t> bytes);
    // The first program opened the driver; the last one closed it.
    virtual void OnOpened() {}
    virtual void OnClosed() {}

    // Open bookkeeping: share mode 0 on either side refuses the second opener.
    int m_nOpenCount = 0;
    bool m_bOpenExclusive = false;

protected:
    void LogRequest(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn);

    std::string m_name;
    CTerminalState& m_state;
};

// All drivers of the terminal, by name without the colon ("PWI1").
std::map<std::string, std::unique_ptr<CDriver>> MakeDrivers(CTerminalState& state);

// Request codes the drivers answer.
constexpr uint32_t IOCTL_SERVICE_START_CODE = 0x1040004;
constexpr uint32_t IOCTL_SERVICE_STOP_CODE = 0x1040008;
constexpr uint32_t IOCTL_POWER_SET_CODE = 0x321008;
