# shellcheck shell=bash
# The link that the link tests and the outage benchmark play across, sourced
# by them (it sources tests/e2e/desktop.sh in turn).
#
# Layout: the player, its X server, PulseAudio and session bus run in a
# client network namespace; the station (Icecast fed by ffmpeg) and the
# connectivity probe's responder in a server namespace. The two are joined by
# a pair of TUN devices and link.py's relay, which delays and drops packets
# and can drop all of them for a while (a black hole). The player's built-in
# 127.0.0.1 addresses reach the server side through TCP forwarders on both
# ends of the link, so every byte crosses it:
#
#   player -> 127.0.0.1:{8014,18080} -> forward -> 10.77.0.1 =slow_c=
#     relay =slow_s= 10.77.0.2 -> forward -> 127.0.0.1:{8014,18080}
#       -> Icecast / probe responder
#
# link_isolate runs the calling script again in a PID, mount and network
# namespace of its own: whatever it started ends with it, even when it is
# killed, and nothing reaches the machine's own network or its loopback
# ports. Then link_up, link_server_up and link_client_up build the rest;
# in_server runs a command in the server's namespace. The tests of several
# kinds (outage, wake) begin with link_test_kind and link_start_playing.

LINK_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
LINK_ROOT="$(cd "$LINK_DIR/../.." && pwd)"
# The system's interpreter: a version manager's shim in front of python3
# costs seconds at every start on a busy machine.
LINK_PY=/usr/bin/python3
[ -x "$LINK_PY" ] || LINK_PY="$(command -v python3)"
# shellcheck source-path=SCRIPTDIR/../e2e
. "$LINK_DIR/../e2e/desktop.sh"

readonly CLIENT_IP=10.77.0.1 SERVER_IP=10.77.0.2
readonly STREAM_PORT="$DESK_STATION_PORT" PROBE_PORT="$DESK_PROBE_PORT"
# Sound is measured in windows of this many milliseconds.
readonly LINK_WINDOW_MS=100
LINK_STATION_STARTED=""

# Without root or /dev/net/tun: exits 77 (skipped). Outside the namespaces:
# runs "$0" again inside them with the same arguments.
link_isolate() {
  if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/net/tun ]; then
    echo "skipped: making network namespaces and TUN devices needs root and /dev/net/tun"
    exit 77
  fi
  [ -z "${SLOW_LINK_INSIDE:-}" ] || return 0
  # pid 1 of the new PID namespace is the script; when it ends, the kernel
  # ends everything else in there. --kill-child passes a TERM on to it when
  # the outer unshare is ended.
  exec unshare --pid --fork --kill-child=TERM --mount-proc --net \
    env SLOW_LINK_INSIDE=1 bash "$0" "$@"
}

desk_on_exit() {
  [ -z "$LINK_STATION_STARTED" ] || link_station stop >/dev/null 2>&1 || true
  if [ -s "$DESK_TMP/relay.out" ]; then
    desk_log "$(grep '^relay counts' "$DESK_TMP/relay.out" || echo 'relay: no counts')"
  fi
}

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'; }

# link_side_by_side SCRIPT PLAYER KIND...: runs SCRIPT PLAYER KIND for each
# kind at the same time, each in namespaces of its own (they mostly wait),
# then prints their reports one after another and exits: 1 when one
# failed, 77 when all were skipped, 0 otherwise.
link_side_by_side() {
  local script="$1" player="$2" kind code status=0 skipped=0
  shift 2
  LINK_REPORTS="$(mktemp -d "${TMPDIR:-/tmp}/tesmora-kinds.XXXXXX")"
  declare -gA LINK_RUNS=()
  # shellcheck disable=SC2317  # run by the traps
  link_end_runs() {
    [ ${#LINK_RUNS[@]} -eq 0 ] || kill -TERM "${LINK_RUNS[@]}" 2>/dev/null || true
    rm -rf "$LINK_REPORTS"
  }
  trap link_end_runs EXIT
  trap 'exit 130' INT TERM
  for kind in "$@"; do
    bash "$script" "$player" "$kind" >"$LINK_REPORTS/$kind" 2>&1 </dev/null &
    LINK_RUNS[$kind]=$!
  done
  for kind in "$@"; do
    wait "${LINK_RUNS[$kind]}" && code=0 || code=$?
    unset "LINK_RUNS[$kind]"
    echo "===== $kind (exit status $code)"
    cat "$LINK_REPORTS/$kind"
    case "$code" in
      0) ;;
      77) skipped=$((skipped + 1)) ;;
      *) status=1 ;;
    esac
  done
  [ "$status" -ne 0 ] || [ "$skipped" -eq 0 ] || exit 77
  exit "$status"
}

