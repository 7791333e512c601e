# What the kit builds on. Included by the kit, and by a project that adds the kit as a
# subdirectory before it does so, so that the imported targets serve both.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-cursor libdecor-0)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-icccm xcb-keysyms xkbcommon xkbcommon-x11)
if(KIT_TESTS AND NOT KIT_FUZZ)
  find_package(GTest REQUIRED)
  # The layering check and the tests that are scripts.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
