# The device tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_DEVICE_SOURCES device/CameraAdjust.cpp device/CardDlgs.cpp device/ChipReadDlg.cpp device/DeviceTests.cpp device/DeviceResources.cpp device/FileReport.cpp
  device/ReaderDlgs.cpp device/SDCardDlg.cpp device/SmartCardDlg.cpp device/SystemDlg.cpp)
set(HWPROBE_DEVICE_LINKED device/LinkedDeviceCalls.cpp device/LinkedPcsc.cpp)
set(HWPROBE_DEVICE_TESTS device/tests/CameraAdjustTest.cpp device/tests/CardDlgsTest.cpp device/tests/ChipReadDlgTest.cpp device/tests/DevCtlRunTest.cpp device/tests/ReaderDlgsTest.cpp device/tests/SDCardDlgTest.cpp device/tests/SmartCardDlgTest.cpp device/tests/SystemDlgTest.cpp)
# The program binds the on-screen keyboard of the card reader tests, and
# pcsc-lite and ChipRead for the smart card and chip reading tests; the
# target is defined after this file is read.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HWPROBE_PCSC REQUIRED IMPORTED_TARGET libpcsclite)
cmake_language(DEFER CALL target_link_libraries HwProbe PRIVATE SoftKeys ChipRead PkgConfig::HWPROBE_PCSC)
