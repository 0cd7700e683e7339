# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_DIALOGS_SOURCES
  dialogs/PowerGpsDialogs.cpp dialogs/BatteryDlg.cpp dialogs/GpsDlg.cpp dialogs/SkyPlot.cpp
  dialogs/DialogResources.cpp)
set(DEVCTL_DIALOGS_TESTS
  dialogs/tests/BatteryDlgTest.cpp dialogs/tests/GpsInfoDlgTest.cpp dialogs/SkyPlot.cpp
  dialogs/tests/ScreenRotationTest.cpp)
set(DEVCTL_DIALOGS_LINK PlatformUi DevCtlSkin)
