# Fuzz targets are built by a second, clang-only build tree (ORVIK_FUZZING) so that the code
# under test carries libFuzzer's instrumentation; the main build only runs them.
set(ORVIK_FUZZ_SECONDS 4 CACHE STRING "How long ctest runs each fuzz target")

# orvik_add_fuzz(NAME <name> SOURCES ... [LIBS ...])
function(orvik_add_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(ORVIK_FUZZING)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  elseif(TARGET fuzzers)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
    set(work ${CMAKE_BINARY_DIR}/fuzz-work/${F_NAME})
    add_test(NAME fuzz.${F_NAME}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
              ${CMAKE_SOURCE_DIR}/scripts/fuzz-run ${ORVIK_FUZZ_BIN_DIR}/${F_NAME} ${corpus} ${work}
              ${ORVIK_FUZZ_SECONDS})
    set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()

# orvik_add_clang_tree(<target> <binary dir> <configure arguments>...): a second tree of this
# project built by clang (the fuzz targets, the sanitized tests), which the main build makes and
# brings up to date.
function(orvik_add_clang_tree name binary_dir)
  include(ExternalProject)
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS ${ARGN} -DCMAKE_CXX_COMPILER=${ORVIK_CLANGXX} -DCMAKE_BUILD_TYPE=CI
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
               -DORVIK_SCRAMBLE_START_KEY=${ORVIK_SCRAMBLE_START_KEY}
               -DORVIK_SCRAMBLE_MULTIPLIER=${ORVIK_SCRAMBLE_MULTIPLIER}
               -DORVIK_SCRAMBLE_ADDEND=${ORVIK_SCRAMBLE_ADDEND}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endfunction()

if(NOT ORVIK_FUZZING AND NOT ORVIK_SANITIZE)
  find_program(ORVIK_CLANGXX NAMES clang++ clang++-14)
  if(ORVIK_CLANGXX AND NOT TARGET fuzzers)
    set(ORVIK_FUZZ_BIN_DIR ${CMAKE_BINARY_DIR}/fuzz-build/bin)
    orvik_add_clang_tree(fuzzers ${CMAKE_BINARY_DIR}/fuzz-build -DORVIK_FUZZING=ON)
  elseif(NOT ORVIK_CLANGXX)
    message(STATUS "clang++ not found: fuzz targets are skipped")
  endif()
endif()
