#!/usr/bin/env bash
# The real player against the local station over a slow, lossy link: 150 ms
# each way and 2 % of the packets lost in each direction. Checks that every
# one of 20 starts opens in normal mode, that the station's title reaches
# MPRIS within one refresh period plus one exchange limit, and that 30 s of
# playback have no gap.
#
# Layout: the player, its X server, PulseAudio and session bus run in a
# client network namespace; the station (Icecast fed by ffmpeg) and the
# connectivity probe's responder in a server namespace. The two are joined by
# a pair of TUN devices and link.py's relay, which delays and drops packets.
# The player's built-in 127.0.0.1 addresses reach the server side through TCP
# forwarders on both ends of the link, so every byte crosses it:
#
#   player -> 127.0.0.1:{8014,18080} -> forward -> 10.77.0.1 =slow_c=
#     relay (150 ms, 2 %) =slow_s= 10.77.0.2 -> forward -> 127.0.0.1:{8014,18080}
#       -> Icecast / probe responder
#
# The whole test runs in a PID, mount and network namespace of its own:
# whatever it started ends with it, even when it is killed, and nothing
# reaches the machine's own network or its loopback ports.
#
# Usage: slow_link.sh PLAYER_EXECUTABLE
#   SLOW_LINK_STARTS (default 20), SLOW_LINK_SECONDS (default 30),
#   SLOW_LINK_DELAY_MS (one way, default 150), SLOW_LINK_LOSS (default 0.02)
#   and SLOW_LINK_SEED (the relay's random seed, default random) change the
#   run for exploring; the test as registered uses the defaults.
set -euo pipefail

player="$(readlink -f "${1:?usage: $0 PLAYER_EXECUTABLE}")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/net/tun ]; then
  echo "skipped: making network namespaces and TUN devices needs root and /dev/net/tun"
  exit 77
fi
if [ -z "${SLOW_LINK_INSIDE:-}" ]; then
  # pid 1 of the new PID namespace is this script; when it ends, the kernel
  # ends everything else in there. --kill-child passes a TERM on to it when
  # the outer unshare is ended.
  exec unshare --pid --fork --kill-child=TERM --mount-proc --net \
    env SLOW_LINK_INSIDE=1 bash "$0" "$player"
fi

station="$root/scripts/station"
link="$here/link.py"
# The system's interpreter: a version manager's shim in front of python3
# costs seconds at every start on a busy machine.
py=/usr/bin/python3
[ -x "$py" ] || py="$(command -v python3)"
# shellcheck source=../e2e/desktop.sh
. "$here/../e2e/desktop.sh"

readonly STARTS="${SLOW_LINK_STARTS:-20}"
readonly PLAY_SECONDS="${SLOW_LINK_SECONDS:-30}"
readonly DELAY_MS="${SLOW_LINK_DELAY_MS:-150}" LOSS="${SLOW_LINK_LOSS:-0.02}"
readonly CLIENT_IP=10.77.0.1 SERVER_IP=10.77.0.2
readonly STREAM_PORT=8014 PROBE_PORT=18080
readonly FIRST_TITLE="Tesmora - Na żywo"
readonly NEXT_TITLE="Wolne łącze – Źródło"
readonly OK_LINE="Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!"
# A title is asked for every 5 s and one exchange may take 5 s: a title that
# is on air reaches the window within these 10 s, plus a second for the
# D-Bus round trips that read it.
readonly TITLE_LIMIT=11
readonly WINDOW_LIMIT=30
readonly LOGO_X=160 LOGO_Y=115
readonly WINDOW_MS=100
# A stretch of this many milliseconds of zeros counts as a gap even inside a
# window that is not silent as a whole.
readonly GAP_MS=10
# The first seconds of sound on a new connection: TCP's retransmission
# timeout starts near a second on a 300 ms round trip, so a packet lost then
# can outlast libVLC's one-second network cache once (seen once in several
# runs: a single stall of about half a second, half a second after the sound
# began). These seconds are measured and reported; the 30 s after them must
# have no gap.
readonly SETTLE_SECONDS=2

