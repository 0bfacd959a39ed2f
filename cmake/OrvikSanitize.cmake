# The unit, widget and integration test programs, and the programs they start, built a second
# time by clang with AddressSanitizer and UndefinedBehaviorSanitizer, in a tree of its own
# (ORVIK_SANITIZE) beside the main build. Their tests join the main tree's ctest run under the
# name prefix "asan." with the labels they have here, so `ctest -L unit` runs both builds and
# `ctest -R '^asan\.'` only the sanitized one. A test program added with orvik_add_tests joins
# on its own; script tests and the hosts tests (fixed networks) run in the main tree only.
option(ORVIK_SANITIZED_TESTS "Also build and run the tests with AddressSanitizer and UBSan (clang)" ON)
set(ORVIK_SANITIZED_PREFIX "asan.")

if(ORVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every program carries the sanitizers' defaults, so the tests, their discovery and the
  # programs the tests start behave alike whatever the environment holds.
  add_library(orvik_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
  set_target_properties(orvik_sanitizer_options PROPERTIES AUTOMOC OFF)
  link_libraries(orvik_sanitizer_options)

  # The list of test scripts the main tree includes, written once every folder is configured.
  function(orvik_write_sanitized_list)
    get_property(files GLOBAL PROPERTY ORVIK_SANITIZED_INCLUDES)
    # A program not built yet (a build of single targets) is left out rather than failing.
    set(text "# Written by the sanitized build: its test programs, as ctest lists them.\n")
    foreach(entry IN LISTS files)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 program)
      list(GET entry 1 file)
      string(APPEND text "if(EXISTS \"${program}\")\n  include(\"${file}\")\nendif()\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/orvik-sanitized-tests.cmake "${text}")
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvik_write_sanitized_list)
elseif(ORVIK_SANITIZED_TESTS AND NOT ORVIK_FUZZING)
  find_program(ORVIK_CLANGXX NAMES clang++ clang++-14)
  if(ORVIK_CLANGXX)
    set(ORVIK_SANITIZED_DIR ${CMAKE_BINARY_DIR}/sanitize-build)
    orvik_add_clang_tree(sanitized ${ORVIK_SANITIZED_DIR} -DORVIK_SANITIZE=ON)
    # ctest reads the sanitized tree's tests once that tree has been configured.
    set(include_file ${CMAKE_BINARY_DIR}/orvik-sanitized-include.cmake)
    file(WRITE ${include_file}
      "if(EXISTS \"${ORVIK_SANITIZED_DIR}/orvik-sanitized-tests.cmake\")\n"
      "  include(\"${ORVIK_SANITIZED_DIR}/orvik-sanitized-tests.cmake\")\n"
      "endif()\n")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  else()
    message(STATUS "clang++ not found: the sanitized tests are skipped")
  endif()
endif()
