# The device tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_DEVICE_SOURCES device/CameraAdjust.cpp device/CardDlgs.cpp device/DeviceTests.cpp device/DeviceResources.cpp device/FileReport.cpp
  device/ReaderDlgs.cpp device/SDCardDlg.cpp device/SystemDlg.cpp)
set(HWPROBE_DEVICE_LINKED device/LinkedDeviceCalls.cpp)
set(HWPROBE_DEVICE_TESTS device/tests/CameraAdjustTest.cpp device/tests/CardDlgsTest.cpp device/tests/ReaderDlgsTest.cpp device/tests/SDCardDlgTest.cpp device/tests/SystemDlgTest.cpp)
# The program binds the on-screen keyboard for the card reader tests; the
# target is defined after this file is read.
cmake_language(DEFER CALL target_link_libraries HwProbe PRIVATE SoftKeys)
