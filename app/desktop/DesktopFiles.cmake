# quindral_write_desktop_files(OUT BIN HOST SELECTION DOCDIR WEBSITE): writes the desktop
# entry, the software centre's metainfo, the file manager actions and the man page into
# OUT, naming the program, the add-on host and the selection helper by the absolute paths
# given, and the screenshots as published under WEBSITE. Used at build time for the tests
# and at install time for the final prefix.
set(QUINDRAL_DESKTOP_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

function(quindral_write_desktop_files out bin host selection docdir website)
  # The paths stand unquoted in desktop entries, Nemo actions and Thunar's XML: refuse
  # what any of those would read as more than a path.
  foreach(path IN ITEMS "${bin}" "${host}" "${selection}")
    if(NOT path MATCHES "^/[A-Za-z0-9_./+-]*$")
      message(FATAL_ERROR "quindral: install paths may hold only letters, digits and _./+- (${path})")
    endif()
  endforeach()
  set(QUINDRAL_BIN "${bin}")
  set(QUINDRAL_HOST "${host}")
  set(QUINDRAL_SELECTION "${selection}")
  set(QUINDRAL_DOCDIR "${docdir}")
  set(QUINDRAL_WEBSITE "${website}")
  set(QUINDRAL_BIN_SH "'${bin}'")
  set(QUINDRAL_HOST_SH "'${host}'")
  set(t ${QUINDRAL_DESKTOP_TEMPLATES})
  # The desktop entry and the metainfo start from their translated forms (po/) when the
  # build made them.
  set(entry ${t}/quindral.desktop.in)
  if(QUINDRAL_TRANSLATED_DESKTOP_ENTRY)
    set(entry ${QUINDRAL_TRANSLATED_DESKTOP_ENTRY})
  endif()
  configure_file(${entry} ${out}/quindral.desktop @ONLY)
  configure_file(${t}/file-manager-script.in ${out}/Quindral @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  configure_file(${t}/archive-selection.in ${out}/quindral-archive-selection @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  configure_file(${t}/quindral.nemo_action.in ${out}/quindral.nemo_action @ONLY)
  configure_file(${t}/dolphin-servicemenu.desktop.in ${out}/dolphin/quindral.desktop @ONLY)
  configure_file(${t}/thunar-uca.xml.in ${out}/quindral-thunar-uca.xml @ONLY)
  configure_file(${t}/quindral.1.in ${out}/quindral.1 @ONLY)
  set(metainfo ${t}/quindral.metainfo.xml.in)
  if(QUINDRAL_TRANSLATED_METAINFO)
    set(metainfo ${QUINDRAL_TRANSLATED_METAINFO})
  endif()
  configure_file(${metainfo} ${out}/org.quindral.Quindral.metainfo.xml @ONLY)
endfunction()
