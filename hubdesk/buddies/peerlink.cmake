# The peer link and presence: they read the session's globals, so they are part of hubdesk_lib;
# the buddy model under them is its own library. Included from hubdesk/CMakeLists.txt.
# Uses session/ only.
target_sources(hubdesk_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/peerlink.h ${CMAKE_CURRENT_LIST_DIR}/peerlink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presence.h ${CMAKE_CURRENT_LIST_DIR}/presence.cpp)
target_link_libraries(hubdesk_lib PUBLIC hubdesk_buddies)

# Scripted raw TCP peers on loopback, and the look-up against the stand-in service.
orvik_add_tests(NAME hubdesk_peerlink_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/peerlink_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/presence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/peertestkit.h
  ${CMAKE_CURRENT_LIST_DIR}/tests/peertestkit.cpp
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test)
add_dependencies(hubdesk_peerlink_tests orvik-service)

# The peer port flooded from one test host while a buddy calls from another (needs root).
orvik_add_tests(NAME hubdesk_peerport_hosts_tests LABEL hosts SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/peerport_hosts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/peertestkit.h
  ${CMAKE_CURRENT_LIST_DIR}/tests/peertestkit.cpp
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test)
target_compile_definitions(hubdesk_peerport_hosts_tests PRIVATE
  ORVIK_HOSTS_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/hosts")

# A stranger at a buddy's address on test hosts (network 10.77.41) with the real programs:
# he holds that address's waiting places in four ways while the buddy's hellos are answered,
# and a forged hello as the buddy that ends leaves her online. Needs root, Xvfb, xdotool,
# ImageMagick and python3; skips without them.
add_test(NAME suite_peer_address
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/peer_address_hosts_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(suite_peer_address PROPERTIES LABELS hosts TIMEOUT 600 SKIP_RETURN_CODE 77)