# link_test_kind KIND... -- ARGUMENTS...: the arguments of a test of several
# kinds, PLAYER_EXECUTABLE [KIND]. Without a kind, every kind runs side by
# side (link_side_by_side, which exits); with one, the run goes on in
# namespaces of its own (link_isolate). Sets LINK_PLAYER and LINK_KIND.
link_test_kind() {
  local kinds=() usage
  while [ "$1" != -- ]; do
    kinds+=("$1")
    shift
  done
  shift
  usage="usage: $0 PLAYER_EXECUTABLE [$(IFS='|' && echo "${kinds[*]}")]"
  if [ $# -lt 1 ] || [ $# -gt 2 ]; then desk_fail "$usage"; fi
  LINK_PLAYER="$(readlink -f "$1")"
  LINK_KIND="${2:-}"
  [ -n "$LINK_KIND" ] || link_side_by_side "$0" "$LINK_PLAYER" "${kinds[@]}"
  [[ " ${kinds[*]} " == *" $LINK_KIND "* ]] || desk_fail "$usage"
  link_isolate "$LINK_PLAYER" "$LINK_KIND"
}

# link_start_playing DELAY_MS [SYSTEM_BUS]: the player of link_test_kind
# playing the station across a clean link of DELAY_MS each way, with its X
# server, PulseAudio and session bus; with SYSTEM_BUS, a system bus of the
# test's own first (link_system_bus SYSTEM_BUS). The sound that reaches the
# sink is measured into LINK_LEVELS from the start; returns once it sounds,
# after a play through MPRIS.
link_start_playing() {
  local mark heard i
  desk_init
  link_up "$1" 0
  link_server_up
  link_client_up
  desk_start_x
  desk_start_pulse
  desk_start_session_bus
  [ -z "${2:-}" ] || link_system_bus "$2"
  LINK_LEVELS="$DESK_TMP/levels"
  link_levels_start "$DESK_SINK" "$LINK_LEVELS"
  desk_start_player "$LINK_PLAYER" "$LINK_ROOT/assets"
  mark="$(link_mark "$LINK_LEVELS")"
  for ((i = 0; i < 50; i++)); do
    timeout 10 playerctl --player=tesmora play 2>/dev/null && break
    sleep 0.2
  done
  heard="$(link_wait_sound "$LINK_LEVELS" "$mark" 20)" || desk_fail "no sound within 20 s of play"
  desk_log "sound $heard s after play"
}

# A bus of our own in the system bus's place (DBUS_SYSTEM_BUS_ADDRESS is
# exported), so that nothing of the machine's reaches the player; with
# "logind", a stand-in that owns logind's name on it (logind.py), whose
# announcements link_announce sleep|wake sends.
link_system_bus() {
  desk_start_bus system_bus
  export DBUS_SYSTEM_BUS_ADDRESS="$DESK_BUS"
  [ "${1:-}" = logind ] || return 0
  mkfifo "$DESK_TMP/logind.in"
  "$LINK_PY" "$LINK_DIR/logind.py" "$DBUS_SYSTEM_BUS_ADDRESS" <"$DESK_TMP/logind.in" >"$DESK_TMP/logind.out" 2>&1 &
  desk_track $!
  exec 7>"$DESK_TMP/logind.in"
  wait_line "$DESK_TMP/logind.out" '^ready' || desk_fail "the stand-in for logind did not start"
}

link_announce() {
  echo "$1" >&7
  wait_line "$DESK_TMP/logind.out" "^sent $1" || desk_fail "the stand-in did not announce $1"
}

# Waits up to 10 s for a line matching PATTERN in FILE.
wait_line() {
  desk_wait_until 10 grep -q "$2" "$1" 2>/dev/null && return 0
  cat "$1" >&2 2>/dev/null || true
  return 1
}

# The server's namespace and the relay between the two: DELAY_MS each way,
# each packet lost with probability LOSS, SEED (optional) for the relay's
# random draws. Sets RELAY_PID; checks the delay with ping.
link_up() {
  local delay="$1" loss="$2" seed=() i rtt_min
  [ -z "${3:-}" ] || seed=(--seed "$3")
  ip link set lo up
  unshare --net sleep infinity </dev/null &
  LINK_SERVER_NS=$!
  desk_track "$LINK_SERVER_NS"
  for ((i = 0; i < 100; i++)); do
    [ "$(readlink "/proc/$LINK_SERVER_NS/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
    sleep 0.02
  done
  in_server ip link set lo up

  "$LINK_PY" "$LINK_DIR/link.py" relay slow_c slow_s --delay-ms "$delay" --loss "$loss" "${seed[@]}" \
    >"$DESK_TMP/relay.out" 2>&1 </dev/null &
  RELAY_PID=$!
  desk_track "$RELAY_PID"
  wait_line "$DESK_TMP/relay.out" '^ready' || desk_fail "the relay did not start"
  desk_log "relay: $(head -n1 "$DESK_TMP/relay.out")"
  ip link set slow_s netns "$LINK_SERVER_NS"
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
  desk_cmp "$rtt_min" ">=" "$((2 * delay - 5))" || desk_fail "the link is not slow: shortest round trip $rtt_min ms"
}

in_server() { nsenter --net="/proc/$LINK_SERVER_NS/ns/net" "$@"; }

# scripts/station in the server's namespace, with its files in the scratch folder.
link_station() { STATION_DIR="$DESK_TMP/station" in_server "$LINK_ROOT/scripts/station" "$@"; }

# True when the station's mount has its source, as seen on the server side.
link_station_live() {
  in_server curl -s --max-time 2 "http://127.0.0.1:$STREAM_PORT/status-json.xsl" 2>/dev/null |
    grep -q '"listenurl":"[^"]*/stream"'
}

# The station, the probe responder and the forwarder on the server side.
link_server_up() {
  local i
  chmod 711 "$DESK_TMP"  # the station's logs are written by Icecast's own account
  LINK_STATION_STARTED=yes
  link_station start >"$DESK_TMP/station.log" 2>&1 || {
    cat "$DESK_TMP/station.log" >&2
    desk_fail "the station did not start"
  }
  desk_log "$(tail -n1 "$DESK_TMP/station.log")"
  mkdir -p "$DESK_TMP/www"
  (cd "$DESK_TMP/www" && exec nsenter --net="/proc/$LINK_SERVER_NS/ns/net" \
    "$LINK_PY" -m http.server "$PROBE_PORT" --bind 127.0.0.1) >"$DESK_TMP/probe.log" 2>&1 </dev/null &
  desk_track $!
  desk_wait_until 10 in_server curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$PROBE_PORT/" || true
  in_server "$LINK_PY" "$LINK_DIR/link.py" forward \
    "$SERVER_IP:$STREAM_PORT=127.0.0.1:$STREAM_PORT" "$SERVER_IP:$PROBE_PORT=127.0.0.1:$PROBE_PORT" \
    >"$DESK_TMP/forward_server.out" 2>&1 </dev/null &
  desk_track $!
  wait_line "$DESK_TMP/forward_server.out" '^ready' || desk_fail "no forwarder on the server side"
}

# The forwarder on the client side; checks that the station and the probe
# responder answer across the link.
link_client_up() {
  local i reachable=""
  "$LINK_PY" "$LINK_DIR/link.py" forward \
    "127.0.0.1:$STREAM_PORT=$SERVER_IP:$STREAM_PORT" "127.0.0.1:$PROBE_PORT=$SERVER_IP:$PROBE_PORT" \
    >"$DESK_TMP/forward_client.out" 2>&1 </dev/null &
  desk_track $!
  wait_line "$DESK_TMP/forward_client.out" '^ready' || desk_fail "no forwarder on the client side"
  for ((i = 0; i < 5; i++)); do
    curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$PROBE_PORT/" && break
    sleep 0.2
  done
  curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$PROBE_PORT/" ||
    desk_fail "the probe responder cannot be reached across the link"
  for ((i = 0; i < 3; i++)); do
    if curl -s --max-time 5 "http://127.0.0.1:$STREAM_PORT/status-json.xsl" | grep -q '"listenurl":"[^"]*/stream"'; then
      reachable=yes
      break
    fi
  done
  [ -n "$reachable" ] || desk_fail "the station cannot be reached across the link"
  desk_log "station and probe responder reached across the link"
}

# link_hole on|off: every packet is dropped from now on, or passes again.
# Returns once the relay has switched.
link_hole() {
  local signal=USR2 before i
  [ "$1" = on ] && signal=USR1
  before="$(grep -c "^black hole $1 " "$DESK_TMP/relay.out" || true)"
  kill -"$signal" "$RELAY_PID"
  for ((i = 0; i < 100; i++)); do
    [ "$(grep -c "^black hole $1 " "$DESK_TMP/relay.out" || true)" -gt "$before" ] && return 0
    sleep 0.02
  done
  desk_fail "the relay did not switch the black hole $1"
}

# link_outage_begin hole|interface|station: every packet on the link
# dropped from now on; or the server's end of the link down; or the
# station's server and source stopped.
link_outage_begin() {
  case "$1" in
    hole) link_hole on ;;
    interface) in_server ip link set slow_s down ;;
    station) link_station stop >>"$DESK_TMP/station.log" 2>&1 ;;
    *) desk_fail "no outage of kind $1" ;;
  esac
}

