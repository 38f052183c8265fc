# orvane_embed(TARGET <target> NAME <symbol> FILE <path>)
# Compiles a file into the program as a byte array with a known length, so
# scripts and assets stay real files in the tree but need no disk at run time.
function(orvane_embed)
  cmake_parse_arguments(E "" "TARGET;NAME;FILE" "" ${ARGN})
  get_filename_component(abs "${E_FILE}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${E_NAME}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DNAME=${E_NAME}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS "${abs}" ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${E_FILE}")
  target_sources(${E_TARGET} PRIVATE "${out}")
endfunction()

# orvane_string_constants(<header> <prefix>): for each line
#   inline constexpr char kSomeName[] = "value";
# of <header>, sets <prefix>_SOME_NAME to "value" in the caller's scope, so
# that a name declared once in C++ reaches the scripts too. Values are held to
# ASCII letters, digits, " ", "_", "-", "." and ":", which a C++ or script
# string literal takes as they are and which cannot start a placeholder. The
# configure runs again when the header changes.
function(orvane_string_constants header prefix)
  get_filename_component(abs "${header}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${abs}")
  set(form "^inline constexpr char k([A-Za-z0-9]+)\\[\\] = \"([^\"]*)\";")
  file(STRINGS "${abs}" lines REGEX "${form}")
  if(NOT lines)
    message(FATAL_ERROR "${header} declares no string constants")
  endif()
  foreach(line ${lines})
    string(REGEX MATCH "${form}" line "${line}")
    set(camel "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(NOT value MATCHES "^[A-Za-z0-9_:. -]+$")
      message(FATAL_ERROR "${header}: k${camel} must be ASCII letters, digits, \" \", \"_\", "
                          "\"-\", \".\" or \":\", not \"${value}\"")
    endif()
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" snake "${camel}")
    string(TOUPPER "${snake}" upper)
    set(${prefix}_${upper} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# orvane_embed_filled(TARGET <target> NAME <symbol> FILE <path>): embeds the
# file with each @VARIABLE@ in it replaced by that variable of the caller. A
# placeholder with no variable stops the configure: configure_file alone
# would write an empty string, and a script could run on with it.
function(orvane_embed_filled)
  cmake_parse_arguments(E "" "TARGET;NAME;FILE" "" ${ARGN})
  get_filename_component(abs "${E_FILE}" ABSOLUTE)
  file(READ "${abs}" text)
  # Every name configure_file would replace, not only the ones we write.
  string(REGEX MATCHALL "@[A-Za-z0-9/_.+-]+@" placeholders "${text}")
  foreach(placeholder ${placeholders})
    string(REPLACE "@" "" variable "${placeholder}")
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "${E_FILE}: nothing fills ${placeholder}")
    endif()
  endforeach()
  get_filename_component(file_name "${abs}" NAME)
  set(filled "${CMAKE_CURRENT_BINARY_DIR}/filled/${E_NAME}/${file_name}")
  configure_file("${abs}" "${filled}" @ONLY)
  orvane_embed(TARGET ${E_TARGET} NAME ${E_NAME} FILE "${filled}")
endfunction()
