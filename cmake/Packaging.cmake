# Installation layout and the Debian package.
#
#   cmake --install <build> --prefix <prefix>     installs the program
#   cpack --config <build>/CPackConfig.cmake      builds the .deb (make package)
#
# Included after the program's targets exist, so it can install them.

include(GNUInstallDirs)

set(ORVANE_APP_ID "io.orvane.desktop.qaltis")
set(ORVANE_EXECUTABLE "orvane-qaltis")
set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

if(TARGET ${ORVANE_EXECUTABLE})
  install(TARGETS ${ORVANE_EXECUTABLE} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  message(WARNING "No ${ORVANE_EXECUTABLE} target: the install and the package will lack the program")
endif()

install(FILES "${packaging_dir}/${ORVANE_APP_ID}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file("${packaging_dir}/${ORVANE_APP_ID}.metainfo.xml.in"
  "${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Theme icons are named after the application ID, one per size folder.
foreach(pair "32;32x32.png" "128;128x128.png" "256;128x128@2x.png" "512;icon.png")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${file}"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${ORVANE_APP_ID}.png)
endforeach()

# Debian keeps a package's change log compressed beside its copyright file.
set(changelog_gz "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
file(ARCHIVE_CREATE OUTPUT "${changelog_gz}" PATHS "${packaging_dir}/changelog"
  FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${packaging_dir}/changelog")
install(FILES "${packaging_dir}/copyright" "${changelog_gz}"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ORVANE_EXECUTABLE})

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
# The build carries debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)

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
