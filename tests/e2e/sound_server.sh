#!/usr/bin/env bash
# The real player and a sound server that goes away, as a desktop's does
# when it crashes or is restarted by an update. One player, three episodes:
#
# 1. The listener clicks play while no sound server runs; one starts 20 s
#    later: the tone must reach its null sink within 5 s, and meanwhile the
#    player must not open the stream again.
# 2. The server is killed (SIGKILL) while the radio plays and a new one
#    starts on the same socket 5 s later: the tone must be back within 5 s
#    of its start, MPRIS must answer Playing throughout, and libVLC must open
#    the stream once for the whole episode.
# 3. The server is killed again and the listener stops the radio
#    (playerctl stop) while it is away: when it returns, no sound and no
#    stream connection.
# libVLC's connections are read from the station's access log (title
# requests apart: libcurl's). The times are printed.
#
# Usage: sound_server.sh PLAYER_EXECUTABLE
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/desktop.sh"

readonly BACK_LIMIT=5 # seconds from the server's start to the tone
access_log="${STATION_DIR:-/tmp/tesmora-station}/log/access.log"

desk_init
[ -x "$player" ] || desk_fail "no player executable at $player"
desk_station_live || desk_fail "the local station is not live (scripts/station start)"
[ -r "$access_log" ] || desk_fail "no station access log at $access_log"

desk_start_x
desk_start_session_bus
desk_start_probe
desk_pulse_env
desk_start_player "$player" "$root/assets"
desk_wait_until 10 desk_quiet playerctl -p tesmora status || desk_fail "no MPRIS service"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.1f", b - a}'; }

# Polls half-second windows until the tone is on the null sink; fails after
# SECONDS. Prints the seconds since START.
wait_tone() {
  local start="$1" deadline=$((SECONDS + $2)) level
  while :; do
    desk_player_alive
    level="$(desk_window_rms 0.5)"
    desk_cmp "$level" ">" "$DESK_TONE_MIN" && break
    ((SECONDS < deadline)) || return 1
  done
  since "$start"
}

# Asks MPRIS every half second while COMMAND runs in the background; every
# answer must be Playing. Ends when COMMAND does.
mpris_playing_while() {
  "$@" &
  local job=$! answer
  while kill -0 "$job" 2>/dev/null; do
    answer="$(timeout 2 playerctl -p tesmora status 2>&1 || echo "no answer")"
    [ "$answer" = Playing ] || desk_fail "MPRIS said '$answer' while the sound server was away"
    sleep 0.5
  done
  wait "$job"
}

kill_pulse() {
  kill -KILL "$DESK_PULSE_PID"
  wait "$DESK_PULSE_PID" 2>/dev/null || true
}

log_lines_before="$(wc -l <"$access_log")"
t0="$(now)"

desk_log "1. play with no sound server"
desk_click_logo
clicked="$(now)"
sleep 20
desk_player_alive
start1="$(now)"
desk_start_pulse
took="$(wait_tone "$start1" 15)" || desk_fail "no tone within 15 s of the sound server's start"
desk_log "tone $took s after the sound server started"
desk_cmp "$took" "<=" "$BACK_LIMIT" || desk_fail "the tone came $took s after the server started (limit $BACK_LIMIT s)"

desk_log "2. the sound server killed while playing, a new one 5 s later"
kill2="$(now)"
kill_pulse
mpris_playing_while sleep 5
start2="$(now)"
desk_start_pulse
took="$(mpris_playing_while wait_tone "$start2" 15)" || desk_fail "no tone within 15 s of the sound server's return"
desk_log "tone $took s after the sound server came back"
desk_cmp "$took" "<=" "$BACK_LIMIT" || desk_fail "the tone came $took s after the server came back (limit $BACK_LIMIT s)"
mpris_playing_while sleep 5
end2="$(now)"

