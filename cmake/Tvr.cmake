# Helpers shared by every deliverable's CMakeLists.txt.

# tvr_shared_library(<Name> SOURCES ... [MAP <version script>] [LINK ...] [PRIVATE_LINK ...])
# One deliverable = one shared library lib<Name>.so. The version script lists
# every exported name and hides the rest.
function(tvr_shared_library name)
  cmake_parse_arguments(ARG "" "MAP" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/platform)
  if(ARG_MAP)
    get_filename_component(map ${ARG_MAP} ABSOLUTE)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${map}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
endfunction()

# tvr_test(<Name> SOURCES ... LINK ... [LABELS ...])
# A GoogleTest program registered test by test with CTest, so that ctest -j
# spreads them over the cores. TVR_DATA_DIR is the shared data folder ("" if
# absent: tests that need it skip).
function(tvr_test name)
  if(NOT TVR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINK;LABELS" ${ARGN})
  # Several engineers share one tree: a test file named before it is written
  # warns instead of breaking everyone's configure.
  set(sources "")
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    if(EXISTS ${path})
      list(APPEND sources ${source})
    else()
      message(WARNING "${name}: ${source} does not exist yet")
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Marks the test programs for the precompiled header with GoogleTest.
  set_target_properties(${name} PROPERTIES TVR_TEST ON)
  if(TVR_UNITY_TESTS)
    # The sources of one test program share their fixtures' headers: compiled
    # together, those headers are parsed and their code generated once.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a test source included in a unit for a header, and warns
    # that the fixtures it keeps to itself are the bases of its tests; GCC
    # 12, inlining more in the larger units, also warns of copies out of
    # bounds in std::string(...) + "..." that are not there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage -Wno-array-bounds -Wno-stringop-overflow
                                             -Wno-stringop-overread)
    endif()
    # Library sources a test compiles in keep their own unit, as they have
    # in their library.
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE)
      if(NOT path MATCHES "/tests/")
        set_source_files_properties(${source} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  # Every test the same way (some got -pthread through a library, some not),
  # so that all of them can share one precompiled header.
  target_compile_options(${name} PRIVATE -pthread)
  target_compile_definitions(${name} PRIVATE TVR_DATA_DIR="${TVR_DATA_DIR}"
                             TVR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TVR_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Tests that do not pick a root of their own share one in the build
  # folder, never the user's own terminal.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
                                  ENVIRONMENT "TERMINAL_ROOT=${CMAKE_BINARY_DIR}/test-root")
endfunction()

# tvr_bench(<Name> SOURCES ... LINK ...): a Google Benchmark program under bench/.
function(tvr_bench name)
  if(NOT TVR_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE TVR_DATA_DIR="${TVR_DATA_DIR}" TVR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# tvr_targets_under(<dir> <var>): the targets defined in a folder and in every
# folder below it.
function(tvr_targets_under dir var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tvr_targets_under(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()
