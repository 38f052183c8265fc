# The release key of signed updates: the base64 line of a minisign public
# key file, "Ed" + 8-byte key id + 32-byte Ed25519 key, which is 56
# characters starting "RW" and then one of Q, R, S, T (the low bits of "d"
# and the first bits of the key id). Empty: updates are not signature-checked.
#
# Included from the top-level CMakeLists; also runnable on its own to check
# a key:  cmake -DORVANE_UPDATE_PUBLIC_KEY=RW... -P cmake/UpdateKey.cmake

function(orvane_check_update_key key)
  if(key STREQUAL "")
    return()
  endif()
  if(NOT key MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
    message(FATAL_ERROR "ORVANE_UPDATE_PUBLIC_KEY is not a minisign public key: give the line "
                        "that starts with \"RW\" from the publisher's .pub file, or nothing for "
                        "a build without signed updates (got \"${key}\")")
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 56)
    message(FATAL_ERROR "ORVANE_UPDATE_PUBLIC_KEY is not a minisign public key: the key line has "
                        "56 characters, this one has ${length} (got \"${key}\")")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  string(STRIP "${ORVANE_UPDATE_PUBLIC_KEY}" key)
  orvane_check_update_key("${key}")
  message(STATUS "update key accepted: \"${key}\"")
endif()
