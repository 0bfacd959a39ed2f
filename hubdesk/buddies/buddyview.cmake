# The buddy view, its menu and the buddy dialogs: they read the session globals, so they are part
# of hubdesk's library (included from hubdesk/CMakeLists.txt after the buddies folder).
# Uses session/ only.
set(buddyview_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(hubdesk_lib PRIVATE
  ${buddyview_dir}/buddyicons.h ${buddyview_dir}/buddyicons.cpp
  ${buddyview_dir}/buddyview.h ${buddyview_dir}/buddyview.cpp
  ${buddyview_dir}/buddymenu.h ${buddyview_dir}/buddymenu.cpp
  ${buddyview_dir}/buddydialogs.h ${buddyview_dir}/buddydialogs.cpp)
target_link_libraries(hubdesk_lib PUBLIC hubdesk_buddies)

orvik_add_tests(NAME hubdesk_buddyview_tests LABEL widget SOURCES
  ${buddyview_dir}/tests/view/viewfixture.h
  ${buddyview_dir}/tests/view/buddyview_test.cpp
  ${buddyview_dir}/tests/view/buddyband_test.cpp
  ${buddyview_dir}/tests/view/buddymenu_test.cpp
  ${buddyview_dir}/tests/view/buddydialogs_test.cpp
  LIBS hubdesk_lib platform_testing Qt6::Test)