# link_outage_end KIND: ends the outage that link_outage_begin KIND began.
# A station is started again; this returns once its mount is live, and
# link_outage_settled waits for the rest of its start.
link_outage_end() {
  local i
  case "$1" in
    hole) link_hole off ;;
    interface) in_server ip link set slow_s up ;;
    station)
      link_station start >>"$DESK_TMP/station.log" 2>&1 &
      LINK_STATION_STARTER=$!
      for ((i = 0; i < 300; i++)); do
        link_station_live && return 0
        sleep 0.1
      done
      desk_fail "the station's mount is not live 30 s after its start"
      ;;
  esac
}

link_outage_settled() {
  [ -n "${LINK_STATION_STARTER:-}" ] || return 0
  wait "$LINK_STATION_STARTER" || {
    tail -n 20 "$DESK_TMP/station.log" >&2
    desk_fail "the station did not start again"
  }
  LINK_STATION_STARTER=""
}

# Connections a player made to the station's port through the client's
# forwarder later than EPOCH (wall-clock seconds): those of libVLC, told by
# its User-Agent, not the title requests.
link_stream_connections() {
  awk -v after="$1" -v port="$STREAM_PORT" \
    '$1 == "connection" && $2 > after + 0 && $3 == port && /LibVLC/ {n++} END {print n + 0}' \
    "$DESK_TMP/forward_client.out"
}

