# The btfinger demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_BTFINGER_SOURCES btfinger/BtFingerDemo.cpp btfinger/BtFingerResources.cpp btfinger/BtFrames.cpp
    btfinger/BtSender.cpp btfinger/FingerBTDlg.cpp)
set(DEMOS_BTFINGER_LINKED btfinger/DevCtlBtFingerCalls.cpp)
set(DEMOS_BTFINGER_TESTS btfinger/tests/BtFramesTest.cpp btfinger/tests/FingerBTDlgTest.cpp)
