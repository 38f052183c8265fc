# Installation layout and the Debian package.
#
#   cmake --install <build> --prefix <prefix>     installs the program
#   cpack --config <build>/CPackConfig.cmake      builds the .deb (make package)
#
# Included after the program's targets exist, so it can install them.

include(GNUInstallDirs)

set(ORVANE_APP_ID "${ORVANE_IDENTITY_IDENTIFIER}")
set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

if(TARGET ${ORVANE_EXECUTABLE})
  install(TARGETS ${ORVANE_EXECUTABLE} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  message(WARNING "No ${ORVANE_EXECUTABLE} target: the install and the package will lack the program")
endif()

configure_file("${packaging_dir}/${ORVANE_APP_ID}.desktop.in"
  "${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.desktop" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file("${packaging_dir}/${ORVANE_APP_ID}.metainfo.xml.in"
  "${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Theme icons are named after the application ID, one per size folder. The
# small sizes are drawn for their size (see icons/generate_icons.py), so
# panels, menus and docks need not scale a large one down.
foreach(pair "16;16x16.png" "24;24x24.png" "32;32x32.png" "48;48x48.png" "64;64x64.png"
             "128;128x128.png" "256;128x128@2x.png" "512;icon.png")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${file}"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${ORVANE_APP_ID}.png)
endforeach()

# Debian keeps a package's change log and its manual pages compressed, with
# no name or time in the gzip header, so that the same sources give the same
# package (the archive writer stamps the current time).
function(orvane_gzip source output)
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${output}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${source} failed: ${status}")
  endif()
endfunction()

set(changelog_gz "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
orvane_gzip("${packaging_dir}/changelog" "${changelog_gz}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${packaging_dir}/changelog")
install(FILES "${packaging_dir}/copyright" "${changelog_gz}"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ORVANE_EXECUTABLE})

set(manpage "${CMAKE_BINARY_DIR}/packaging/${ORVANE_EXECUTABLE}.1")
configure_file("${packaging_dir}/${ORVANE_EXECUTABLE}.1.in" "${manpage}" @ONLY)
orvane_gzip("${manpage}" "${manpage}.gz")
install(FILES "${manpage}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- Debian package --------------------------------------------------------

# Packaging takes what has been built and builds nothing itself (`make package`
# builds first). Without this, cpack would rebuild the whole tree, tests and
# all, in the middle of a test run that packages the program.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${ORVANE_EXECUTABLE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane <desktop@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvane desktop standalone — qaltis")
set(CPACK_PACKAGE_DESCRIPTION
  "Opens the Orvane service's qaltis panel in a window of its own and adds
what a browser tab lacks: text is read aloud by the desktop's speech engine
(speech-dispatcher), and the panel can download and start its own updates.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The program is installed with its debug information; cpack moves it into
# a package of its own, orvane-qaltis-dbgsym (a .ddeb beside the .deb), as
# /usr/lib/debug/.build-id/<xx>/<rest of the build ID>.debug, where gdb
# looks it up. The program in the main package is stripped and
# points at that file by build ID and by .gnu_debuglink. Stripping at install
# time (CPACK_STRIP_FILES) would leave nothing to move.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# What Debian's own stripping removes as well: the compilers' version notes,
# of no use at run time.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/StripComments.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/FixDebugPackage.cmake")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ORVANE_SERVICE_DOMAIN}/")
# Library dependencies (WebKitGTK, GTK, ICU, ...) are read off the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Installers are handed to the desktop's opener; speech needs spd-say but
# the program runs without it. The error page's Persian text needs a font
# with Arabic script; DejaVu Sans has it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher")

find_program(DPKG_EXECUTABLE dpkg)
if(DPKG_EXECUTABLE)
  execute_process(COMMAND ${DPKG_EXECUTABLE} --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

include(CPack)
