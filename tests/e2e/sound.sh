#!/usr/bin/env bash
# The real player against the local station, heard through a null sink:
# silent until the logo is clicked, the tone while playing, silence after the
# second click, the volume scale audibly turning the tone down and off, and
# playback coming back by itself after the stream server restarts.
#
# Usage: sound.sh PLAYER_EXECUTABLE
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
station="$root/scripts/station"
# shellcheck source-path=SCRIPTDIR
. "$here/desktop.sh"

# Window coordinates of the volume scale: x 330-366, y 55-181, its handle at
# the top for 100.
readonly SCALE_TOP_X=348 SCALE_TOP_Y=80

desk_begin "$player" desktop
desk_start_player "$player" "$root/assets"

expected_out="$DESK_TMP/expected.out"
printf 'Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!\n%.0s' 1 2 >"$expected_out"
check_output() {
  if ! cmp -s "$expected_out" "$DESK_TMP/player.out"; then
    desk_log "player stdout:" >&2
    cat "$DESK_TMP/player.out" >&2
    desk_fail "the player's output is not the two start-up lines"
  fi
}
check_output

# Polls one-second windows until the level fits (silent: below the silence
# bound; tone: above DESK_TONE_MIN; below X: under X) or DEADLINE seconds pass;
# then a two-second window must fit too. Prints that window's RMS.
wait_level() {
  local want="$1" deadline=$((SECONDS + $2)) level
  fits() {
    case "$want" in
      silent) desk_cmp "$1" "<" "$DESK_SILENCE_MAX" ;;
      tone) desk_cmp "$1" ">" "$DESK_TONE_MIN" ;;
      below:*) desk_cmp "$1" "<" "${want#below:}" && desk_cmp "$1" ">" "$DESK_SILENCE_MAX" ;;
    esac
  }
  while :; do
    desk_player_alive
    level="$(desk_window_rms 1)"
    fits "$level" && break
    ((SECONDS < deadline)) || {
      echo "$level"
      return 1
    }
  done
  level="$(desk_window_rms 2)"
  echo "$level"
  fits "$level"
}

desk_log "before any click"
level="$(desk_window_rms 2)"
desk_log "RMS idle: $level"
desk_cmp "$level" "<" "$DESK_SILENCE_MAX" || desk_fail "sound before the logo was clicked (RMS $level)"

desk_log "click the logo: play"
desk_click_logo
level="$(wait_level tone 15)" || desk_fail "no tone within 15 s of the first click (RMS $level)"
desk_log "RMS playing: $level"

desk_log "click the logo: stop"
desk_click_logo
level="$(wait_level silent 5)" || desk_fail "still sound after the second click (RMS $level)"
desk_log "RMS stopped: $level"

desk_log "click the logo: play again"
desk_click_logo
full="$(wait_level tone 15)" || desk_fail "no tone within 15 s of the third click (RMS $full)"
desk_log "RMS at scale 100: $full"

# A click on the handle gives the scale the keyboard without moving it; Home
# takes it to its top (100) and End to its bottom (0), as it is drawn; Page
# Down steps it down by 10.
desk_log "volume scale to 10"
desk_click $SCALE_TOP_X $SCALE_TOP_Y
desk_keys Home Next Next Next Next Next Next Next Next Next
bound="$(awk -v f="$full" 'BEGIN {print f * 0.6}')"
low="$(wait_level "below:$bound" 5)" || desk_fail "scale at 10 is not quieter than at 100 (RMS $low vs $full)"
ratio="$(awk -v a="$low" -v b="$full" 'BEGIN {printf "%.4f", a / b}')"
desk_log "RMS at scale 10: $low, ratio to 100: $ratio (expected $DESK_RATIO_LOW-$DESK_RATIO_HIGH)"
if ! desk_cmp "$ratio" ">=" "$DESK_RATIO_LOW" || ! desk_cmp "$ratio" "<=" "$DESK_RATIO_HIGH"; then
  desk_fail "volume ratio at scale 10 is $ratio, outside $DESK_RATIO_LOW-$DESK_RATIO_HIGH"
fi

desk_log "volume scale to 0"
desk_keys End
level="$(wait_level silent 5)" || desk_fail "sound with the scale at 0 (RMS $level)"
desk_log "RMS at scale 0: $level"

desk_log "volume scale back to 100"
desk_keys Home
level="$(wait_level tone 5)" || desk_fail "no tone with the scale back at 100 (RMS $level)"
desk_log "RMS at scale 100: $level"

# The server goes away under the playing player and comes back; the player
# must notice the drop and reconnect on its own.
desk_log "restart the stream server"
rec="$DESK_TMP/restart.raw"
desk_record_start "$rec"
sleep 1
pre_roll="$(desk_seconds "$rec")"
"$station" restart-server >"$DESK_TMP/restart.log" 2>&1 || {
  cat "$DESK_TMP/restart.log" >&2
  desk_fail "scripts/station restart-server failed"
}
server_back="$(desk_seconds "$rec")"
server_back_at=$SECONDS
desk_log "restart-server returned after $(awk -v a="$server_back" -v b="$pre_roll" 'BEGIN {printf "%.1f", a - b}') s"
# Recorded until 8 s after the server is back: the old connection ended
# with the old server, and what libVLC read ahead of it lasts a few seconds,
# so the tone from then on comes over a new connection.
while ((SECONDS < server_back_at + 8)); do
  desk_player_alive
  sleep 0.5
done
desk_record_stop

# Where the recording went quiet and where the tone came back, in quarters of
# a second from the moment of the restart.
total="$(desk_seconds "$rec")"
gap_start="" gap_end=""
t=0
while desk_cmp "$(awk -v t="$t" 'BEGIN {print t + 0.25}')" "<=" "$total"; do
  chunk="$(desk_rms "$rec" "$t" 0.25)"
  if [ -z "$gap_start" ]; then
    desk_cmp "$t" ">=" "$pre_roll" && desk_cmp "$chunk" "<" "$DESK_SILENCE_MAX" && gap_start="$t"
  elif desk_cmp "$chunk" ">" "$DESK_TONE_MIN"; then
    gap_end="$t"
    break
  fi
  t="$(awk -v t="$t" 'BEGIN {print t + 0.25}')"
done
# A player that is back before what it had read ahead runs out leaves no
# gap at all.
if [ -z "$gap_start" ]; then
  desk_log "no silent quarter second while the server restarted"
else
  [ -n "$gap_end" ] || desk_fail "the tone did not come back after the gap"
  desk_log "$(awk -v s="$gap_start" -v e="$gap_end" -v p="$pre_roll" \
    'BEGIN {printf "silent from %.2f s to %.2f s after the restart (gap %.2f s)", s - p, e - p, e - s}')"
fi
level="$(desk_window_rms 2)"
desk_log "RMS after the restart: $level"
desk_cmp "$level" ">" "$DESK_TONE_MIN" || desk_fail "the tone after the restart did not last (RMS $level)"

desk_player_alive
check_output
desk_log "all sound checks passed"