desk_log "3. the sound server killed, the radio stopped while it is away"
kill_pulse
sleep 2
playerctl -p tesmora stop
stop3="$(now)"
sleep 3
desk_start_pulse
sleep 10
level="$(desk_window_rms 2)"
desk_log "RMS after the server's return: $level"
desk_cmp "$level" "<" "$DESK_SILENCE_MAX" || desk_fail "sound after the server returned to a stopped radio (RMS $level)"
[ "$(playerctl -p tesmora status)" = Stopped ] || desk_fail "MPRIS does not say Stopped"
desk_player_alive
end3="$(now)"

# The player ends, so that Icecast writes its last connections to the log.
kill -TERM "$DESK_PLAYER_PID"
wait "$DESK_PLAYER_PID" 2>/dev/null || true
desk_wait_until 10 bash -c "[ \"\$(tail -n +$((log_lines_before + 1)) '$access_log' | grep -c VLC)\" -gt 0 ]" || true
sleep 1

# libVLC's stream opens since the first click: each open may take more than
# one connection at once, so connections that begin within a second of one
# another are one open. Printed as seconds since the test's start.
opens="$(tail -n +$((log_lines_before + 1)) "$access_log" | python3 -c '
import re, sys, datetime
t0 = float(sys.argv[1])
starts = []
for line in sys.stdin:
    m = re.search(r"\[([^\]]+)\] \"GET /stream[^\"]*\" \d+ \d+ \"[^\"]*\" \"([^\"]*)\" (\d+)", line)
    if not m or "VLC" not in m.group(2):
        continue
    end = datetime.datetime.strptime(m.group(1), "%d/%b/%Y:%H:%M:%S %z").timestamp()
    starts.append(end - int(m.group(3)) - t0)
starts.sort()
opens = []
for s in starts:
    if not opens or s - opens[-1][-1] > 1.5:
        opens.append([s])
    else:
        opens[-1].append(s)
print(" ".join("%.0f" % o[0] for o in opens))
' "$t0")"
rel() { awk -v a="$1" -v b="$t0" 'BEGIN {printf "%.1f", a - b}'; }
desk_log "libVLC's stream opens at $opens s; clicked at $(rel "$clicked"), server 1 at $(rel "$start1")," \
  "killed at $(rel "$kill2"), back at $(rel "$start2"), stopped at $(rel "$stop3")"
# Whole seconds in the log: each bound keeps a second and a half of room.
count_between() { awk -v a="$1" -v b="$2" '{for (i = 1; i <= NF; i++) if ($i + 0 > a && $i + 0 < b) n++} END {print n + 0}' <<<"$opens"; }
n="$(count_between "$(awk -v c="$(rel "$clicked")" 'BEGIN {print c + 1.5}')" "$(awk -v s="$(rel "$start1")" 'BEGIN {print s - 1.5}')")"
[ "$n" -eq 0 ] || desk_fail "$n stream opens while no sound server ran"
n="$(count_between "$(awk -v s="$(rel "$start1")" 'BEGIN {print s - 1.5}')" "$(rel "$kill2")")"
[ "$n" -eq 1 ] || desk_fail "$n stream opens after the first server started (expected 1)"
n="$(count_between "$(rel "$kill2")" "$(rel "$end2")")"
[ "$n" -eq 1 ] || desk_fail "$n stream opens for the server's restart (expected 1)"
n="$(count_between "$(awk -v s="$(rel "$stop3")" 'BEGIN {print s + 1.5}')" "$(rel "$end3")")"
[ "$n" -eq 0 ] || desk_fail "$n stream opens after the listener's stop"

# libVLC's failing output writes the same error dozens of times a second:
# standard error gets it once per run of repeats, and none of libVLC's
# debug lines.
vlc_lines() { grep -E ' (error|warning): ' "$DESK_TMP/player.err" || true; }
desk_log "libVLC's lines on standard error: $(vlc_lines | wc -l), audio output errors among them:" \
  "$(vlc_lines | grep -c 'audio output error' || true)"
[ -z "$(vlc_lines | uniq -d)" ] || desk_fail "a line of libVLC's repeated on standard error: $(vlc_lines | uniq -d | head -n1)"
! grep -q ' debug: ' "$DESK_TMP/player.err" || desk_fail "libVLC's debug lines on standard error"
desk_log "all sound server checks passed"
