#!/usr/bin/env bash
# Closing the real player through the window manager's close request while
# it plays: Cancel keeps it playing, OK ends the process at once with
# status 0. Usage: close.sh RADIO_PLAYER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
player="$1"

# shellcheck source-path=SCRIPTDIR source=desktop.sh
. "$here/desktop.sh"
desk_begin "$player" desktop
desk_start_player "$player" "$root/assets"

desk_click_logo  # play
sleep 4
desk_record "$DESK_TMP/playing.raw" 2
rms="$(desk_rms "$DESK_TMP/playing.raw")"
desk_log "playing, RMS $rms"
desk_cmp "$rms" ">" "$DESK_SILENCE_MAX" || desk_fail "no sound before closing"

# Waits for the question box and answers it with one key.
answer() {
  local box
  box="$(timeout 10 xdotool search --sync --name "Zakończenie programu!" | head -n1 || true)"
  [ -n "$box" ] || desk_fail "no question box"
  xdotool windowfocus --sync "$box"
  xdotool key "$1"
}

python3 "$here/wm_close.py" "$DESK_WINDOW"
answer Escape
sleep 1.5
desk_player_alive
desk_record "$DESK_TMP/cancelled.raw" 2
rms="$(desk_rms "$DESK_TMP/cancelled.raw")"
desk_log "after Cancel, RMS $rms"
desk_cmp "$rms" ">" "$DESK_SILENCE_MAX" || desk_fail "Cancel stopped the sound"

python3 "$here/wm_close.py" "$DESK_WINDOW"
answer Return
t0="$(date +%s%N)"
status=0
wait "$DESK_PLAYER_PID" || status=$?
ms=$((($(date +%s%N) - t0) / 1000000))
desk_log "after OK the process ended in $ms ms with status $status"
[ "$status" -eq 0 ] || desk_fail "exit status $status"
[ "$ms" -lt 2000 ] || desk_fail "the process took $ms ms to end"
lines="$(grep -c . "$DESK_TMP/player.out")"
[ "$lines" -eq 2 ] || desk_fail "standard output has $lines lines"
desk_log "ok"
