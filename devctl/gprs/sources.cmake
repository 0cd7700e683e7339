# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_GPRS_SOURCES gprs/Gprs.cpp)
set(DEVCTL_GPRS_TESTS gprs/tests/GprsTest.cpp)
set(DEVCTL_GPRS_LINK PlatformRas)
