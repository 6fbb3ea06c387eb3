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
#   share/doc/tesmora-player/       copyright
#
# The program has its data directory compiled in (RADIO_DATA_DIR in
# src/gui/CMakeLists.txt), and the launcher names it too, both from the
# prefix given when configuring. The package installs under that same prefix,
# so a package for the system is configured with -DCMAKE_INSTALL_PREFIX=/usr.

include(GNUInstallDirs)

set(RADIO_APP_ID "pl.tesmora.Player")
set(RADIO_PACKAGE "tesmora-player")
set(RADIO_ICON_NAME "${RADIO_PACKAGE}")
# The X11 window class Qt gives the window: the executable's name.
set(RADIO_WM_CLASS "radio_player")
set(RADIO_DATADIR "${CMAKE_INSTALL_DATADIR}/${RADIO_PACKAGE}")
set(RADIO_FULL_DATADIR "${CMAKE_INSTALL_FULL_DATADIR}/${RADIO_PACKAGE}")
set(RADIO_ICON_SIZES 16 32 48 256)

set(_radio_data "${PROJECT_SOURCE_DIR}/data")
set(_radio_out "${PROJECT_BINARY_DIR}/data")

# --- program and pictures ----------------------------------------------------
install(TARGETS radio_player RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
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
configure_file("${_radio_data}/${RADIO_PACKAGE}.desktop.in" "${_radio_out}/${RADIO_PACKAGE}.desktop" @ONLY)
install(FILES "${_radio_out}/${RADIO_PACKAGE}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_radio_data}/${RADIO_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# --- licence, where Debian looks for it --------------------------------------------
install(FILES "${_radio_data}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${RADIO_PACKAGE}")

# --- Debian package ----------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${RADIO_PACKAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tesmora")
set(CPACK_PACKAGE_CONTACT "Tesmora <radio@tesmora.pl>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for the Tesmora internet radio station")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tesmora.pl/")
# CPack puts the summary above this text and indents it.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tesmora Player is a small desktop player for one station, the Tesmora"
  "internet radio, with a Polish user interface: the title on air, a logo"
  "button that starts and stops the music, a volume scale, a VU meter and"
  "a clock. Playback goes through libVLC.")
# The libraries the program links (Qt, curl, the C++ run time) come from
# dpkg-shlibdeps. libVLC is opened at run time, so shlibdeps cannot see it or
# the plugins it needs for HTTP, MP3 and PulseAudio; the window's fonts are
# named in the code. The X11 platform plugin is part of libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libvlc5, vlc-plugin-base, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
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
