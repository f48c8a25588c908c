# Windows test programs run under Wine: each test is registered once per prefix, a 64-bit
# Windows (the 32-bit programs run under WOW64) and a 32-bit one, both in code page 936.
# The tests of what must not depend on the system's code page run in a third prefix too:
# a 64-bit English Windows, code page 1252. The prefixes are made fresh once per test run
# by a fixture and stopped again at its end.

# GoogleTest from the sources that Debian's googletest package installs.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(WINE_PREFIX_ROOT ${CMAKE_BINARY_DIR}/prefixes)
set(WINE_ARCHES win64 win32)
set(WINE_ARCHES_ALL_CODE_PAGES win64 win32 win64-cp1252)
foreach(arch IN LISTS WINE_ARCHES_ALL_CODE_PAGES)
  add_test(NAME prefix.${arch}.make
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix make ${WINE_PREFIX_ROOT}/${arch} ${arch})
  add_test(NAME prefix.${arch}.stop
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix stop ${WINE_PREFIX_ROOT}/${arch} ${arch})
  set_tests_properties(prefix.${arch}.make PROPERTIES FIXTURES_SETUP prefix_${arch} TIMEOUT 300)
  set_tests_properties(prefix.${arch}.stop PROPERTIES FIXTURES_CLEANUP prefix_${arch})
endforeach()

# add_wine_test(NAME target [ARGS...]): runs the target in both prefixes of code page 936,
# one test at a time per prefix (tests change the registry and the prefix's drive C).
# Every run goes through scripts/rerun-if-died: a program that died without a verdict of
# its own runs once more; a failed assertion never does.
# add_wine_test_all_code_pages: the same in the code-page-1252 prefix as well.
function(add_wine_test name target)
  register_wine_test("${WINE_ARCHES}" ${name} ${target} ${ARGN})
endfunction()
function(add_wine_test_all_code_pages name target)
  register_wine_test("${WINE_ARCHES_ALL_CODE_PAGES}" ${name} ${target} ${ARGN})
endfunction()
function(register_wine_test arches name target)
  foreach(arch IN LISTS arches)
    add_test(NAME ${name}.${arch}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/rerun-if-died
                     ${CMAKE_SOURCE_DIR}/scripts/wine-run ${WINE_PREFIX_ROOT}/${arch} ${arch}
                     $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${name}.${arch} PROPERTIES
      FIXTURES_REQUIRED prefix_${arch} RESOURCE_LOCK prefix_${arch} TIMEOUT 900
      ENVIRONMENT "TEST_PREFIX_ARCH=${arch}")
  endforeach()
endfunction()

# The retry itself, with programs that pass, fail an assertion or die (no Wine needed).
add_test(NAME rerun_if_died COMMAND ${CMAKE_SOURCE_DIR}/tests/win/rerun_if_died_test
                                    ${CMAKE_SOURCE_DIR}/scripts/rerun-if-died)

# Windows test programs: GoogleTest with the posix-thread-model compiler, static.
function(add_windows_test_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE gtest gtest_main)
endfunction()
