# The mail check, online mail and the portal menu: they read the session globals, so they are
# part of hubdesk's library (included from hubdesk/CMakeLists.txt).
# Uses session/ and alerts/. What the mail check asks of others goes through mailhooks.h.
set(mail_services_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(hubdesk_lib PRIVATE
  ${mail_services_dir}/mailhooks.h ${mail_services_dir}/mailhooks.cpp
  ${mail_services_dir}/mailauthenticate.h ${mail_services_dir}/mailauthenticate.cpp
  ${mail_services_dir}/mailcheck.h ${mail_services_dir}/mailcheck.cpp
  ${mail_services_dir}/onlinemail.h ${mail_services_dir}/onlinemail.cpp
  ${mail_services_dir}/portalinf.h ${mail_services_dir}/portalinf.cpp
  ${mail_services_dir}/portalmenu.h ${mail_services_dir}/portalmenu.cpp)

# The dialogs, online mail, the portal menu and the check against scripted POP3 peers on
# loopback.
orvik_add_tests(NAME hubdesk_mail_tests LABEL widget SOURCES
  ${mail_services_dir}/tests/mailfixture.h ${mail_services_dir}/tests/mailfixture.cpp
  ${mail_services_dir}/tests/mailcheck_test.cpp
  ${mail_services_dir}/tests/onlinemail_test.cpp
  ${mail_services_dir}/tests/portalmenu_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/session/tests/sessionfakes.cpp
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test)

# The check against dovecot-pop3d, in a network namespace the test program makes for itself
# (root only; skipped otherwise).
orvik_add_tests(NAME hubdesk_mail_dovecot_tests LABEL integration SOURCES
  ${mail_services_dir}/tests/mailfixture.h ${mail_services_dir}/tests/mailfixture.cpp
  ${mail_services_dir}/tests/mailcheck_dovecot.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/session/tests/sessionfakes.cpp
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test)

# The whole program on a virtual desktop with the stand-in service and dovecot: the logon dialog
# for a missing password, then the counts and headers of a real mailbox.
add_test(NAME hubdesk_mailcheck_desktop
  COMMAND bash ${mail_services_dir}/tests/mailcheck_desktop_test.sh $<TARGET_FILE:hubdesk>
          $<TARGET_FILE:traywatch> $<TARGET_FILE:orvik-service> ${CMAKE_SOURCE_DIR}/assets/skins)
set_tests_properties(hubdesk_mailcheck_desktop PROPERTIES
  LABELS integration TIMEOUT 180 SKIP_RETURN_CODE 77)
