# Installation as a desktop program and the Debian package made from it.
#
#   cmake --install <build> [--prefix <dir>]
#   cpack -G DEB --config <build>/CPackConfig.cmake
#
# Installed tree (paths below the prefix, GNU layout):
#   bin/radio_player
#   share/tesmora-player/           tesmora.ico, tesmora.png, vumeter.gif
#   share/applications/             tesmora-player.desktop (starts in share/tesmora-player,
#                                   where the window finds its two pictures)
#   share/metainfo/                 pl.tesmora.Player.metainfo.xml
#   share/icons/hicolor/NxN/apps/   tesmora-player.png for 16, 32, 48 and 256 px
#   share/man/man1/                 radio_player.1.gz (the manual page, in Polish)
#   share/doc/tesmora-player/       copyright, changelog.Debian.gz
#   share/lintian/overrides/        tesmora-player (tags that cannot apply, with reasons)
#
# The program has its data directory compiled in (RADIO_FULL_DATADIR in
# CMakeLists.txt), and the launcher names it too, both from the prefix given
# when configuring. The package installs under that same prefix, so a
# package for the system is configured with -DCMAKE_INSTALL_PREFIX=/usr.
# The names below come from the program's identity in CMakeLists.txt.

set(RADIO_APP_ID "pl.tesmora.Player")
# The package, the launcher and the icon share the desktop id, which the
# program gives the desktop (Konfiguracja::id_pulpitu).
set(RADIO_PACKAGE "${RADIO_DESKTOP_ID}")
set(RADIO_ICON_NAME "${RADIO_DESKTOP_ID}")
# The X11 window class Qt gives the window: the executable's name.
set(RADIO_WM_CLASS "radio_player")
set(RADIO_ICON_SIZES 16 32 48 256)

set(_radio_data "${PROJECT_SOURCE_DIR}/data")
set(_radio_out "${PROJECT_BINARY_DIR}/data")

