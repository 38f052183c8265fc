# Every library the build needs, with the oldest version each may be, in one
# place. A version below a minimum stops the configure with the reason, not
# with a compile error deep in the build.

find_package(PkgConfig REQUIRED)

# orvane_require_module(<prefix> <module> <minimum> <reason>)
# Like pkg_check_modules(<prefix> REQUIRED IMPORTED_TARGET "<module> >= <minimum>"),
# but a missing or too old module ends the configure with the version found
# and why the minimum is what it is.
function(orvane_require_module prefix module minimum reason)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL "${module}>=${minimum}")
  if(NOT ${prefix}_FOUND)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --modversion ${module}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE missing)
    if(missing)
      set(found "not installed (no ${module}.pc on the pkg-config path)")
    endif()
    message(FATAL_ERROR "${module} ${minimum} or newer is required: ${reason}.\n"
                        "Found: ${found}.")
  endif()
  message(STATUS "Found ${module} ${${prefix}_VERSION} (needs ${minimum} or newer)")
endfunction()

orvane_require_module(WEBKIT webkit2gtk-4.1 2.40
  "page script gets its answers through the replies to script messages, which arrived in 2.40")
orvane_require_module(GTK3 gtk+-3.0 3.24 "the window code uses GTK 3.24 (Debian 12 ships 3.24.38)")
# The print dialog, shown without a nested main loop.
orvane_require_module(GTK3_PRINT gtk+-unix-print-3.0 3.24 "the print dialog comes with GTK 3.24")

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc icu-i18n)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET GLOBAL glib-2.0)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET GLOBAL gdk-pixbuf-2.0)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
