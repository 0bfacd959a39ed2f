# The download window and skin packages, the remote-update job with the sponsor list and the
# version check, and the sponsor banner: part of hubdesk's library.
# Uses session/, common/ and skin/.
set(services_dir ${CMAKE_CURRENT_LIST_DIR})
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_sources(hubdesk_lib PRIVATE
  ${services_dir}/skinpackages.h ${services_dir}/skinpackages.cpp
  ${services_dir}/downloadwindow.h ${services_dir}/downloadwindow.cpp
  ${services_dir}/remoteupdate.h ${services_dir}/remoteupdate.cpp
  ${services_dir}/sponsers.h ${services_dir}/sponsers.cpp)

# Against the stand-in service and a scripted server over HTTP.
orvik_add_tests(NAME hubdesk_downloads_tests LABEL integration SOURCES
  ${services_dir}/tests/downloadwindow_test.cpp
  ${services_dir}/tests/remoteupdate_test.cpp
  ${services_dir}/tests/sponsers_test.cpp
  ${services_dir}/tests/downloadsfixture.h ${services_dir}/tests/downloadsfixture.cpp
  ${services_dir}/../skin/tests/skinfixtures.h ${services_dir}/../skin/tests/skinfixtures.cpp
  ${services_dir}/../session/tests/sessionfakes.h ${services_dir}/../session/tests/sessionfakes.cpp
  LIBS hubdesk_lib platform_testing Qt6::Network Qt6::Test PkgConfig::LIBZIP)
target_include_directories(hubdesk_downloads_tests PRIVATE ${services_dir}/../session/tests
                           ${services_dir}/../skin/tests)
target_compile_definitions(hubdesk_downloads_tests PRIVATE
  ORVIK_ASSETS_DIR="${CMAKE_SOURCE_DIR}/assets")
add_dependencies(hubdesk_downloads_tests orvik-service)