# One pass over a recording of SECONDS s: RMS per window, and every stretch
# of zeros (both channels under the silence bound) of GAP_MS or more. Prints
# two lines; fails when a window is silent or there is a gap.
# Usage: sound_gaps FILE SECONDS
sound_gaps() {
  sox -t raw -r "$DESK_RATE" -e signed -b 16 -c 2 "$1" -t dat - trim 0 "$2" 2>/dev/null |
  awk -v rate="$DESK_RATE" -v win_ms="$WINDOW_MS" -v gap_ms="$GAP_MS" -v quiet="$DESK_SILENCE_MAX" \
    '
    function close_window() {
      rms = sqrt(sum / (2 * count)); windows++
      if (windows == 1 || rms < lo) lo = rms
      if (rms <= quiet) { silent++; where = where sprintf(" %.1f", (windows - 1) * win_ms / 1000) }
      sum = 0; count = 0
    }
    function close_run() {
      if (run >= gap_frames) { gaps++; gap_list = gap_list sprintf(" %.3f(%.0fms)", run_start / rate, 1000 * run / rate) }
      if (run > longest) longest = run
      run = 0
    }
    BEGIN { per = rate * win_ms / 1000; gap_frames = rate * gap_ms / 1000 }
    /^;/ { next }
    {
      a = $2 < 0 ? -$2 : $2; b = $3 < 0 ? -$3 : $3
      sum += $2 * $2 + $3 * $3; count++
      if (a < quiet && b < quiet) { if (run == 0) run_start = frame; run++ } else if (run) close_run()
      frame++
      if (count == per) close_window()
    }
    END {
      close_run()
      printf "windows %d, lowest RMS %.4f, silent %d;%s\n", windows, lo, silent, where
      printf "gaps of %d ms or more: %d;%s; longest run of zeros %.1f ms\n", gap_ms, gaps + 0, gap_list, 1000 * longest / rate
      exit (silent > 0 || gaps > 0)
    }'
}

desk_init
ip link set lo up
chmod 711 "$DESK_TMP"  # the station's logs are written by Icecast's own account
export STATION_DIR="$DESK_TMP/station"
station_started=""

desk_on_exit() {
  [ -z "$station_started" ] || "$station" stop >/dev/null 2>&1 || true
  if [ -s "$DESK_TMP/relay.out" ]; then
    desk_log "$(grep '^relay counts' "$DESK_TMP/relay.out" || echo 'relay: no counts')"
  fi
}

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }

# Waits up to 10 s for a line matching PATTERN in FILE.
wait_line() {
  local file="$1" pattern="$2" i
  for ((i = 0; i < 100; i++)); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  cat "$file" >&2 2>/dev/null || true
  return 1
}

# --- the link ---------------------------------------------------------------

