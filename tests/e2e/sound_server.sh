#!/usr/bin/env bash
# The real player and a sound server that goes away, as a desktop's does
# when it crashes or is restarted by an update, on PulseAudio or on PipeWire
# as most desktops run it (pipewire, WirePlumber, pipewire-pulse). One
# player, one run of episodes:
#
# 1. The listener clicks play while no sound server runs; one starts 20 s
#    later: the tone must reach its null sink within 5 s, and meanwhile the
#    player must not open the stream again.
# 2. The server goes away while the radio plays and comes back 5 s later,
#    once per way it goes away (below): the tone must be back within 5 s of
#    its return, MPRIS must answer Playing throughout, and libVLC must open
#    the stream once for each.
# 3. The server is killed again and the listener stops the radio
#    (playerctl stop) while it is away: when it returns, no sound and no
#    stream connection.
#
# The ways, by SERVER:
#   pulseaudio       PulseAudio killed (SIGKILL), a new one on the same socket
#   pipewire         all three daemons killed and started again in their
#                    order; pipewire-pulse alone killed and started again;
#                    then the default sink unplugged (the tone must move to
#                    the spare sink within 5 s, with no new stream)
#   pipewire-socket  pipewire-pulse killed while its socket is held, as
#                    systemd's pipewire-pulse.socket holds it (episode 1 is
#                    left out: the held socket answers before any server)
# libVLC's connections are read from the station's access log (title
# requests apart: libcurl's). The times are printed, and the player's exit
# status when it ends by itself.
#
# Usage: sound_server.sh PLAYER_EXECUTABLE [SERVER]   (SERVER: pulseaudio)
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE [pulseaudio|pipewire|pipewire-socket]}"
server="${2:-pulseaudio}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/desktop.sh"

readonly BACK_LIMIT=5 # seconds from the server's return to the tone
access_log="${STATION_DIR:-/tmp/tesmora-station}/log/access.log"

case "$server" in
  pulseaudio | pipewire | pipewire-socket) ;;
  *) echo "unknown sound server '$server'" >&2; exit 2 ;;
esac

desk_begin "$player"
[ -r "$access_log" ] || desk_fail "no station access log at $access_log"

# A player that ends by itself says how: its exit status, and a core in its
# working folder where the kernel's pattern writes one there.
ulimit -c unlimited 2>/dev/null || true
player_ended=""
player_epitaph() {
  [ -n "${DESK_PLAYER_PID:-}" ] && [ -z "$player_ended" ] || return 0
  local state code=0
  state="$(awk '{print $3}' "/proc/$DESK_PLAYER_PID/stat" 2>/dev/null || true)"
  [ -z "$state" ] || [ "$state" = Z ] || return 0
  wait "$DESK_PLAYER_PID" 2>/dev/null || code=$?
  desk_log "the player ended by itself: exit status $code" >&2
  find "$DESK_TMP/player" -maxdepth 1 -name 'core*' -printf 'core: %p\n' >&2 2>/dev/null || true
}
# desk_cleanup takes the script's status from $?.
trap 'status=$?; set +e; player_epitaph; (exit "$status"); desk_cleanup' EXIT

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

stop_pid() {
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# The server whole: up, and killed (SIGKILL) as a crash ends it.
server_up() { desk_start_sound_server "$server"; }
server_kill() {
  case "$server" in
    pulseaudio) stop_pid "$DESK_PULSE_PID" ;;
    *)
      stop_pid "$DESK_PIPEWIRE_PULSE_PID"
      stop_pid "$DESK_WIREPLUMBER_PID"
      stop_pid "$DESK_PIPEWIRE_PID"
      ;;
  esac
}
pulse_alone_kill() { stop_pid "$DESK_PIPEWIRE_PULSE_PID"; }
pulse_alone_up() { desk_start_pipewire_pulse; }
held_kill() { stop_pid "$DESK_PIPEWIRE_PULSE_PID"; }
held_up() { desk_restart_held_pipewire_pulse; }

desk_start_x
desk_start_session_bus
desk_start_probe
desk_pulse_env
# With a held socket the server is there before the player, as systemd has
# it at login; otherwise the player starts before any.
[ "$server" != pipewire-socket ] || server_up
desk_start_player "$player" "$root/assets"
desk_wait_until 10 desk_quiet playerctl -p tesmora status || desk_fail "no MPRIS service"