# --- program and pictures ----------------------------------------------------
install(TARGETS radio_player RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install (CPack strips) also drops the compiler's version notes,
# as dh_strip does.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/radio_player\"
        RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"objcopy could not remove .comment from radio_player\")
      endif()
    endif()")
endif()
install(FILES
    "${PROJECT_SOURCE_DIR}/assets/tesmora.ico"
    "${PROJECT_SOURCE_DIR}/assets/tesmora.png"
    "${PROJECT_SOURCE_DIR}/assets/vumeter.gif"
  DESTINATION "${RADIO_DATADIR}")

# --- hicolor icons, taken out of tesmora.ico when building ---------------------
# ImageMagick 6 calls it convert, 7 magick; both read "file.ico[N]".
find_program(RADIO_CONVERT NAMES convert magick
  DOC "ImageMagick, to turn tesmora.ico into the PNG icons that are installed")
if(NOT RADIO_CONVERT)
  message(FATAL_ERROR "ImageMagick (convert) is needed to build the icons: apt-get install imagemagick")
endif()

set(_radio_icons "")
foreach(size IN LISTS RADIO_ICON_SIZES)
  set(png "${_radio_out}/icons/hicolor/${size}x${size}/apps/${RADIO_ICON_NAME}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND "${CMAKE_COMMAND}" "-DCONVERT=${RADIO_CONVERT}" "-DICO=${PROJECT_SOURCE_DIR}/assets/tesmora.ico"
            "-DSIZE=${size}" "-DOUT=${png}" -P "${_radio_data}/icon-from-ico.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/assets/tesmora.ico" "${_radio_data}/icon-from-ico.cmake"
    COMMENT "Icon ${size}x${size} from tesmora.ico"
    VERBATIM)
  list(APPEND _radio_icons "${png}")
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(radio_icons ALL DEPENDS ${_radio_icons})

# --- launcher and AppStream metadata ---------------------------------------------
configure_file("${_radio_data}/${RADIO_DESKTOP_ID}.desktop.in" "${_radio_out}/${RADIO_DESKTOP_ID}.desktop" @ONLY)
install(FILES "${_radio_out}/${RADIO_DESKTOP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_radio_data}/${RADIO_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# --- what the package needs ---------------------------------------------------------
# One list each for the control file's Depends and Recommends and for the
# manual page; README and the Debian changelog name the same packages, and
# the install test holds all four to the package. The libraries the program
# links (Qt, curl, the C++ run time) come on top from dpkg-shlibdeps. libVLC
# is opened at run time, so shlibdeps cannot see it or the plug-ins it needs
# for HTTP, MP3 and PulseAudio; the window's fonts are named in the code.
# The X11 platform plug-in is part of libqt6gui6. libvlc-bin keeps VLC's
# plug-in cache up to date (without it libVLC scans every plug-in at each
# start), xdg-utils opens the station's site, and qt6-translations-l10n gives
# Qt's own buttons and dialogs in Polish. Recommended: qt6-wayland for a
# native window on Wayland desktops (without it Qt falls back to XWayland),
# fonts-dejavu-core for the fonts the window falls back on, and
# ca-certificates for https stations, checked against its CA bundle.
set(RADIO_DEB_DEPENDS libvlc5 libvlc-bin vlc-plugin-base xdg-utils qt6-translations-l10n fonts-liberation)
set(RADIO_DEB_RECOMMENDS qt6-wayland fonts-dejavu-core ca-certificates)
# The manual page's text: bold names, hyphens as roff wants them.
foreach(_kind DEPENDS RECOMMENDS)
  list(TRANSFORM RADIO_DEB_${_kind} REPLACE "-" "\\\\-" OUTPUT_VARIABLE _names)
  list(TRANSFORM _names PREPEND "\\fB")
  list(TRANSFORM _names APPEND "\\fR")
  list(JOIN _names ", " RADIO_MAN_${_kind})
endforeach()

# --- licence, changelog and manual page, where Debian looks for them ----------------
# The package's version is the program's with a Debian revision: its changelog
# is changelog.Debian.gz, and the newest entry names exactly that version.
set(RADIO_DEBIAN_REVISION 1)
set(RADIO_PACKAGE_VERSION "${PROJECT_VERSION}-${RADIO_DEBIAN_REVISION}")
file(STRINGS "${_radio_data}/changelog.Debian" _radio_changelog)
list(GET _radio_changelog 0 _radio_changelog_head)
if(NOT _radio_changelog_head MATCHES "^${RADIO_PACKAGE} \\(([^)]+)\\) "
   OR NOT CMAKE_MATCH_1 STREQUAL RADIO_PACKAGE_VERSION)
  message(FATAL_ERROR "data/changelog.Debian: the newest entry must be ${RADIO_PACKAGE_VERSION}, "
                      "it is: ${_radio_changelog_head}")
endif()
# The manual page is dated like the newest changelog entry (" -- who  Tue, 15 Dec 2026 ...").
set(RADIO_MAN_DATE "")
foreach(line IN LISTS _radio_changelog)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(_day ${CMAKE_MATCH_1})
    set(_year ${CMAKE_MATCH_3})
    set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND _months "${CMAKE_MATCH_2}" _month)
    math(EXPR _month "${_month} + 1")
    string(LENGTH "${_day}" _n)
    if(_n EQUAL 1)
      set(_day "0${_day}")
    endif()
    if(_month LESS 10)
      set(_month "0${_month}")
    endif()
    set(RADIO_MAN_DATE "${_year}-${_month}-${_day}")
    break()
  endif()
endforeach()
if(RADIO_MAN_DATE STREQUAL "")
  message(FATAL_ERROR "data/changelog.Debian: no date in the newest entry's trailer line")
endif()

# The page states the addresses this build was made with.
configure_file("${_radio_data}/radio_player.1.in" "${_radio_out}/radio_player.1" @ONLY)

# Both compressed the Debian way: best compression, no name or time stamp.
find_program(RADIO_GZIP gzip REQUIRED)
set(_radio_docs "")
foreach(pair "${_radio_out}/radio_player.1|man/radio_player.1"
             "${_radio_data}/changelog.Debian|doc/changelog.Debian")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 in)
  list(GET pair 1 out)
  set(out "${_radio_out}/${out}")
  add_custom_command(OUTPUT "${out}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${in}" "${out}"
    COMMAND "${RADIO_GZIP}" -9nf "${out}"
    DEPENDS "${in}"
    COMMENT "Compressing ${out}"
    VERBATIM)
  list(APPEND _radio_docs "${out}.gz")
endforeach()
add_custom_target(radio_docs ALL DEPENDS ${_radio_docs})
install(FILES "${_radio_out}/man/radio_player.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_radio_data}/copyright" "${_radio_out}/doc/changelog.Debian.gz"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${RADIO_PACKAGE}")
# The lintian tags that cannot apply to a package made this way, each with its reason.
install(FILES "${_radio_data}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
  RENAME "${RADIO_PACKAGE}")

# --- Debian package ----------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${RADIO_PACKAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${RADIO_DEBIAN_REVISION}")
set(CPACK_PACKAGE_VENDOR "${RADIO_STATION}")
set(CPACK_PACKAGE_CONTACT "${RADIO_STATION} <radio@tesmora.pl>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for the ${RADIO_STATION} internet radio station")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tesmora.pl/")
# CPack puts the summary above this text and indents it.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "${RADIO_PROGRAM_NAME} is a small desktop player for one station, the ${RADIO_STATION}"
  "internet radio, with a Polish user interface: the title on air, a logo"
  "button that starts and stops the music, a volume scale, a VU meter and"
  "a clock. Playback goes through libVLC.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN RADIO_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN RADIO_DEB_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "/_CPack_Packages/")

# Read by cpack once for each generator: the .deb installs under the prefix
# the program was built for (the source archive keeps its plain layout).
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectOptions.cmake")
file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" @ONLY CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "@CMAKE_INSTALL_PREFIX@")
endif()
]])

include(CPack)
