# The wifi tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_WIFI_SOURCES wifi/WifiTests.cpp wifi/WifiDlg.cpp wifi/WifiResources.cpp wifi/TcpClientPanel.cpp
  wifi/PanelWinsock.cpp)
set(HWPROBE_WIFI_LINKED wifi/LinkedWifiCalls.cpp)
set(HWPROBE_WIFI_TESTS wifi/tests/WifiDlgTest.cpp)

# The TCP client panel (also the GPRS test's) types on the keyboard and
# takes NetSock's events: the dialog library links both once it exists.
function(hwprobe_wifi_link)
  if(TARGET HwProbeDialogs)
    target_link_libraries(HwProbeDialogs PUBLIC SoftKeys NetSock)
  endif()
  if(TARGET HwProbeTests)
    target_link_libraries(HwProbeTests PRIVATE WifiRadio)
    add_dependencies(HwProbeTests wzcsapi)
  endif()
endfunction()
cmake_language(DEFER CALL hwprobe_wifi_link)
