# Writes one square PNG for the hicolor icon theme out of the Windows icon.
# Run as a script at build time:
#   cmake -DCONVERT=<ImageMagick convert> -DICO=<file.ico> -DSIZE=<px> -DOUT=<file.png> -P icon-from-ico.cmake
# The frame of exactly SIZE x SIZE is taken as it is; when the icon has none,
# the largest frame is scaled down (or up) to SIZE.
cmake_minimum_required(VERSION 3.25)

foreach(var CONVERT ICO SIZE OUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "icon-from-ico: ${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${CONVERT}" "${ICO}" -format "%p %w %h\n" info:
  OUTPUT_VARIABLE frames
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "icon-from-ico: cannot read ${ICO}: ${err}")
endif()

set(exact "")
set(largest "")
set(largest_w 0)
string(REPLACE "\n" ";" frames "${frames}")
foreach(line IN LISTS frames)
  if(NOT line MATCHES "^([0-9]+) ([0-9]+) ([0-9]+)$")
    continue()
  endif()
  set(index ${CMAKE_MATCH_1})
  set(w ${CMAKE_MATCH_2})
  set(h ${CMAKE_MATCH_3})
  if(w EQUAL SIZE AND h EQUAL SIZE AND exact STREQUAL "")
    set(exact ${index})
  endif()
  if(w GREATER largest_w)
    set(largest ${index})
    set(largest_w ${w})
  endif()
endforeach()

if(NOT exact STREQUAL "")
  set(args "${ICO}[${exact}]")
elseif(NOT largest STREQUAL "")
  set(args "${ICO}[${largest}]" -filter Lanczos -resize "${SIZE}x${SIZE}!")
else()
  message(FATAL_ERROR "icon-from-ico: ${ICO} has no frames")
endif()

get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
# Same input, same bytes: no time stamps or text chunks in the PNG.
execute_process(
  COMMAND "${CONVERT}" ${args} -strip -define "png:exclude-chunks=date,time,tEXt,zTXt,iTXt"
          "PNG32:${OUT}"
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "icon-from-ico: cannot write ${OUT}: ${err}")
endif()
