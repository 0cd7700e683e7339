# The smartcard demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_SMARTCARD_SOURCES smartcard/SmartCardDemo.cpp)
set(DEMOS_SMARTCARD_LINKED smartcard/DevCtlSmartCardCalls.cpp)
set(DEMOS_SMARTCARD_TESTS)
