# The printer tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_PRINTER_SOURCES printer/PrinterTests.cpp)
set(HWPROBE_PRINTER_LINKED printer/LinkedPrinterCalls.cpp)
set(HWPROBE_PRINTER_TESTS)
