# A small program the worker-job tests start: jobs still running when the application ends.
add_executable(workerjob_exit_probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/workerjob_exit_probe.cpp)
set_target_properties(workerjob_exit_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(workerjob_exit_probe PRIVATE platform)
add_dependencies(platform_tests workerjob_exit_probe)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/workerjob_test.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS WORKERJOB_EXIT_PROBE="$<TARGET_FILE:workerjob_exit_probe>")