unshare --net sleep infinity </dev/null &
server_ns=$!
desk_track "$server_ns"
for ((i = 0; i < 100; i++)); do
  [ "$(readlink "/proc/$server_ns/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
  sleep 0.02
done
in_server() { nsenter --net="/proc/$server_ns/ns/net" "$@"; }
in_server ip link set lo up

seed=()
[ -z "${SLOW_LINK_SEED:-}" ] || seed=(--seed "$SLOW_LINK_SEED")
"$py" "$link" relay slow_c slow_s --delay-ms "$DELAY_MS" --loss "$LOSS" "${seed[@]}" \
  >"$DESK_TMP/relay.out" 2>&1 </dev/null &
desk_track $!
wait_line "$DESK_TMP/relay.out" '^ready' || desk_fail "the relay did not start"
desk_log "relay: $(head -n1 "$DESK_TMP/relay.out")"
ip link set slow_s netns "$server_ns"
ip addr add "$CLIENT_IP" peer "$SERVER_IP" dev slow_c
ip link set slow_c up
in_server ip addr add "$SERVER_IP" peer "$CLIENT_IP" dev slow_s
in_server ip link set slow_s up

# What the link really does, as ping sees it: the round trip crosses it twice.
command -v ping >/dev/null || desk_fail "ping (Debian package iputils-ping) is needed to measure the link"
ping -n -q -c 150 -i 0.02 -W 2 "$SERVER_IP" >"$DESK_TMP/ping.out" 2>&1 || true
desk_log "ping across the link: $(grep -E 'transmitted|rtt' "$DESK_TMP/ping.out" | tr '\n' ' ')"
rtt_min="$(sed -n 's|^rtt [^=]*= \([0-9.]*\)/.*|\1|p' "$DESK_TMP/ping.out")"
[ -n "$rtt_min" ] || desk_fail "no ping answer across the link"
desk_cmp "$rtt_min" ">=" "$((2 * DELAY_MS - 5))" || desk_fail "the link is not slow: shortest round trip $rtt_min ms"

# --- the server side --------------------------------------------------------

station_started=yes
in_server "$station" start >"$DESK_TMP/station.log" 2>&1 || {
  cat "$DESK_TMP/station.log" >&2
  desk_fail "the station did not start"
}
desk_log "$(tail -n1 "$DESK_TMP/station.log")"
mkdir -p "$DESK_TMP/www"
(cd "$DESK_TMP/www" && exec nsenter --net="/proc/$server_ns/ns/net" \
  "$py" -m http.server "$PROBE_PORT" --bind 127.0.0.1) >"$DESK_TMP/probe.log" 2>&1 </dev/null &
desk_track $!
for ((i = 0; i < 100; i++)); do
  in_server curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$PROBE_PORT/" && break
  sleep 0.1
done
in_server "$py" "$link" forward \
  "$SERVER_IP:$STREAM_PORT=127.0.0.1:$STREAM_PORT" "$SERVER_IP:$PROBE_PORT=127.0.0.1:$PROBE_PORT" \
  >"$DESK_TMP/forward_server.out" 2>&1 </dev/null &
desk_track $!
wait_line "$DESK_TMP/forward_server.out" '^ready' || desk_fail "no forwarder on the server side"

# --- the client side --------------------------------------------------------

"$py" "$link" forward \
  "127.0.0.1:$STREAM_PORT=$SERVER_IP:$STREAM_PORT" "127.0.0.1:$PROBE_PORT=$SERVER_IP:$PROBE_PORT" \
  >"$DESK_TMP/forward_client.out" 2>&1 </dev/null &
desk_track $!
wait_line "$DESK_TMP/forward_client.out" '^ready' || desk_fail "no forwarder on the client side"
for ((i = 0; i < 5; i++)); do
  curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$PROBE_PORT/" && break
  sleep 0.2
done
curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$PROBE_PORT/" || desk_fail "the probe responder cannot be reached across the link"
reachable=""
for ((i = 0; i < 3; i++)); do
  if curl -s --max-time 5 "http://127.0.0.1:$STREAM_PORT/status-json.xsl" | grep -q '"listenurl":"[^"]*/stream"'; then
    reachable=yes
    break
  fi
done
[ -n "$reachable" ] || desk_fail "the station cannot be reached across the link"
desk_log "station and probe responder reached across the link"

desk_start_x
desk_start_pulse
desk_start_session_bus

# --- the player -------------------------------------------------------------

wd="$DESK_TMP/player"
mkdir -p "$wd"
cp "$root/assets/tesmora.png" "$root/assets/vumeter.gif" "$wd/"

# The title that the player shows, as MPRIS gives it to other programs.
mpris_title() { timeout 20 playerctl --player=tesmora metadata xesam:title 2>/dev/null || true; }

# Starts the player; sets PLAYER_PID, STARTED (time of the start), and
# WINDOW_AFTER (seconds to the visible window). The run's output goes to
# $DESK_TMP/start-N.out and .err.
start_player() {
  local n="$1" win=""
  (cd "$wd" && exec "$player") >"$DESK_TMP/start-$n.out" 2>"$DESK_TMP/start-$n.err" </dev/null &
  PLAYER_PID=$!
  STARTED="$(now)"
  desk_track "$PLAYER_PID"
  while [ -z "$win" ]; do
    kill -0 "$PLAYER_PID" 2>/dev/null || {
      tail -n 40 "$DESK_TMP/start-$n.err" >&2
      desk_fail "start $n: the player ended on its own"
    }
    desk_cmp "$(since "$STARTED")" "<" "$WINDOW_LIMIT" || desk_fail "start $n: no window within $WINDOW_LIMIT s"
    sleep 0.05
    win="$(xdotool search --onlyvisible --name "Tesmora Player" 2>/dev/null | head -n1 || true)"
  done
  WINDOW_AFTER="$(since "$STARTED")"
  DESK_WINDOW="$win"
}

stop_player() {
  kill -TERM "$PLAYER_PID" 2>/dev/null || true
  wait "$PLAYER_PID" 2>/dev/null || true
}

# Waits until MPRIS shows TITLE; prints the seconds from FROM, or fails after
# LIMIT seconds from FROM.
wait_title() {
  local title="$1" from="$2" limit="$3" got
  while :; do
    got="$(mpris_title)"
    if [ "$got" = "$title" ]; then
      since "$from"
      return 0
    fi
    desk_cmp "$(since "$from")" "<" "$limit" || {
      echo "'$got'"
      return 1
    }
    sleep 0.1
  done
}

expected_out="$(printf '%s\n%s' "$OK_LINE" "$OK_LINE")"
error_starts=0
title_failures=0
window_times=()
title_times=()
for ((n = 1; n <= STARTS; n++)); do
  start_player "$n"
  # The start-up writes both lines before the window is built.
  out="$(cat "$DESK_TMP/start-$n.out")"
  if [ "$out" != "$expected_out" ]; then
    error_starts=$((error_starts + 1))
    desk_log "start $n: window after ${WINDOW_AFTER} s NOT in normal mode: $(tr '\n' '|' <"$DESK_TMP/start-$n.out")"
    stop_player
    continue
  fi
  window_times+=("$WINDOW_AFTER")
  if t="$(wait_title "$FIRST_TITLE" "$STARTED" "$(awk -v w="$WINDOW_AFTER" -v l="$TITLE_LIMIT" 'BEGIN {print w + l}')")"; then
    title_times+=("$t")
    desk_log "start $n: normal mode, window after $WINDOW_AFTER s, title after $t s"
  else
    title_failures=$((title_failures + 1))
    desk_log "start $n: normal mode, window after $WINDOW_AFTER s, NO title within $TITLE_LIMIT s of the window (MPRIS: $t)"
  fi
  # The last start stays on for the sound.
  [ "$n" -eq "$STARTS" ] || stop_player
done

stats() {
  printf '%s\n' "$@" | awk 'NF {n++; s += $1; if (n == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1}
    END {if (n) printf "n %d, min %.2f s, mean %.2f s, max %.2f s", n, lo, s / n, hi; else print "none"}'
}
desk_log "starts: $STARTS, not in normal mode: $error_starts"
desk_log "time to the window: $(stats "${window_times[@]}")"
desk_log "time to the title: $(stats "${title_times[@]}")"

# --- the sound --------------------------------------------------------------

# The last start plays; one that came up in error mode (counted above) gives
# way to a fresh start, so that the sound is still measured.
for ((extra = 1; extra <= 3; extra++)); do
  kill -0 "${PLAYER_PID:-0}" 2>/dev/null && [ "$out" = "$expected_out" ] && break
  stop_player
  start_player "sound-$extra"
  out="$(cat "$DESK_TMP/start-sound-$extra.out")"
  desk_log "extra start for the sound: window after $WINDOW_AFTER s, $(tr '\n' '|' <"$DESK_TMP/start-sound-$extra.out")"
done
[ "$out" = "$expected_out" ] || desk_fail "no start in normal mode to play from"
desk_click "$LOGO_X" "$LOGO_Y"
clicked="$(now)"
# The first 100 ms with the tone.
probe="$DESK_TMP/first.raw"
heard=""
while desk_cmp "$(since "$clicked")" "<" 20; do
  desk_record "$probe" 0.3
  level="$(desk_rms "$probe")"
  if desk_cmp "$level" ">" 0.1; then
    heard="$(since "$clicked")"
    break
  fi
done
[ -n "$heard" ] || desk_fail "no sound within 20 s of the click"
desk_log "sound within $heard s of the click"
settle="$DESK_TMP/settle.raw"
desk_record "$settle" "$SETTLE_SECONDS"
desk_log "first $SETTLE_SECONDS s of sound (reported only): $(sound_gaps "$settle" "$SETTLE_SECONDS" | tr '\n' ' ')"
desk_log "recording $PLAY_SECONDS s"

rec="$DESK_TMP/play.raw"
desk_record_start "$rec"
rec_started="$(now)"
# A new title goes on air while the recording runs: it must reach the
# window within one refresh period and one exchange.
sleep 3
asked="$(now)"
in_server "$station" title "$NEXT_TITLE" >"$DESK_TMP/title.log" 2>&1 || {
  cat "$DESK_TMP/title.log" >&2
  desk_fail "the station did not take the new title"
}
on_air="$(now)"
if t="$(wait_title "$NEXT_TITLE" "$on_air" "$TITLE_LIMIT")"; then
  desk_log "new title on air $(awk -v a="$asked" -v b="$on_air" 'BEGIN {printf "%.2f", b - a}') s after the station was given it; MPRIS shows it $t s after that"
else
  title_failures=$((title_failures + 1))
  desk_log "new title on air; MPRIS does NOT show it within $TITLE_LIMIT s (MPRIS: $t)"
fi
rest="$(awk -v s="$(since "$rec_started")" -v p="$PLAY_SECONDS" 'BEGIN {r = p + 0.5 - s; print (r > 0 ? r : 0)}')"
sleep "$rest"
desk_record_stop
kill -0 "$PLAYER_PID" 2>/dev/null || desk_fail "the player ended while playing"
stop_player

seconds="$(desk_seconds "$rec")"
desk_log "recorded $seconds s"
desk_cmp "$seconds" ">=" "$PLAY_SECONDS" || desk_fail "the recording is shorter than $PLAY_SECONDS s"

analysis="$(sound_gaps "$rec" "$PLAY_SECONDS")" && sound_ok=yes || sound_ok=""
desk_log "$WINDOW_MS ms windows over $PLAY_SECONDS s: $(head -n1 <<<"$analysis")"
desk_log "$(tail -n1 <<<"$analysis")"

failed=""
[ "$error_starts" -eq 0 ] || { desk_log "FAIL: $error_starts of $STARTS starts not in normal mode"; failed=yes; }
[ "$title_failures" -eq 0 ] || { desk_log "FAIL: $title_failures titles late"; failed=yes; }
[ -n "$sound_ok" ] || { desk_log "FAIL: the sound has gaps"; failed=yes; }
[ -z "$failed" ] || exit 1
desk_log "all slow-link checks passed in ${SECONDS} s"
