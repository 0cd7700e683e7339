# The wifi tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_WIFI_SOURCES wifi/WifiTests.cpp)
set(HWPROBE_WIFI_LINKED wifi/LinkedWifiCalls.cpp)
set(HWPROBE_WIFI_TESTS)
