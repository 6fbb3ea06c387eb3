# Hardening as a distribution builds its packages: stack protector,
# fortified libc calls, stack-clash and control-flow protection, format
# warnings that fail on a format-security fault, RELRO with immediate
# binding, and position-independent executables.
#
# Where dpkg-buildflags exists its hardening set is taken: what it adds to
# the flags with DEB_BUILD_MAINT_OPTIONS=hardening=+all over hardening=-all
# (so its -g, -O2 and path maps stay out). The set written out below fills
# in what an older dpkg does not give yet and stands alone where there is no
# dpkg; each of its flags is kept only when the compiler takes it.
#
# Every target of the project gets the flags, in every configuration;
# _FORTIFY_SOURCE only in the optimised ones, as it works through the
# optimiser (and glibc warns without it). The fuzz build and any build with
# sanitizers in its flags keep their own: FORTIFY's checked calls and
# AddressSanitizer's interceptors do not mix.

option(RADIO_HARDENING "Build with the distribution's hardening flags" ON)
if(NOT RADIO_HARDENING OR RADIO_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(_radio_compile "")
set(_radio_link "")

find_program(RADIO_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(RADIO_DPKG_BUILDFLAGS)
if(RADIO_DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    foreach(_set all none)
      set(_switch +all)
      if(_set STREQUAL "none")
        set(_switch -all)
      endif()
      execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=hardening=${_switch}"
                "${RADIO_DPKG_BUILDFLAGS}" --get ${_kind}
        OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(_${_set} UNIX_COMMAND "${_flags}")
    endforeach()
    if(_none)
      list(REMOVE_ITEM _all ${_none})
    endif()
    if(_kind STREQUAL "LDFLAGS")
      list(APPEND _radio_link ${_all})
    else()
      list(APPEND _radio_compile ${_all})
    endif()
  endforeach()
endif()

# The set written out. A macro given by dpkg (its FORTIFY level) is kept.
foreach(_flag -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fstack-clash-protection -fcf-protection
              -Wformat -Werror=format-security)
  string(REGEX REPLACE "=.*" "" _name "${_flag}")
  if(_flag MATCHES "^-D" AND _radio_compile MATCHES "(^|;)${_name}(=|;|$)")
    continue()
  endif()
  if(NOT _flag IN_LIST _radio_compile)
    string(MAKE_C_IDENTIFIER "RADIO_CXX_TAKES${_flag}" _check)
    check_cxx_compiler_flag("${_flag}" ${_check})
    if(${_check})
      list(APPEND _radio_compile "${_flag}")
    endif()
  endif()
endforeach()
foreach(_flag -Wl,-z,relro -Wl,-z,now)
  if(NOT _flag IN_LIST _radio_link)
    string(MAKE_C_IDENTIFIER "RADIO_LD_TAKES${_flag}" _check)
    check_linker_flag(CXX "${_flag}" ${_check})
    if(${_check})
      list(APPEND _radio_link "${_flag}")
    endif()
  endif()
endforeach()

set(_radio_fortify "${_radio_compile}")
list(FILTER _radio_fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE")
list(FILTER _radio_compile EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
add_compile_options(${_radio_compile} "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${_radio_fortify}>")
add_link_options(${_radio_link})

# Position-independent code everywhere, and executables linked as PIE.
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

list(JOIN _radio_compile " " _shown)
list(JOIN _radio_link " " _shown_link)
message(STATUS "Hardening: ${_shown} ${_radio_fortify} (optimised builds); linking: ${_shown_link}, PIE")
