# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_GPRS_SOURCES gprs/Gprs.cpp gprs/GprsDialogs.cpp gprs/GprsResources.cpp)
set(DEVCTL_GPRS_TESTS gprs/tests/GprsTest.cpp gprs/tests/GprsDialogsTest.cpp)
set(DEVCTL_GPRS_LINK PlatformRas PlatformUi DevCtlSkin SoftKeys)
