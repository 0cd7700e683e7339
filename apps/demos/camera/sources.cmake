# The camera demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_CAMERA_SOURCES camera/CameraDemo.cpp)
set(DEMOS_CAMERA_LINKED camera/DevCtlCameraCalls.cpp)
set(DEMOS_CAMERA_TESTS)
