# Chat rooms: the server line parser (pure), the room window against a scripted line server,
# and against a real ngircd in a network namespace of the test's own.
orvik_add_tests(NAME hubdesk_room_tests LABEL widget SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/roomline_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chatroom_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chatfixture.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/roomfixture.h
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test)

# Against ngircd: its own network namespace (unshare -n, loopback brought up), so port 7000 is
# free whatever else runs. Needs root and ngircd; skips without them.
add_executable(hubdesk_room_ngircd_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/chatroom_ngircd_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chatfixture.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/roomfixture.h)
set_target_properties(hubdesk_room_ngircd_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(hubdesk_room_ngircd_tests PRIVATE test_support hubdesk_lib platform_testing Qt6::Network Qt6::Test)
add_test(NAME room_ngircd
  COMMAND unshare -n sh -c "ip link set lo up && ORVIK_OWN_NETNS=1 exec \"$0\" --gtest_brief=1"
          $<TARGET_FILE:hubdesk_room_ngircd_tests>)
set_tests_properties(room_ngircd PROPERTIES LABELS integration TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# Two users in one room across test hosts: the real hubdesk and traywatch of each, the
# stand-in service, ngircd on a third host with a plain client. Needs root, Xvfb, xdotool,
# ImageMagick and ngircd; skips without them.
add_test(NAME suite_room
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/room_hosts_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR}/screenshots/room)
set_tests_properties(suite_room PROPERTIES LABELS hosts TIMEOUT 420 SKIP_RETURN_CODE 77)
