# The smartcard demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_SMARTCARD_SOURCES smartcard/SmartCardDemo.cpp smartcard/SmartCardDlg.cpp smartcard/SmartCardResources.cpp)
set(DEMOS_SMARTCARD_LINKED smartcard/DevCtlSmartCardCalls.cpp smartcard/PcscCalls.cpp)
set(DEMOS_SMARTCARD_TESTS smartcard/tests/SmartCardDlgTest.cpp)
# The program reaches the card readers through pcsc-lite; the program's
# target is defined after this file is read.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DEMOS_PCSC REQUIRED IMPORTED_TARGET libpcsclite)
cmake_language(DEFER CALL target_link_libraries Demos PRIVATE PkgConfig::DEMOS_PCSC)
