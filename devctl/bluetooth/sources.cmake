# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_BLUETOOTH_SOURCES bluetooth/Bluetooth.cpp)
set(DEVCTL_BLUETOOTH_TESTS)
set(DEVCTL_BLUETOOTH_LINK)
