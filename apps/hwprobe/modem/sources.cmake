# The modem tests: sources of the dialog library, of the program only (the
# linked calls), and of the tests, relative to apps/hwprobe.
set(HWPROBE_MODEM_SOURCES modem/ModemTests.cpp modem/ModemResources.cpp modem/GprsDlg.cpp modem/GpsDlg.cpp
  modem/ModuleSetting.cpp)
set(HWPROBE_MODEM_LINKED modem/LinkedModemCalls.cpp)
set(HWPROBE_MODEM_TESTS modem/tests/GprsDlgTest.cpp modem/tests/GpsDlgTest.cpp modem/tests/ModuleSettingTest.cpp)
