# The bluetooth tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_BLUETOOTH_SOURCES bluetooth/BluetoothTests.cpp bluetooth/BluetoothResources.cpp
  bluetooth/BluetoothMainDlg.cpp bluetooth/BluetoothComDlg.cpp bluetooth/BluetoothNetDlg.cpp bluetooth/DevIdCfgDlg.cpp)
set(HWPROBE_BLUETOOTH_LINKED bluetooth/LinkedBluetoothCalls.cpp)
set(HWPROBE_BLUETOOTH_TESTS bluetooth/tests/BluetoothMainDlgTest.cpp bluetooth/tests/DevIdCfgDlgTest.cpp)
# The socket test speaks the stack stand-in's Winsock; the program binds the
# on-screen keyboard. The targets are defined after this file is read.
cmake_language(DEFER CALL target_link_libraries HwProbeDialogs PUBLIC PlatformBluetooth)
cmake_language(DEFER CALL target_link_libraries HwProbe PRIVATE SoftKeys)
