# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_WIFI_SOURCES wifi/Wifi.cpp wifi/WifiDlg.cpp)
set(DEVCTL_WIFI_TESTS wifi/tests/WifiTest.cpp wifi/tests/WifiDlgTest.cpp)
set(DEVCTL_WIFI_LINK PlatformUi DevCtlSkin iphlpapi)

# The Wi-Fi tests set the simulated radio's scenery and drive the dialog on
# the headless screen: DevCtlTests links what they need once it exists.
function(devctl_wifi_link_tests)
  if(TARGET DevCtlTests)
    target_link_libraries(DevCtlTests PRIVATE WifiRadio PlatformUiTestSupport)
    add_dependencies(DevCtlTests wzcsapi)
  endif()
endfunction()
cmake_language(DEFER CALL devctl_wifi_link_tests)
