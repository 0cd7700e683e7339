# The printer tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_PRINTER_SOURCES printer/PrinterTests.cpp printer/PrinterResources.cpp printer/PrinterMainDlg.cpp
    printer/PrinterCOMDlg.cpp printer/PrinterBluetoothDlg.cpp)
set(HWPROBE_PRINTER_LINKED printer/LinkedPrinterCalls.cpp)
set(HWPROBE_PRINTER_TESTS printer/tests/PrinterDlgTest.cpp)
# The pages themselves are shared with the demonstration program; the
# dialog library is defined after this file is read.
cmake_language(DEFER CALL target_link_libraries HwProbeDialogs PUBLIC PrinterJobs)
