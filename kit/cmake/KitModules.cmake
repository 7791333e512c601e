# Where a program finds the modules the kit loads (kit/support/ProgramModule.h).
include_guard(GLOBAL)

# kit_module_folder(SOURCE DEFINITION INSTALL_DIR): compiles SOURCE with DEFINITION set to
# the folder of an installed module relative to the installed program's folder. The
# project names both from its install layout: INSTALL_DIR for the module (the library
# folder when empty) and KIT_PROGRAM_INSTALL_DIR for the program (bin when unset).
function(kit_module_folder source definition install_dir)
  if(NOT install_dir)
    include(GNUInstallDirs)
    set(install_dir ${CMAKE_INSTALL_LIBDIR})
  endif()
  set(program_dir ${KIT_PROGRAM_INSTALL_DIR})
  if(NOT program_dir)
    set(program_dir bin)
  endif()
  file(RELATIVE_PATH folder /${program_dir} /${install_dir})
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${definition}="${folder}")
endfunction()
