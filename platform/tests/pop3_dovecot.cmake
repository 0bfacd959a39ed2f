# The POP3 client against a real dovecot-pop3d in a network namespace the test program makes
# for itself (root only; skipped otherwise). A program of its own, so the namespace changes
# nothing for the other platform tests.
orvik_add_tests(NAME platform_pop3_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/pop3_dovecot.cpp
  LIBS platform platform_testing)
