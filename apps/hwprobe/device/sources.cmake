# The device tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_DEVICE_SOURCES device/CameraAdjust.cpp device/CardDlgs.cpp device/ChipReadDlg.cpp device/DeviceTests.cpp device/DeviceResources.cpp device/FileReport.cpp
  device/ReaderDlgs.cpp device/SDCardDlg.cpp device/SmartCardDlg.cpp device/SystemDlg.cpp)
set(HWPROBE_DEVICE_LINKED device/LinkedDeviceCalls.cpp device/LinkedPcsc.cpp)
set(HWPROBE_DEVICE_TESTS device/tests/CameraAdjustTest.cpp device/tests/CardDlgsTest.cpp device/tests/ChipReadDlgTest.cpp device/tests/ChipReadLiveTest.cpp device/tests/DevCtlRunTest.cpp device/tests/DeviceMenuTest.cpp device/tests/ReaderDlgsTest.cpp device/tests/SDCardDlgTest.cpp device/tests/SmartCardDlgTest.cpp device/tests/SystemDlgTest.cpp
  device/LinkedPcsc.cpp)
# The program binds the on-screen keyboard of the card reader tests, and
# pcsc-lite and ChipRead for the smart card and chip reading tests; the
# target is defined after this file is read.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HWPROBE_PCSC REQUIRED IMPORTED_TARGET libpcsclite)
cmake_language(DEFER CALL target_link_libraries HwProbe PRIVATE SoftKeys ChipRead PkgConfig::HWPROBE_PCSC PcscProtocols)

# The chip reading test also runs against the virtual passport on a real
# pcscd, with the program's PC/SC calls and the library it links.
function(hwprobe_device_link_tests)
  if(TARGET HwProbeTests)
    target_link_libraries(HwProbeTests PRIVATE PkgConfig::HWPROBE_PCSC PcscProtocols)
  endif()
endfunction()
function(hwprobe_device_test_dependencies)
  if(TARGET HwProbeTests AND TARGET ChipReadPassportLab)
    add_dependencies(HwProbeTests ChipRead ChipReadPassportLab)
  endif()
endfunction()
cmake_language(DEFER CALL hwprobe_device_link_tests)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hwprobe_device_test_dependencies)
