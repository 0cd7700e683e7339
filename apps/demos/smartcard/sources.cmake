# The smartcard demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_SMARTCARD_SOURCES smartcard/SmartCardDemo.cpp smartcard/SmartCardDlg.cpp smartcard/SmartCardResources.cpp)
set(DEMOS_SMARTCARD_LINKED smartcard/DevCtlSmartCardCalls.cpp smartcard/PcscCalls.cpp)
set(DEMOS_SMARTCARD_TESTS smartcard/tests/SmartCardDlgTest.cpp smartcard/tests/PcscLiveTest.cpp smartcard/PcscCalls.cpp)
# The program and its tests reach the card readers through pcsc-lite; the
# live test puts a virtual card on a private pcscd with the chip reader's
# lab program. The targets are defined after this file is read.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DEMOS_PCSC REQUIRED IMPORTED_TARGET libpcsclite)
function(demos_smartcard_link_pcsc)
  target_link_libraries(Demos PRIVATE PkgConfig::DEMOS_PCSC)
  if(TARGET DemosTests)
    target_link_libraries(DemosTests PRIVATE PkgConfig::DEMOS_PCSC)
    if(TARGET ChipReadPassportLab)
      add_dependencies(DemosTests ChipReadPassportLab)
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL demos_smartcard_link_pcsc)
