#!/usr/bin/env bash
# The real player through outages on a clean link (20 ms each way, no loss),
# as a listener meets them: the sound must come back by itself soon after
# the network or the station does, and a listener's stop must end the
# player's tries to reconnect. Two outages in a row of one kind:
#
#   hole     every packet on the link dropped for 20 s (a black hole, as a
#            Wi-Fi drop is: nobody learns of it, no reset)
#   station  the station's server (Icecast and its source) stopped for 40 s,
#            then started again
#
# The black hole's length: the server's side, which was sending when the
# packets began to drop, sends again when TCP's retransmission timer runs
# out, and that timer doubles from about a quarter of a second on this link:
# tries come about 15, 30.5, 61 s after the drop began. A hole that ends just
# before one of them is mended by TCP alone and hides a player that waits;
# 20 s ends 10 s before the next try.
#
# 1. The player plays; the outage begins; MPRIS must answer throughout and
#    say Playing; the outage ends; the sound must be back within 5 s of the
#    link's return or of the station's mount being live again.
# 2. The same outage again; after 12 s of it the listener stops the player
#    through MPRIS (playerctl stop); the outage ends 8 s later. From a second
#    after the stop to 12 s after the outage's end the player must make no
#    stream connection (libVLC's, counted by the client's forwarder, which
#    takes every attempt even while the link drops its packets) and play no
#    sound.
# Recovery times, the tries during the outages and MPRIS's answer times are
# printed.
#
# Usage: outage.sh PLAYER_EXECUTABLE [hole|station]
#   without a kind, both kinds run side by side, each in namespaces of its
#   own (they mostly wait), and their reports follow one another.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/link_kit.sh"
link_test_kind hole station -- "$@"
kind="$LINK_KIND"
case "$kind" in
  hole) readonly OUTAGE_SECONDS=20 ;;
  station) readonly OUTAGE_SECONDS=40 ;;
esac

readonly DELAY_MS=20
# The sound must be back within this many seconds of the outage's end.
readonly BACK_LIMIT=5
# A late recovery is waited for this long, so that its time is reported.
readonly BACK_WAIT=40
# The second outage: the stop comes this many seconds into it, the outage
# ends this many seconds after the stop, and the player is watched for this
# many seconds after that.
readonly STOP_AFTER=12 STOP_BEFORE_END=8 WATCH_AFTER_END=12
# An attempt that the player began before the stop may reach the forwarder
# a moment after it; what begins later than this after the stop is a try.
readonly STOP_GRACE=1

mpris() { timeout 10 playerctl --player=tesmora "$@" 2>/dev/null; }

# Reads MPRIS's PlaybackStatus every 2 s until SECONDS have passed since
# FROM; every answer must come and say Playing. Adds the answer times to
# MPRIS_MS and every other answer to MPRIS_WRONG.
watch_mpris() {
  local from="$1" seconds="$2" asked got
  while desk_cmp "$(since "$from")" "<" "$seconds"; do
    asked="$(now)"
    got="$(mpris status || true)"
    MPRIS_MS+=("$(awk -v a="$asked" -v b="$(now)" 'BEGIN {printf "%.0f", 1000 * (b - a)}')")
    [ "$got" = Playing ] || MPRIS_WRONG+=("'$got' after $(since "$from") s")
    sleep "$(awk -v s="$seconds" -v e="$(since "$from")" 'BEGIN {r = s - e; print (r > 2 ? 2 : (r > 0 ? r : 0))}')"
  done
}

# --- 1. the outage and the return -------------------------------------------

link_start_playing "$DELAY_MS"
levels="$LINK_LEVELS"
sleep 3

MPRIS_MS=()
MPRIS_WRONG=()
began="$(now)"
link_outage_begin "$kind"
begin_mark="$(link_mark "$levels")"
desk_log "outage ($kind) for $OUTAGE_SECONDS s"
watch_mpris "$began" "$OUTAGE_SECONDS"
tries="$(link_stream_connections "$began")"
link_outage_end "$kind"
back_mark="$(link_mark "$levels")"
lost="$(link_sound_lost "$levels" "$begin_mark" "$back_mark")"
[ -n "$lost" ] || desk_fail "the sound did not stop during the outage: the outage is not one"
desk_log "outage over; the sound had stopped $lost s after it began; the player tried $tries stream connections meanwhile"
desk_log "MPRIS answered PlaybackStatus during the outage in (ms): ${MPRIS_MS[*]}"
what="the link's return"
[ "$kind" = hole ] || what="the station's mount was live again"
if recovery="$(link_wait_sound "$levels" "$back_mark" "$BACK_WAIT")"; then
  desk_log "sound back $recovery s after $what"
else
  recovery=""
  desk_log "NO sound within $BACK_WAIT s of the outage's end"
fi
link_outage_settled

# --- 2. a stop during the outage ----------------------------------------------

began="$(now)"
link_outage_begin "$kind"
desk_log "second outage; the listener stops the player after $STOP_AFTER s"
sleep "$STOP_AFTER"
desk_log "the player tried $(link_stream_connections "$began") stream connections in the first $STOP_AFTER s"
asked="$(now)"
mpris stop || desk_fail "MPRIS did not take Stop during the outage"
stopped="$(now)"
desk_log "Stop answered in $(awk -v a="$asked" -v b="$stopped" 'BEGIN {printf "%.0f", 1000 * (b - a)}') ms"
stop_mark="$(link_mark "$levels")"
sleep "$STOP_BEFORE_END"
[ "$(mpris status || true)" = Stopped ] || desk_fail "MPRIS does not say Stopped after the stop"
link_outage_end "$kind"
desk_log "outage over; watching the stopped player for $WATCH_AFTER_END s"
sleep "$WATCH_AFTER_END"
link_outage_settled
after_stop="$(link_stream_connections "$(awk -v s="$stopped" -v g="$STOP_GRACE" 'BEGIN {printf "%.3f", s + g}')")"
sounding="$(link_sounding_windows "$levels" $((stop_mark + 1000 * STOP_GRACE / LINK_WINDOW_MS)))"
desk_log "after the stop: $after_stop stream connections, $sounding windows with sound"
total="$(link_stream_connections 0)"
desk_log "stream connections in the whole run: $total"

failed=""
[ ${#MPRIS_WRONG[@]} -eq 0 ] || { desk_log "FAIL: MPRIS did not say Playing during the outage: ${MPRIS_WRONG[*]}"; failed=yes; }
[ "$total" -gt 0 ] || { desk_log "FAIL: no stream connection counted at all: the count does not see the player"; failed=yes; }
if [ -z "$recovery" ] || ! desk_cmp "$recovery" "<=" "$BACK_LIMIT"; then
  desk_log "FAIL: the sound was not back within $BACK_LIMIT s of the outage's end (${recovery:-never within $BACK_WAIT} s)"
  failed=yes
fi
[ "$after_stop" -eq 0 ] || { desk_log "FAIL: $after_stop stream connections after the listener's stop"; failed=yes; }
[ "$sounding" -eq 0 ] || { desk_log "FAIL: sound after the listener's stop ($sounding windows)"; failed=yes; }
[ -z "$failed" ] || exit 1
desk_log "all $kind outage checks passed in ${SECONDS} s"
