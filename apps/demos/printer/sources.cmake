# The printer demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_PRINTER_SOURCES printer/PrinterDemo.cpp printer/SetPrinterDlg.cpp printer/SetPrinterResources.cpp)
set(DEMOS_PRINTER_LINKED printer/DevCtlPrinterCalls.cpp)
set(DEMOS_PRINTER_TESTS printer/tests/SetPrinterDlgTest.cpp)
# The pages themselves are shared with the test tool; the dialog library is
# defined after this file is read.
cmake_language(DEFER CALL target_link_libraries DemosDialogs PUBLIC PrinterJobs)
# Winsock's start-up and clean-up are the Bluetooth stack's.
cmake_language(DEFER CALL target_link_libraries Demos PRIVATE PlatformBluetooth)
