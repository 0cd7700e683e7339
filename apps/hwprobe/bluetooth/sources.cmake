# The bluetooth tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_BLUETOOTH_SOURCES bluetooth/BluetoothTests.cpp)
set(HWPROBE_BLUETOOTH_LINKED bluetooth/LinkedBluetoothCalls.cpp)
set(HWPROBE_BLUETOOTH_TESTS)
