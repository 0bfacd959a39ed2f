# The sound output as a module of its own, loaded at the first sound (platform/sound.cpp): the
# programs start without Qt Multimedia. It sits beside the programs in bin/.
add_library(orvik_sound MODULE ${CMAKE_CURRENT_LIST_DIR}/soundmodule.cpp)
target_link_libraries(orvik_sound PRIVATE Qt6::Core Qt6::Multimedia)
set_target_properties(orvik_sound PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(platform orvik_sound)
# Where a program run from the build tree (tests among them) finds it when not beside itself.
target_compile_definitions(platform PRIVATE
  ORVIK_SOUND_MODULE_BUILT="$<TARGET_FILE:orvik_sound>")
