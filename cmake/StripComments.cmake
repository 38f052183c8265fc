# Run by cpack on the staged files before it builds the packages (and before
# it splits the debug information off). Removes from every ELF file the
# sections that Debian's own stripping drops too: .comment, where each
# compiler and start-up object leaves its version string, and a bare .note.
# The build ID (.note.gnu.build-id) and the ABI notes stay.

find_program(objcopy NAMES objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(
    COMMAND "${objcopy}" --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${file}: ${error}")
  endif()
endforeach()
