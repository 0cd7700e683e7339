/*
 * Checks the kernel calls that the simulated terminal answers: the boot loader record from
 * KernelIoControl, its refusals, SetSystemPowerState and GlobalMemoryStatus. Each test sets
 * terminal state values with TerminalSet, makes the call and compares the result with those
 * values. Output buffers are filled with 0xA5 and counts with 0xDEAD first, so any byte the call
 * writes, or leaves untouched, can be told apart.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/LastError.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Kernel.h"
#include "devices/Terminal.h"

namespace {
class KernelTest : public TerminalTest
{
};
}

TEST_F(KernelTest, BootLoaderRecordCarriesTheTerminalsVersionAtByteSix)
{
    static_assert(IOCTL_HAL_GET_BOOTLOADER_INFO == 0x1013E80u);
    ASSERT_TRUE(TerminalSet("bootloader.version", 0x1234));
    // Four bytes longer than the record, so a write past its end shows up in the first spare byte.
    std::array<BYTE, BOOTLOADER_INFO_BYTES + 4> out;
    out.fill(0xA5);
    DWORD cbReturned = 0xDEAD;
    ASSERT_TRUE(KernelIoControl(IOCTL_HAL_GET_BOOTLOADER_INFO, nullptr, 0, out.data(), DWORD(out.size()), &cbReturned));
    EXPECT_EQ(cbReturned, BOOTLOADER_INFO_BYTES);
    // The version is stored low byte first: 0x1234 gives 0x34 at byte six and 0x12 at byte seven.
    EXPECT_EQ(out[6], 0x34);
    EXPECT_EQ(out[7], 0x12);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[BOOTLOADER_INFO_BYTES - 1], 0);
    EXPECT_EQ(out[BOOTLOADER_INFO_BYTES], 0xA5);   // nothing past the record
}

TEST_F(KernelTest, RefusalsLeaveTheOutputAlone)
{
    // The cases are two unknown codes, a buffer one byte short, a null buffer with size zero, and
    // a null buffer of full size. When the buffer is both null and too small, the size error is
    // the one reported.
    const struct {
        DWORD dwCode;
        DWORD cbOut;
        bool bNullOut;
        DWORD dwError;
    } cases[] = {
        {0x1013E84, BOOTLOADER_INFO_BYTES, false, ERROR_NOT_SUPPORTED},
        {0, BOOTLOADER_INFO_BYTES, false, ERROR_NOT_SUPPORTED},
        {IOCTL_HAL_GET_BOOTLOADER_INFO, BOOTLOADER_INFO_BYTES - 1, false, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_HAL_GET_BOOTLOADER_INFO, 0, true, ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_HAL_GET_BOOTLOADER_INFO, BOOTLOADER_INFO_BYTES, true, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        std::array<BYTE, BOOTLOADER_INFO_BYTES> out;
        out.fill(0xA5);
        DWORD cbReturned = 0xDEAD;
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(KernelIoControl(c.dwCode, nullptr, 0, c.bNullOut ? nullptr : out.data(), c.cbOut, &cbReturned))
            << std::hex << c.dwCode << " " << std::dec << c.cbOut;
        EXPECT_EQ(GetLastError(), c.dwError) << std::hex << c.dwCode << " " << std::dec << c.cbOut;
        // On every refusal the returned count is zeroed and the record's bytes keep their fill.
        EXPECT_EQ(cbReturned, 0u);
        EXPECT_EQ(out[6], 0xA5);
    }
}

TEST_F(KernelTest, AVersionTooWideForTheRecordIsAFailureNotATruncation)
{
    // 0x10000 needs 17 bits, more than the two bytes the version has in the record, so the call
    // fails instead of writing 0x0000.
    ASSERT_TRUE(TerminalSet("bootloader.version", 0x10000));
    std::array<BYTE, BOOTLOADER_INFO_BYTES> out{};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(KernelIoControl(IOCTL_HAL_GET_BOOTLOADER_INFO, nullptr, 0, out.data(), DWORD(out.size()), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
}

TEST_F(KernelTest, OnlyTheOnStateCanBeForced)
{
    EXPECT_EQ(SetSystemPowerState(L"On", POWER_STATE_ON, POWER_FORCE), DWORD(ERROR_SUCCESS));
    // The name matches whatever its case, and no flags are needed for On.
    EXPECT_EQ(SetSystemPowerState(L"on", 0, 0), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_ON, POWER_FORCE), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_RESET, POWER_FORCE), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(SetSystemPowerState(L"Suspend", POWER_STATE_SUSPEND, 0), DWORD(ERROR_NOT_SUPPORTED));
    // Neither a name nor a state flag is an invalid parameter, not an unsupported state.
    EXPECT_EQ(SetSystemPowerState(nullptr, 0, 0), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(KernelTest, MemoryStatusIsTheTerminals)
{
    // For a total of 64 MiB, 48 MiB free means a load of 25 (16 of 64 MiB used) and 6 MiB free
    // gives 90 (58/64 rounded down). Free memory is clamped to 0..total. The free virtual memory
    // is the smaller of the free memory and 32 MiB.
    const struct {
        long nTotal, nAvailable;
        DWORD dwAvailPhys, dwLoad, dwAvailVirtual;
    } cases[] = {
        {64 << 20, 48 << 20, 48u << 20, 25, 32u << 20},
        {64 << 20, 6 << 20, 6u << 20, 90, 6u << 20},
        {64 << 20, 80 << 20, 64u << 20, 0, 32u << 20},   // never more free than there is
        {64 << 20, -1, 0, 100, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TerminalSet("memory.total", c.nTotal));
        ASSERT_TRUE(TerminalSet("memory.available", c.nAvailable));
        MEMORYSTATUS status;
        std::memset(&status, 0xA5, sizeof status);
        GlobalMemoryStatus(&status);
        EXPECT_EQ(status.dwLength, sizeof status);
        EXPECT_EQ(status.dwTotalPhys, DWORD(c.nTotal));
        EXPECT_EQ(status.dwAvailPhys, c.dwAvailPhys) << c.nAvailable;
        EXPECT_EQ(status.dwMemoryLoad, c.dwLoad) << c.nAvailable;
        EXPECT_EQ(status.dwAvailVirtual, c.dwAvailVirtual) << c.nAvailable;
        EXPECT_EQ(status.dwTotalPageFile, 0u);
    }
}
