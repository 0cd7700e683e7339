# The device tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_DEVICE_SOURCES device/DeviceTests.cpp)
set(HWPROBE_DEVICE_LINKED device/LinkedDeviceCalls.cpp)
set(HWPROBE_DEVICE_TESTS)
