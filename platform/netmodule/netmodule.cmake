# TCP as a module of its own, loaded at the first connection or server (platform/tcp.cpp): the
# programs start without Qt Network. It sits beside the programs in bin/.
add_library(orvik_net MODULE ${CMAKE_CURRENT_LIST_DIR}/netmodule.cpp)
target_include_directories(orvik_net PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvik_net PRIVATE Qt6::Core Qt6::Network)
set_target_properties(orvik_net PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(platform orvik_net)
# Where a program run from the build tree (tests among them) finds it when not beside itself.
target_compile_definitions(platform PRIVATE
  ORVIK_NET_MODULE_BUILT="$<TARGET_FILE:orvik_net>")
