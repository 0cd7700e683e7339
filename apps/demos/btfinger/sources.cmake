# The btfinger demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_BTFINGER_SOURCES btfinger/BtFingerDemo.cpp btfinger/BtFingerResources.cpp btfinger/BtFrames.cpp
    btfinger/BtSender.cpp btfinger/FingerBTDlg.cpp)
set(DEMOS_BTFINGER_LINKED btfinger/DevCtlBtFingerCalls.cpp)
set(DEMOS_BTFINGER_TESTS btfinger/tests/BtFramesTest.cpp btfinger/tests/BtLinkTest.cpp
    btfinger/tests/FingerBTDlgTest.cpp)

# The transfer's test over the Bluetooth stack stand-in plays the remote
# device with the stand-in's peer calls; DevCtl loads its client library.
function(demos_btfinger_targets)
  if(TARGET DemosTests AND TARGET PlatformBluetooth)
    target_link_libraries(DemosTests PRIVATE PlatformBluetooth)
    add_dependencies(DemosTests btdrt)
  endif()
endfunction()
cmake_language(DEFER CALL demos_btfinger_targets)
