# The update the stand-in service offers: a publisher key pair made once in the build folder
# (nothing secret is committed) and the signed installer, rebuilt whenever a program changes.
set(ORVIK_UPDATE_VERSION "1.1" CACHE STRING "The version the built update installer installs")
set(update_keys ${CMAKE_BINARY_DIR}/keys)
set(update_out ${CMAKE_BINARY_DIR}/update-content/update/update.exe)
add_custom_command(OUTPUT ${update_keys}/publisher.sec ${update_keys}/publisher.pub
  COMMAND ${CMAKE_COMMAND} -E make_directory ${update_keys}
  COMMAND ${CMAKE_COMMAND} -E chdir ${update_keys} $<TARGET_FILE:orvik-sign> keygen publisher
  DEPENDS orvik-sign
  COMMENT "Making the publisher key pair")
set(update_programs hubdesk traywatch newver)
foreach(program pager joinwiz cardbox mail chess)
  if(TARGET ${program})
    list(APPEND update_programs ${program})
  endif()
endforeach()
file(GLOB_RECURSE update_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/images/* ${CMAKE_SOURCE_DIR}/assets/sounds/*
     ${CMAKE_SOURCE_DIR}/assets/skins/*)
add_custom_command(OUTPUT ${update_out}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/update/make-update.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
          ${ORVIK_UPDATE_VERSION} ${update_keys}/publisher.sec ${update_keys}/publisher.pub ${update_out}
  DEPENDS ${update_programs} orvik-sign ${update_keys}/publisher.sec ${update_keys}/publisher.pub
          ${CMAKE_CURRENT_LIST_DIR}/update/make-update.sh ${CMAKE_CURRENT_LIST_DIR}/update/installer-head.sh
          ${CMAKE_SOURCE_DIR}/scripts/install-suite ${update_assets}
  COMMENT "Making the signed update installer")
add_custom_target(update-installer ALL DEPENDS ${update_out})