log_lines_before="$(wc -l <"$access_log")"
t0="$(now)"
rel() { awk -v a="$1" -v b="$t0" 'BEGIN {printf "%.1f", a - b}'; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", a + b}'; }
# What the access log must show at the end: "FROM TO COUNT WHAT" lines, in
# seconds since t0, stream opens counted strictly between FROM and TO.
expected_opens=()
expect_opens() { expected_opens+=("$1 $2 $3 $4"); }
episode=1

# One way the server goes away while the radio plays: KILL, 5 s, UP; the
# tone back on SINK within BACK_LIMIT s of the return, and one stream open.
server_away() {
  local what="$1" kill_fn="$2" up_fn="$3" from back took
  episode=$((episode + 1))
  desk_log "$episode. $what while playing, back 5 s later"
  from="$(now)"
  "$kill_fn"
  mpris_playing_while sleep 5
  back="$(now)"
  "$up_fn"
  took="$(mpris_playing_while wait_tone "$back" 15)" || desk_fail "$what: no tone within 15 s of the server's return"
  desk_log "$what: tone $took s after the server came back"
  desk_cmp "$took" "<=" "$BACK_LIMIT" || desk_fail "$what: the tone came $took s after the server came back (limit $BACK_LIMIT s)"
  mpris_playing_while sleep 5
  expect_opens "$(rel "$from")" "$(rel "$(now)")" 1 "for $what"
}

# The default sink taken away while the radio plays: WirePlumber moves the
# stream to the spare sink, so the tone is there at once, on the same stream.
sink_unplugged() {
  local from took
  episode=$((episode + 1))
  desk_log "$episode. the default sink unplugged while playing"
  from="$(now)"
  desk_unplug_sink "$DESK_SINK"
  took="$(DESK_SINK="$DESK_SPARE_SINK" mpris_playing_while wait_tone "$from" 15)" ||
    desk_fail "no tone on the spare sink within 15 s of the unplugging"
  desk_log "tone on the spare sink $took s after the unplugging"
  desk_cmp "$took" "<=" "$BACK_LIMIT" || desk_fail "the tone moved $took s after the unplugging (limit $BACK_LIMIT s)"
  DESK_SINK="$DESK_SPARE_SINK" mpris_playing_while sleep 3
  expect_opens "$(rel "$from")" "$(rel "$(now)")" 0 "for the unplugged sink"
}

if [ "$server" = pipewire-socket ]; then
  desk_log "1. play on PipeWire with a held socket"
  desk_click_logo
  clicked="$(now)"
  took="$(wait_tone "$clicked" 15)" || desk_fail "no tone within 15 s of the click"
  desk_log "tone $took s after the click"
  expect_opens "$(plus "$(rel "$clicked")" -1.5)" "$(rel "$(now)")" 1 "for the click"
else
  desk_log "1. play with no sound server"
  desk_click_logo
  clicked="$(now)"
  sleep 20
  desk_player_alive
  start1="$(now)"
  server_up
  took="$(wait_tone "$start1" 15)" || desk_fail "no tone within 15 s of the sound server's start"
  desk_log "tone $took s after the sound server started"
  desk_cmp "$took" "<=" "$BACK_LIMIT" || desk_fail "the tone came $took s after the server started (limit $BACK_LIMIT s)"
  expect_opens "$(plus "$(rel "$clicked")" 1.5)" "$(plus "$(rel "$start1")" -1.5)" 0 "while no sound server ran"
  expect_opens "$(plus "$(rel "$start1")" -1.5)" "$(rel "$(now)")" 1 "after the first server started"
fi

case "$server" in
  pulseaudio) server_away "the sound server killed" server_kill server_up ;;
  pipewire)
    server_away "all three daemons killed" server_kill server_up
    server_away "pipewire-pulse killed" pulse_alone_kill pulse_alone_up
    sink_unplugged
    ;;
  pipewire-socket) server_away "pipewire-pulse killed, its socket held" held_kill held_up ;;
esac
end2="$(now)"

episode=$((episode + 1))
desk_log "$episode. the sound server killed, the radio stopped while it is away"
server_kill
sleep 2
playerctl -p tesmora stop
stop3="$(now)"
sleep 3
server_up
sleep 10
sinks=("$DESK_SINK")
[ "$server" = pulseaudio ] || sinks+=("$DESK_SPARE_SINK")
for sink in "${sinks[@]}"; do
  level="$(DESK_SINK="$sink" desk_window_rms 2)"
  desk_log "RMS on $sink after the server's return: $level"
  desk_cmp "$level" "<" "$DESK_SILENCE_MAX" || desk_fail "sound on $sink after the server returned to a stopped radio (RMS $level)"
done
[ "$(playerctl -p tesmora status)" = Stopped ] || desk_fail "MPRIS does not say Stopped"
desk_player_alive
end3="$(now)"
expect_opens "$(plus "$(rel "$stop3")" 1.5)" "$(rel "$end3")" 0 "after the listener's stop"

# The player ends, so that Icecast writes its last connections to the log.
desk_player_alive
kill -TERM "$DESK_PLAYER_PID"
code=0
wait "$DESK_PLAYER_PID" 2>/dev/null || code=$?
player_ended=1
desk_log "the player ended on SIGTERM with exit status $code"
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
desk_log "libVLC's stream opens at $opens s since the test's start; the faults ended at $(rel "$end2") s," \
  "the stop's episode at $(rel "$end3") s"
# Whole seconds in the log: each bound keeps a second and a half of room.
count_between() { awk -v a="$1" -v b="$2" '{for (i = 1; i <= NF; i++) if ($i + 0 > a && $i + 0 < b) n++} END {print n + 0}' <<<"$opens"; }
for e in "${expected_opens[@]}"; do
  read -r from to want what <<<"$e"
  n="$(count_between "$from" "$to")"
  [ "$n" -eq "$want" ] || desk_fail "$n stream opens $what (expected $want, between $from and $to s)"
done

# libVLC's failing output writes the same error dozens of times a second:
# standard error gets it once per run of repeats, and none of libVLC's
# debug lines.
vlc_lines() { grep -E ' (error|warning): ' "$DESK_TMP/player.err" || true; }
desk_log "libVLC's lines on standard error: $(vlc_lines | wc -l), audio output errors among them:" \
  "$(vlc_lines | grep -c 'audio output error' || true)"
[ -z "$(vlc_lines | uniq -d)" ] || desk_fail "a line of libVLC's repeated on standard error: $(vlc_lines | uniq -d | head -n1)"
! grep -q ' debug: ' "$DESK_TMP/player.err" || desk_fail "libVLC's debug lines on standard error"
desk_log "all sound server checks passed"
