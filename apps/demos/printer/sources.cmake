# The printer demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_PRINTER_SOURCES printer/PrinterDemo.cpp)
set(DEMOS_PRINTER_LINKED printer/DevCtlPrinterCalls.cpp)
set(DEMOS_PRINTER_TESTS)