# Starts measuring the sound that reaches SINK: one line per window in FILE.
link_levels_start() {
  "$LINK_PY" "$LINK_DIR/levels.py" "$1" "$DESK_RATE" "$LINK_WINDOW_MS" >"$2" 2>/dev/null </dev/null &
  desk_track $!
}

# The windows measured so far in a levels FILE: a mark of this moment.
link_mark() { wc -l <"$1" | tr -d ' '; }

# Seconds from MARK to the start of the first second of sound (ten windows
# in a row with any sound) that starts there or later; nothing when there is
# none yet.
link_sound_back() {
  awk -v from="$2" -v quiet="$DESK_SILENCE_MAX" -v ms="$LINK_WINDOW_MS" '
    NR <= from {next}
    $1 > quiet { if (run++ == 0) start = NR }
    $1 <= quiet { run = 0 }
    run == 10 { printf "%.1f", (start - 1 - from) * ms / 1000; exit }' "$1"
}

# Seconds from MARK to the first silent window after it, up to mark UNTIL;
# nothing when none is silent.
link_sound_lost() {
  awk -v from="$2" -v until="$3" -v quiet="$DESK_SILENCE_MAX" -v ms="$LINK_WINDOW_MS" '
    NR <= from {next}
    NR > until {exit}
    $1 <= quiet { printf "%.1f", (NR - 1 - from) * ms / 1000; exit }' "$1"
}

# Windows with any sound in a levels FILE after mark FROM.
link_sounding_windows() {
  awk -v from="$2" -v quiet="$DESK_SILENCE_MAX" 'NR > from && $1 > quiet {n++} END {print n + 0}' "$1"
}

# Waits up to LIMIT seconds for sound in FILE after MARK; prints link_sound_back's seconds.
link_wait_sound() {
  local file="$1" mark="$2" limit="$3" from got
  from="$(now)"
  while :; do
    got="$(link_sound_back "$file" "$mark")"
    [ -z "$got" ] || {
      echo "$got"
      return 0
    }
    desk_cmp "$(since "$from")" "<" "$limit" || return 1
    sleep 0.2
  done
}
