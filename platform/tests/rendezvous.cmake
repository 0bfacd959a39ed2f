# A second process for the rendezvous tests: it owns windows and sends as the tests tell it.
add_executable(rendezvous_peer ${CMAKE_CURRENT_LIST_DIR}/rendezvous_peer.cpp)
set_target_properties(rendezvous_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(rendezvous_peer PRIVATE platform)
add_dependencies(platform_tests rendezvous_peer)
target_compile_definitions(platform_tests PRIVATE RENDEZVOUS_PEER="$<TARGET_FILE:rendezvous_peer>")
