# The camera demonstration: sources of the dialog library, of the program
# only (the calls bound to the linked libraries), and of the tests, relative
# to apps/demos.
set(DEMOS_CAMERA_SOURCES camera/CameraDemo.cpp camera/CameraCaptureDlg.cpp camera/CameraResources.cpp
    camera/FingerCalibrateDlg.cpp camera/FingerDlg.cpp camera/FramePicture.cpp)
set(DEMOS_CAMERA_LINKED camera/DevCtlCameraCalls.cpp)
set(DEMOS_CAMERA_TESTS camera/tests/CameraDialogsTest.cpp)

# The program binds the camera manager; the tests load a copy of it for
# each test and drive the simulated terminal's cameras.
function(demos_camera_targets)
  if(TARGET Demos)
    target_link_libraries(Demos PRIVATE CamHub)
  endif()
  if(TARGET DemosTests)
    add_dependencies(DemosTests CamHub)
    target_link_libraries(DemosTests PRIVATE PlatformMedia)
    target_include_directories(DemosTests PRIVATE ${CMAKE_SOURCE_DIR}/camera/pipeline/tests)
  endif()
endfunction()
cmake_language(DEFER CALL demos_camera_targets)
