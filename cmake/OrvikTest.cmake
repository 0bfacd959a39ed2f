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
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE test_support ${T_LIBS})
  # Where the built programs and the sources are. (One ENVIRONMENT entry only: gtest_discover_tests
  # splits a list value into separate properties.)
  target_compile_definitions(${T_NAME} PRIVATE
    ORVIK_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ORVIK_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_NAME}."
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "ORVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
