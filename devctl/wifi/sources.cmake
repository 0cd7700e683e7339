# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_WIFI_SOURCES wifi/Wifi.cpp)
set(DEVCTL_WIFI_TESTS)
set(DEVCTL_WIFI_LINK)
