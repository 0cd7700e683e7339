#include <gtest/gtest.h>

#include "../SerialSwitch.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

using SerialSwitchTest = TerminalTest;

TEST_F(SerialSwitchTest, ChannelsOwnersAndErrors)
{
    EXPECT_EQ(SwitchSerialPort(1), 0);
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 1);
    EXPECT_EQ(SwitchSerialPort(2), 170);  // channel 1 holds the line: left as it was
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 1);
    EXPECT_EQ(SwitchSerialPort(7), 0);    // any other value releases, whoever holds it
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 0);
    EXPECT_EQ(SwitchSerialPort(3), 0);
    EXPECT_EQ(TerminalGetLong("ssw.owner"), 3);
    TerminalCommand("driver SSW1 fail");
    EXPECT_EQ(SwitchSerialPort(0), 12);
    TerminalCommand("driver SSW1 vanish");
    EXPECT_EQ(SwitchSerialPort(1), 15);
}
