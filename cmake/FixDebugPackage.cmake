# Run by cpack after it has built the packages, before it copies them out.
# Mends three faults of the debug-symbols package (.ddeb) that cpack 3.25
# writes, each of which dpkg or lintian reports:
#   - its md5sums name the files by their absolute path in cpack's staging
#     folder, so `dpkg --verify` cannot check them;
#   - the .debug files keep the program's executable mode, though nothing
#     runs them;
#   - it has no copyright file and no change log. As in Debian's own -dbgsym
#     packages, its documentation folder becomes a link to the main
#     package's, which it depends on at the same version (a debug package
#     may hold nothing else). Lintian notes that it can check such a link
#     only beside the source package, which a cpack build has none of.
# The package is unpacked, mended and packed again with dpkg-deb.

find_program(dpkg_deb NAMES dpkg-deb REQUIRED)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: ${error}")
  endif()
endfunction()

string(TOLOWER "${CPACK_PACKAGE_NAME}" main_package)
# Packed as cpack packs the main package (gzip unless set otherwise), which is
# also much quicker than dpkg-deb's own default, xz, on a large debug file.
set(compression gzip)
if(CPACK_DEBIAN_COMPRESSION_TYPE MATCHES "^(gzip|xz|zstd)$")
  set(compression "${CPACK_DEBIAN_COMPRESSION_TYPE}")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/ddeb-mend")
  file(REMOVE_RECURSE "${root}")
  run("${dpkg_deb}" --raw-extract "${package}" "${root}")

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false "${root}/usr/lib/debug/*")
  foreach(file IN LISTS debug_files)
    if(NOT IS_SYMLINK "${file}")
      file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()

  file(MAKE_DIRECTORY "${root}/usr/share/doc")
  file(CREATE_LINK "${main_package}" "${root}/usr/share/doc/${main_package}-dbgsym" SYMBOLIC)

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  list(SORT files)
  set(md5sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${root}/${file}")
      file(MD5 "${root}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")

  run("${dpkg_deb}" --root-owner-group "-Z${compression}" --build "${root}" "${package}")
  file(REMOVE_RECURSE "${root}")
endforeach()
