# The shell's own words in other languages: po/<language>.po, compiled with
# msgfmt into <build>/locale/<language>/LC_MESSAGES/<domain>.mo, where test
# builds of the program find them, and installed under share/locale.
#
#   cmake --build <build> --target pot    rewrites po/<domain>.pot from the
#                                         sources listed in po/POTFILES
#
# A language is added by naming it in po/LINGUAS and writing its .po file.

include(GNUInstallDirs)
find_package(Gettext REQUIRED)
find_program(ORVANE_XGETTEXT xgettext REQUIRED)

# One text domain, the product's name as the package spells it.
string(TOLOWER "${ORVANE_IDENTITY_PRODUCT_NAME}" ORVANE_TEXT_DOMAIN)
# Compiled into the installed program: nothing is looked up at run time.
set(ORVANE_LOCALE_DIR "/usr/${CMAKE_INSTALL_LOCALEDIR}" CACHE PATH
    "Folder the installed program reads its catalogs from")
# Test builds of the program read the build tree's catalogs instead.
set(ORVANE_BUILD_LOCALE_DIR "${CMAKE_BINARY_DIR}/locale")

set(po_dir "${PROJECT_SOURCE_DIR}/po")
file(STRINGS "${po_dir}/LINGUAS" ORVANE_LINGUAS REGEX "^[^#]")
set(catalogs "")
foreach(language ${ORVANE_LINGUAS})
  set(mo "${ORVANE_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES/${ORVANE_TEXT_DOMAIN}.mo")
  add_custom_command(OUTPUT "${mo}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVANE_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES"
    COMMAND ${GETTEXT_MSGFMT_EXECUTABLE} --check -o "${mo}" "${po_dir}/${language}.po"
    DEPENDS "${po_dir}/${language}.po"
    COMMENT "Compiling the ${language} catalog")
  install(FILES "${mo}" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES")
  list(APPEND catalogs "${mo}")
endforeach()
add_custom_target(translations ALL DEPENDS ${catalogs})

file(STRINGS "${po_dir}/POTFILES" potfiles REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${po_dir}/POTFILES" "${po_dir}/LINGUAS")
add_custom_target(pot
  COMMAND ${ORVANE_XGETTEXT} --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_
          --keyword=ngettext:1,2 --add-comments=Translators: --sort-by-file
          --package-name=${ORVANE_TEXT_DOMAIN} --package-version=${PROJECT_VERSION}
          --msgid-bugs-address=desktop@orvane.example
          -o "${po_dir}/${ORVANE_TEXT_DOMAIN}.pot" ${potfiles}
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
  COMMENT "Extracting the shell's strings into po/${ORVANE_TEXT_DOMAIN}.pot")
