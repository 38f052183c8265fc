# The hardening Debian builds its packages with (what `dpkg-buildflags`
# hands a package with hardening=+all): every target gets it, the tests too,
# so the suite runs the code the way the package ships it.
#
# Each flag is probed first, so a compiler or an architecture that lacks one
# (-fcf-protection is x86 only) still builds, just without it.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Position-independent executables, so that address-space randomisation
# covers the program's own code as well as its libraries.
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "ORVANE_HAS${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    add_compile_options(${flag})
  endif()
endforeach()

# A format string that is not a literal, with no arguments, is an error.
# The probe needs -Wformat as well: the compiler warns that the second
# means nothing without the first.
set(CMAKE_REQUIRED_FLAGS -Wformat)
check_cxx_compiler_flag(-Werror=format-security ORVANE_HAS_format_security)
unset(CMAKE_REQUIRED_FLAGS)
if(ORVANE_HAS_format_security)
  add_compile_options(-Wformat -Werror=format-security)
endif()

# Relocations read-only after start-up, and every symbol bound at start so
# that the whole table can be made read-only (full RELRO).
foreach(flag -Wl,-z,relro -Wl,-z,now)
  string(MAKE_C_IDENTIFIER "ORVANE_HAS${flag}" have)
  check_linker_flag(CXX ${flag} ${have})
  if(${have})
    add_link_options(${flag})
  endif()
endforeach()

# Checked variants of the string and memory functions (__memcpy_chk and
# kin). They need the optimiser to see object sizes, so Debug builds go
# without; so do sanitizer builds, whose interceptors already check these
# calls and which the checked variants would partly bypass. The -U drops
# a level the compiler may have predefined, which would clash with ours.
if(NOT ORVANE_SANITIZE AND NOT ORVANE_BUILD_FUZZ)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
