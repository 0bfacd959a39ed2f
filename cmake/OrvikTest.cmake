include(GoogleTest)

# orvik_add_tests(NAME <name> LABEL <unit|widget|integration|hosts> SOURCES ... [LIBS ...])
# One test program per folder. Tests are listed when ctest runs, not at build time.
function(orvik_add_tests)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(allowed unit widget integration hosts fuzz)
  if(NOT T_LABEL IN_LIST allowed)
    message(FATAL_ERROR "orvik_add_tests: unknown label ${T_LABEL}")
  endif()
  # The sanitized build runs slower and leaves the hosts tests (fixed networks) to the main one:
  # their program is defined there, for the folder's own settings, but neither built nor run.
  set(prefix "")
  if(ORVIK_SANITIZE)
    if(T_LABEL STREQUAL "hosts")
      add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
      return()
    endif()
    set(prefix "${ORVIK_SANITIZED_PREFIX}")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE test_support ${T_LIBS})
  # Where the built programs and the sources are. (One ENVIRONMENT entry only: gtest_discover_tests
  # splits a list value into separate properties.)
  target_compile_definitions(${T_NAME} PRIVATE
    ORVIK_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ORVIK_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${prefix}${T_NAME}."
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "ORVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(ORVIK_SANITIZE)
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    list(GET includes -1 include)
    set_property(GLOBAL APPEND PROPERTY ORVIK_SANITIZED_INCLUDES
                 "${CMAKE_BINARY_DIR}/tests/${T_NAME}|${include}")
  endif()
endfunction()
