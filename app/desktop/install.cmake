# Desktop integration: what `cmake --install` puts where, and build-tree copies of the
# generated files for the tests.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/DesktopFiles.cmake)

set(QUINDRAL_HOST_DIR ${CMAKE_INSTALL_LIBEXECDIR}/quindral)
set(QUINDRAL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quindral)
set(QUINDRAL_FILE_MANAGER_DIR ${CMAKE_INSTALL_DATADIR}/quindral/file-manager)
set(QUINDRAL_WEBSITE "https://quindral.org" CACHE STRING
  "Where the project's pages and docs/screenshots are published, named by the metainfo")

# The build tree's copies name the built programs.
set(QUINDRAL_BUILD_DESKTOP_DIR ${PROJECT_BINARY_DIR}/desktop)
quindral_write_desktop_files(${QUINDRAL_BUILD_DESKTOP_DIR} ${PROJECT_BINARY_DIR}/quindral
  ${PROJECT_BINARY_DIR}/kit/tools/quindral-addon-host
  ${QUINDRAL_BUILD_DESKTOP_DIR}/quindral-archive-selection ${PROJECT_SOURCE_DIR}/app/rules
  ${QUINDRAL_WEBSITE})

# The installed files name the programs where they end up, so they are written at
# install time, when the prefix (cmake --install --prefix) is known; first, so that a
# refused prefix leaves nothing installed.
set(QUINDRAL_INSTALL_DESKTOP_DIR ${CMAKE_CURRENT_BINARY_DIR}/desktop-install)
install(CODE "
  set(QUINDRAL_TRANSLATED_DESKTOP_ENTRY [[${QUINDRAL_TRANSLATED_DESKTOP_ENTRY}]])
  set(QUINDRAL_TRANSLATED_METAINFO [[${QUINDRAL_TRANSLATED_METAINFO}]])
  include([[${CMAKE_CURRENT_LIST_DIR}/DesktopFiles.cmake]])
  set(dirs)
  foreach(dir IN ITEMS [[${CMAKE_INSTALL_BINDIR}]] [[${QUINDRAL_HOST_DIR}]] [[${QUINDRAL_DOC_DIR}]])
    if(IS_ABSOLUTE \"\${dir}\")
      list(APPEND dirs \"\${dir}\")
    else()
      list(APPEND dirs \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
  endforeach()
  list(GET dirs 0 bindir)
  list(GET dirs 1 hostdir)
  list(GET dirs 2 docdir)
  quindral_write_desktop_files([[${QUINDRAL_INSTALL_DESKTOP_DIR}]] \"\${bindir}/quindral\"
    \"\${hostdir}/quindral-addon-host\" \"\${hostdir}/quindral-archive-selection\" \"\${docdir}\"
    [[${QUINDRAL_WEBSITE}]])
")

# The icons at every size the hicolor theme names, exported from the program's own pixel
# art by whole factors only, so that no pixel is blurred: 16 and 32 as drawn, 22 and 24
# the 16 on a larger transparent canvas, 48 the 16 tripled, 64, 128 and 256 the 32 doubled
# and more.
set(QUINDRAL_ICONS)
foreach(icon IN ITEMS "16;mini;1" "22;mini;1" "24;mini;1" "32;large;1" "48;mini;3"
    "64;large;2" "128;large;4" "256;large;8")
  list(GET icon 0 size)
  list(GET icon 1 which)
  list(GET icon 2 scale)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/quindral.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND kit_res export-icon $<TARGET_FILE:quindral> ${which} ${png} ${scale} ${size}
    DEPENDS quindral kit_res
    COMMENT "Exporting the ${size}x${size} icon" VERBATIM)
  list(APPEND QUINDRAL_ICONS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quindral_icons ALL DEPENDS ${QUINDRAL_ICONS})

# The resources live in a section of their own, which stripping keeps.
install(PROGRAMS $<TARGET_FILE:quindral> DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds it relative to its own folder (app/CMakeLists.txt).
install(TARGETS quindral_interface LIBRARY DESTINATION ${QUINDRAL_INTERFACE_INSTALL_DIR})
install(TARGETS kit_addon_host RUNTIME DESTINATION ${QUINDRAL_HOST_DIR})
# Not made by the fuzzing build, which builds no program to install.
if(TARGET kit_accessibility_module)
  install(TARGETS kit_accessibility_module LIBRARY DESTINATION ${KIT_ACCESSIBILITY_MODULE_INSTALL_DIR})
endif()
if(TARGET kit_wayland_module)
  install(TARGETS kit_wayland_module LIBRARY DESTINATION ${KIT_DISPLAY_MODULE_INSTALL_DIR})
endif()

set(d ${QUINDRAL_INSTALL_DESKTOP_DIR})
install(FILES ${d}/quindral.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${d}/org.quindral.Quindral.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(PROGRAMS ${d}/quindral-archive-selection DESTINATION ${QUINDRAL_HOST_DIR})
install(FILES ${d}/quindral.nemo_action DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
install(FILES ${d}/dolphin/quindral.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
install(PROGRAMS ${d}/Quindral DESTINATION ${QUINDRAL_FILE_MANAGER_DIR})
install(FILES ${d}/quindral-thunar-uca.xml DESTINATION ${QUINDRAL_FILE_MANAGER_DIR})
install(FILES ${d}/quindral.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/app/rules/quindral.rules.example
  ${PROJECT_SOURCE_DIR}/docs/install.md DESTINATION ${QUINDRAL_DOC_DIR})
