#!/usr/bin/env bash
# The real player across a machine's sleep, on a clean link (20 ms each way):
# while the radio plays, the player is frozen (SIGSTOP) and every packet on
# the link dropped for 120 s, then both undone at once, as a laptop's lid
# closed and opened again meets it; the station gives up on the silent
# listener meanwhile. Two kinds, side by side in namespaces of their own:
#
#   logind  a stand-in for logind on the bus that the player takes for the
#           system bus announces PrepareForSleep(true) before and (false)
#           after: the sound must be back within 2 s of waking
#   none    nothing owns logind's name: the player's watch alone finds the
#           dead stream; the sound must still come back (within 20 s)
#
# "Back" is the start of the sound that lasts: what the dead connection had
# read ahead may play for a moment after waking and does not count. The
# times and libVLC's stream connections after waking are printed.
#
# Usage: wake.sh PLAYER_EXECUTABLE [logind|none]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/link_kit.sh"
link_test_kind logind none -- "$@"
kind="$LINK_KIND"
case "$kind" in
  logind) readonly BACK_LIMIT=2 ;;
  none) readonly BACK_LIMIT=20 ;;
esac

readonly DELAY_MS=20 SLEEP_SECONDS="${WAKE_SLEEP_SECONDS:-120}"
# After waking the sound is watched this long; what sounds at its end must
# have lasted since it came back.
readonly WATCH_SECONDS=25

announce() { [ "$kind" != logind ] || link_announce "$1"; }

link_start_playing "$DELAY_MS" "$kind"
levels="$LINK_LEVELS"
sleep 5

desk_log "the machine sleeps for $SLEEP_SECONDS s"
announce sleep
slept_mark="$(link_mark "$levels")"
kill -STOP "$DESK_PLAYER_PID"
link_hole on
sleep "$SLEEP_SECONDS"
link_hole off
woke="$(now)"
wake_mark="$(link_mark "$levels")"
announce wake
kill -CONT "$DESK_PLAYER_PID"
[ -n "$(link_sound_lost "$levels" "$slept_mark" "$wake_mark")" ] ||
  desk_fail "the sound went on while the player was frozen: no sleep"
desk_log "woken; watching the sound for $WATCH_SECONDS s"
sleep "$WATCH_SECONDS"
desk_player_alive
end_mark="$(link_mark "$levels")"

# The last silent window after waking; the sound after it is the sound
# that came back.
back="$(awk -v from="$wake_mark" -v until="$end_mark" -v quiet="$DESK_SILENCE_MAX" -v ms="$LINK_WINDOW_MS" '
  NR <= from {next}
  NR > until {exit}
  $1 <= quiet {last = NR}
  END {
    if (last == until) exit
    printf "%.1f", (last ? last - from : 0) * ms / 1000
  }' "$levels")"
tries="$(link_stream_connections "$woke")"
[ -n "$back" ] || desk_fail "no sound $WATCH_SECONDS s after waking"
desk_log "sound back $back s after waking; libVLC's stream connections since: $tries"
desk_cmp "$back" "<=" "$BACK_LIMIT" || desk_fail "the sound came back $back s after waking (limit $BACK_LIMIT s)"
desk_log "all $kind wake checks passed in ${SECONDS} s"
