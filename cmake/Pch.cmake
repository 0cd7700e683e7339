# Precompiled headers for the tests (TVR_PRECOMPILE_HEADERS, what CI builds
# with): a large part of compiling a test source goes to parsing GoogleTest
# and the standard headers it pulls in. One precompiled header is built
# with the flags of the test programs and reused by every one of them; it
# only adds headers in front of a source, so a build without it compiles the
# same code. (Libraries gain too little from one to pay for loading it.)

function(tvr_precompile_headers)
  if(NOT TVR_BUILD_TESTS)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/pch/PchStub.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "int main() { return 0; }\n")
  # Linked as the tests are, so that it is compiled with their flags
  # (-pthread, GoogleTest's definitions): a header built otherwise is not used.
  add_executable(TvrPchTest ${stub})
  target_link_libraries(TvrPchTest PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(TvrPchTest PRIVATE -pthread)  # as tvr_test gives every test
  target_precompile_headers(TvrPchTest PRIVATE <gtest/gtest.h> <algorithm> <cstdint> <cstring> <filesystem>
                            <fstream> <functional> <map> <memory> <string> <thread> <vector>)
  # Every test program reuses it.
  tvr_targets_under(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(is_test ${target} TVR_TEST)
    if(is_test)
      target_precompile_headers(${target} REUSE_FROM TvrPchTest)
    endif()
  endforeach()
endfunction()
