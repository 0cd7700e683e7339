# Sources of the library, of its tests and the libraries it links privately
# for this part, relative to devctl.
set(DEVCTL_DIALOGS_SOURCES dialogs/PowerGpsDialogs.cpp)
set(DEVCTL_DIALOGS_TESTS)
set(DEVCTL_DIALOGS_LINK)
