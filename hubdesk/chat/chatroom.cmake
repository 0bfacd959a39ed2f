# Chat rooms: the server line parser (pure), the room window against a scripted line server,
# and against a real ngircd in a network namespace of the test's own.
orvik_add_tests(NAME hubdesk_room_tests LABEL widget SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/roomline_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chatroom_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chatfixture.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/roomfixture.h
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test)
