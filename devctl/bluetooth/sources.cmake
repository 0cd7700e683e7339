# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_BLUETOOTH_SOURCES
  bluetooth/Bluetooth.cpp bluetooth/BtServiceKinds.cpp bluetooth/BtPorts.cpp bluetooth/BluetoothDlg.cpp)
set(DEVCTL_BLUETOOTH_TESTS
  bluetooth/tests/BluetoothTest.cpp bluetooth/tests/BtPortsTest.cpp bluetooth/tests/BluetoothDlgTest.cpp
  bluetooth/tests/BtServiceKindsTest.cpp bluetooth/BtServiceKinds.cpp)
set(DEVCTL_BLUETOOTH_LINK PlatformBluetooth PlatformUi DevCtlSkin)

# The tests play the remote devices through the stand-in and drive the
# dialog on the headless screen.
function(devctl_bluetooth_test_links)
  if(TARGET DevCtlTests)
    target_link_libraries(DevCtlTests PRIVATE PlatformBluetooth PlatformUiTestSupport)
  endif()
endfunction()
cmake_language(DEFER CALL devctl_bluetooth_test_links)
