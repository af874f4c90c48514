# rt_library(name DIR dir [DEPS ...] [PRIVATE_DEPS ...]): one library per source folder; every .cpp below it
# is compiled. DEPS are what its headers need as well (users get their include paths); PRIVATE_DEPS only its
# sources use, so that users link them but do not see their headers.
function(rt_library name)
  cmake_parse_arguments(ARG "" "DIR;INCLUDE" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${ARG_INCLUDE})
  if(sources)
    target_link_libraries(${name} PRIVATE rt_warnings ${ARG_PRIVATE_DEPS})
  endif()
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
endfunction()

# rt_test(name DIR dir DEPS ... [THREADED suite ...]): one GoogleTest binary per test folder, each test its
# own CTest entry. The tests of the suites named after THREADED (test suite names, exactly) carry the CTest
# label "threaded": the suites of threaded components, which the ThreadSanitizer run takes (ctest -L threaded).
function(rt_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;THREADED" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE rt_warnings rt_testsupport ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  if(NOT ARG_THREADED)
    gtest_discover_tests(${name} ${discovery} PROPERTIES TIMEOUT 300)
    return()
  endif()
  # A suite and its parameterised instances ("Prefix/Suite.Case").
  set(filter "")
  foreach(suite IN LISTS ARG_THREADED)
    string(APPEND filter "${suite}.*:*/${suite}.*:")
  endforeach()
  gtest_discover_tests(${name} ${discovery} TEST_FILTER "${filter}" PROPERTIES TIMEOUT 300 LABELS threaded)
  gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${filter}" PROPERTIES TIMEOUT 300)
  # The binaries that hold threaded tests, so that a ThreadSanitizer build makes only those (threaded_tests).
  if(NOT TARGET threaded_tests)
    add_custom_target(threaded_tests)
  endif()
  add_dependencies(threaded_tests ${name})
endfunction()
