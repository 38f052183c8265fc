# Each layer compiles against an include root of its own, built here from
# symbolic links into the source tree, that holds only its own folder and the
# folders below it. Includes keep their "platform/..." spelling, but a header
# of a layer above is simply not there: an upward include fails to compile.
#
#   base      base/: Result, the UTF-8 codec, code point classes, UniqueFd
#   url       base + platform/url
#   core      base + platform/ without its GTK glue (platform/gtk and every
#             feature's *_gtk.h)
#   platform  base + platform/
#   assets    base + platform/asset.h + assets
#   icons     base + icons
#   config    core + assets + icons + config
#   speech    core + speech          update    core + update
#   shell     platform + assets + icons + config + speech + update + shell
#   program   shell + src
#
# A library exports its root to what links it, so a test or tool sees the
# layers it links and nothing above them.

set(ORVANE_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# orvane_layer_root(<name> [EXCLUDE <regex>] <path>...): the include root
# <name>, holding each <path> (relative to the source root; a pattern such as
# platform/*.h names the matching files, less those whose path matches
# <regex>). Returns nothing; the folder is ${ORVANE_LAYER_ROOT}/<name>.
function(orvane_layer_root name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "")
  set(root ${ORVANE_LAYER_ROOT}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry ${arg_UNPARSED_ARGUMENTS})
    if(entry MATCHES "[*?]")
      # A header added to the folder gets its link at the next build.
      file(GLOB matches RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${entry})
      if(arg_EXCLUDE)
        list(FILTER matches EXCLUDE REGEX "${arg_EXCLUDE}")
      endif()
    else()
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${entry})
        message(FATAL_ERROR "include root ${name}: no ${entry} in the source tree")
      endif()
      set(matches ${entry})
    endif()
    foreach(path ${matches})
      get_filename_component(parent ${root}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

orvane_layer_root(base base)
# The toolkit-free headers: those of platform/ and of each feature folder,
# without the features' GTK glue, and the URL code.
set(core_paths EXCLUDE "(^platform/gtk/|_gtk\\.h$)" base platform/*.h platform/*/*.h)
orvane_layer_root(url base platform/url)
orvane_layer_root(core ${core_paths})
orvane_layer_root(platform base platform)
# The asset library names only the platform's Asset.
orvane_layer_root(assets base platform/asset.h assets)
orvane_layer_root(icons base icons)
orvane_layer_root(config ${core_paths} assets icons config)
orvane_layer_root(speech ${core_paths} speech)
orvane_layer_root(update ${core_paths} update)
set(shell_paths base platform assets icons config speech update shell)
orvane_layer_root(shell ${shell_paths})
orvane_layer_root(program ${shell_paths} src)
# The build-time icon decoder uses only the GObject handles.
orvane_layer_root(icon_tool platform/gtk/gobject_ptr.h)
unset(core_paths)
unset(shell_paths)

# orvane_layer(<target> <root> [PRIVATE]): compile <target> against <root>,
# and hand the root on to what links it unless PRIVATE.
function(orvane_layer target root)
  set(scope PUBLIC)
  if(ARGV2 STREQUAL "PRIVATE")
    set(scope PRIVATE)
  endif()
  if(NOT IS_DIRECTORY ${ORVANE_LAYER_ROOT}/${root})
    message(FATAL_ERROR "no include root named ${root}")
  endif()
  target_include_directories(${target} ${scope} ${ORVANE_LAYER_ROOT}/${root})
endfunction()

# Tests, benchmarks and fuzzers sit above every layer: their own folders, and
# the layers each one links.
orvane_layer_root(tests tests)
orvane_layer_root(bench bench tests/update/base64_reference.h tests/support/joined_text.h)
