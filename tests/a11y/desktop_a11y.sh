#!/usr/bin/env bash
# The real player, or the window tests, on a private X server with a session
# bus and an accessibility bus of their own, as a screen reader meets them.
#
# Usage: desktop_a11y.sh screen-reader|keyboard RADIO_PLAYER
#        desktop_a11y.sh events WINDOW_TESTS
#   screen-reader  error mode's text, then in normal mode the names, roles,
#                  states and events that AT-SPI gives (atspi_check.py)
#   keyboard       real key presses (xdotool) read back through AT-SPI; the
#                  last one, Ctrl+Q answered with OK, must end the player
#   events         the window tests' accessibility events, which Qt raises
#                  only while an accessibility bus listens
# screen-reader and keyboard need the local station (scripts/station start)
# and the probe port.
set -euo pipefail
mode="${1:?usage: $0 MODE PROGRAM}" program="${2:?usage: $0 MODE PROGRAM}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
station="$root/scripts/station"
readonly FIRST_TITLE="Tesmora - Na żywo"

# shellcheck source-path=SCRIPTDIR source=../e2e/desktop.sh
. "$root/tests/e2e/desktop.sh"

check() { /usr/bin/python3 "$here/atspi_check.py" "$@"; }

case "$mode" in
  events)
    desk_begin "$program" offline x a11y
    cd "$root/assets"
    QT_QPA_PLATFORM=xcb RADIO_A11Y_BUS=1 "$program" --gtest_filter='DostepnoscTest.*'
    exit
    ;;
  screen-reader | keyboard) desk_begin "$program" x a11y pulse ;;
  *) desk_fail "unknown mode $mode" ;;
esac

desk_on_exit() { "$station" title "$FIRST_TITLE" >/dev/null 2>&1 || true; }
"$station" title "$FIRST_TITLE" >/dev/null

if [ "$mode" = screen-reader ]; then
  # No probe responder yet: the start-up finds no Internet, error mode.
  desk_start_player "$program" "$root/assets"
  check error-text "Brak Internetu!"
  kill "$DESK_PLAYER_PID"
  wait "$DESK_PLAYER_PID" 2>/dev/null || true
  desk_start_probe
  desk_start_player "$program" "$root/assets"
  check screen-reader "$station"
  desk_player_alive
  desk_log "ok"
  exit 0
fi

desk_start_probe
desk_start_player "$program" "$root/assets"
xdotool windowfocus --sync "$DESK_WINDOW"
check keyboard
# The last answer was OK: the process ends by itself, normally.
status=0
player_gone() { ! kill -0 "$DESK_PLAYER_PID" 2>/dev/null; }
desk_wait_until 5 player_gone || desk_fail "the player still runs after Ctrl+Q and OK"
wait "$DESK_PLAYER_PID" || status=$?
[ "$status" -eq 0 ] || desk_fail "exit status $status after Ctrl+Q and OK"
desk_log "ok"
