# shellcheck shell=bash
# Helpers for driving the real player on a desktop of its own: a private X
# server, a PulseAudio daemon (or PipeWire with pipewire-pulse in its place)
# with a null sink whose monitor can be recorded,
# the connectivity probe's responder and the player itself. Sourced by the
# end-to-end tests and the playback benchmark; every process started here is
# ended by desk_cleanup (installed as an EXIT trap by desk_init), which then
# calls desk_on_exit when the caller defines one.
#
# After desk_init: $DESK_TMP is a private scratch folder; after the starters:
# DISPLAY, XDG_RUNTIME_DIR, PULSE_SERVER and HOME are exported for the player.

DESK_PIDS=()
DESK_SINK=tesmora_null
DESK_RATE=44100
DESK_BYTES_PER_SECOND=$((DESK_RATE * 2 * 2))  # s16le, stereo
# Any sound at all from the null sink's monitor is above this; a null sink
# fed nothing gives exact zeros.
# shellcheck disable=SC2034  # read by the scripts that source this file
DESK_SILENCE_MAX=0.001
# shellcheck disable=SC2034
# The station's tone is a sine at half of full scale: RMS about 0.35 at full
# volume.
DESK_TONE_MIN=0.2
# Scale 10 (volume 0.1) is player volume 50. The PulseAudio output applies
# it as a stream volume of 50 %, which PulseAudio's cubic curve makes 0.125
# in amplitude; the band of its ratio to full volume leaves room around that.
# shellcheck disable=SC2034
DESK_RATIO_LOW=0.08 DESK_RATIO_HIGH=0.18
# The local station (scripts/station) and the start-up probe's responder, at
# the addresses the test build of the player is made with.
DESK_STATION_PORT=8014
DESK_PROBE_PORT=18080
# Window coordinates of the logo button, (2,55)-(322,179), which toggles
# playing; exported for the helpers in other languages.
export DESK_LOGO_X=160 DESK_LOGO_Y=115

desk_log() { printf '[%s] %s\n' "$(date +%T)" "$*"; }

desk_fail() {
  desk_log "FAIL: $*" >&2
  exit 1
}

# PID is still a child of this shell: a tracked process that ended and was
# reaped has given its number back, and on a busy machine another program
# (another test's, even) may have it by now.
desk_own_child() {
  local stat ppid
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }" # past the command's name, which may hold anything
  read -r _ ppid _ <<<"$stat"
  [ "$ppid" = "$$" ]
}

desk_cleanup() {
  local status=$? i pid
  local -a own=()
  for ((i = ${#DESK_PIDS[@]} - 1; i >= 0; i--)); do
    pid="${DESK_PIDS[i]}"
    desk_own_child "$pid" && own+=("$pid")
  done
  for pid in "${own[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${own[@]}"; do
    local n
    for ((n = 0; n < 30; n++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if declare -F desk_on_exit >/dev/null; then desk_on_exit || true; fi
  if [ -n "${DESK_TMP:-}" ] && [ -d "$DESK_TMP" ]; then
    if [ "$status" -ne 0 ] || [ -n "${DESK_KEEP:-}" ]; then
      desk_log "scratch files kept in $DESK_TMP"
    else
      rm -rf "$DESK_TMP"
    fi
  fi
  exit "$status"
}

desk_init() {
  DESK_TMP="$(mktemp -d "${TMPDIR:-/tmp}/tesmora-desk.XXXXXX")"
  trap desk_cleanup EXIT
  trap 'exit 130' INT TERM
  export HOME="$DESK_TMP/home"
  mkdir -p "$HOME"
}

# The usual start of a test of the real PLAYER (or another test PROGRAM)
# against the local station: the scratch folder, the program and the station
# checked, then the desktop's parts started in the order given:
#   desk_begin PROGRAM [PART...]
#   x         an X server                 bus    a session bus of its own
#   a11y      a session bus with the accessibility bus
#   pulse     PulseAudio with a null sink probe  the start-up probe's responder
#   desktop   x, pulse and probe, the usual desktop of the player
#   offline   no station needed: it is not checked
desk_begin() {
  local program="$1" part station=1
  shift
  desk_init
  [ -x "$program" ] || desk_fail "no executable at $program"
  for part in "$@"; do [ "$part" = offline ] && station=0; done
  if [ "$station" -eq 1 ]; then
    desk_station_live || desk_fail "the local station is not live (scripts/station start)"
  fi
  for part in "$@"; do
    case "$part" in
      x) desk_start_x ;;
      bus) desk_start_session_bus ;;
      a11y) desk_start_a11y_bus ;;
      pulse) desk_start_pulse ;;
      probe) desk_start_probe ;;
      desktop) desk_start_x; desk_start_pulse; desk_start_probe ;;
      offline) ;;
      *) desk_fail "desk_begin: no part $part" ;;
    esac
  done
}

desk_track() { DESK_PIDS+=("$1"); }

# Polls until COMMAND succeeds, every tenth of a second; fails once SECONDS
# have passed: desk_wait_until SECONDS COMMAND...
desk_wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# COMMAND without its output.
desk_quiet() { "$@" >/dev/null 2>&1; }

# Something takes TCP connections on 127.0.0.1:PORT.
desk_port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# An X server on the first free display.
desk_start_x() {
  : >"$DESK_TMP/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$DESK_TMP/display" \
    >"$DESK_TMP/xvfb.log" 2>&1 </dev/null &
  desk_track $!
  if ! desk_wait_until 10 grep -q '^[0-9]' "$DESK_TMP/display"; then
    cat "$DESK_TMP/xvfb.log" >&2
    desk_fail "the X server did not start"
  fi
  DISPLAY=":$(head -n1 "$DESK_TMP/display" | tr -dc 0-9)"
  export DISPLAY
  desk_log "X server on $DISPLAY"
}

# A bus of our own, with the session bus's rules, on the file socket
# $DESK_TMP/NAME: nothing else on it, no desktop's bus touched, and it works
# inside a network namespace too. Sets DESK_BUS to its address, or fails.
desk_start_bus() {
  local socket="$DESK_TMP/$1"
  : >"$socket.address"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket" --print-address=3 \
    3>"$socket.address" >"$socket.log" 2>&1 </dev/null &
  desk_track $!
  desk_wait_until 5 test -s "$socket.address" || true
  DESK_BUS="$(head -n1 "$socket.address")"
  [ -n "$DESK_BUS" ] || desk_fail "no bus at $socket"
}

# Exports DBUS_SESSION_BUS_ADDRESS: a bus of our own.
desk_start_session_bus() {
  desk_start_bus bus
  export DBUS_SESSION_BUS_ADDRESS="$DESK_BUS"
  desk_log "session bus at $DBUS_SESSION_BUS_ADDRESS"
}

# PulseAudio's socket and runtime folder, exported for the player; nothing
# starts yet (a player may start before its sound server).
desk_pulse_env() {
  export XDG_RUNTIME_DIR="$DESK_TMP/run"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
}

# PulseAudio with only a null sink (the default) and the local socket; its
# pid goes to DESK_PULSE_PID. Started again after a kill, it takes the same
# socket.
desk_start_pulse() {
  desk_pulse_env
  pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=$DESK_SINK rate=$DESK_RATE channels=2" \
    --load=module-native-protocol-unix >>"$DESK_TMP/pulseaudio.log" 2>&1 </dev/null &
  DESK_PULSE_PID=$!
  desk_track "$DESK_PULSE_PID"
  desk_wait_until 10 desk_quiet pactl info || {
    cat "$DESK_TMP/pulseaudio.log" >&2
    desk_fail "PulseAudio did not start"
  }
  pactl set-default-sink "$DESK_SINK" || desk_fail "no null sink"
  desk_log "PulseAudio at $PULSE_SERVER, default sink $DESK_SINK"
}

# PipeWire as most desktops run it: pipewire, then WirePlumber, then
# pipewire-pulse, which serves PulseAudio's protocol on the same socket as
# desk_pulse_env names. The null sinks DESK_SINK and DESK_SPARE_SINK (the one
# that takes over when DESK_SINK goes) are in pipewire's own configuration,
# so they outlive a restart of pipewire-pulse or WirePlumber and come back
# with pipewire. Each daemon reads its configuration and keeps its state in
# folders of the test's own, and runs as root when the test does; WirePlumber
# needs a session bus (desk_start_session_bus first). Their pids go to
# DESK_PIPEWIRE_PID, DESK_WIREPLUMBER_PID and DESK_PIPEWIRE_PULSE_PID; each
# starter waits until its daemon serves, so that the next one finds it.
# DESK_MORE_SINKS (set before the first start) names more null sinks, ranked
# below those two.
DESK_SPARE_SINK=tesmora_spare

desk_pipewire_env() {
  desk_pulse_env
  local conf="$DESK_TMP/pw-config/pipewire/pipewire.conf.d"
  [ -f "$conf/sinks.conf" ] && return
  mkdir -p "$conf" "$DESK_TMP/pw-state"
  # priority.session ranks them for WirePlumber's choice of the default.
  cat >"$conf/sinks.conf" <<CONF
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = $DESK_SINK node.description = "Tesmora null"
             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = $DESK_RATE priority.session = 2000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = $DESK_SPARE_SINK node.description = "Tesmora spare"
             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = $DESK_RATE priority.session = 1000 } }
$(for sink in ${DESK_MORE_SINKS:-}; do
    echo "  { factory = adapter"
    echo "    args = { factory.name = support.null-audio-sink node.name = $sink node.description = \"$sink\""
    echo "             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = $DESK_RATE priority.session = 500 } }"
  done)
]
CONF
}

# Runs a PipeWire daemon in the background with the test's folders, its
# output appended to $DESK_TMP/NAME.log: desk_pipewire_daemon NAME COMMAND...
# Sets DESK_PW_PID.
desk_pipewire_daemon() {
  local name="$1"
  shift
  XDG_CONFIG_HOME="$DESK_TMP/pw-config" XDG_STATE_HOME="$DESK_TMP/pw-state" PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    "$@" >>"$DESK_TMP/$name.log" 2>&1 </dev/null &
  DESK_PW_PID=$!
  desk_track "$DESK_PW_PID"
}

desk_pipewire_fail() {
  tail -n 20 "$DESK_TMP/$1.log" >&2
  desk_fail "$1 did not start"
}

desk_start_pipewire_core() {
  desk_pipewire_env
  desk_pipewire_daemon pipewire pipewire
  # shellcheck disable=SC2034  # read by the scripts that source this file
  DESK_PIPEWIRE_PID="$DESK_PW_PID"
  desk_wait_until 10 desk_quiet env PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" pw-cli info 0 || desk_pipewire_fail pipewire
}

# WirePlumber serves once it has chosen the default sink.
desk_start_wireplumber() {
  desk_pipewire_env
  desk_pipewire_daemon wireplumber wireplumber
  # shellcheck disable=SC2034  # read by the scripts that source this file
  DESK_WIREPLUMBER_PID="$DESK_PW_PID"
  desk_wait_until 15 desk_pw_default_chosen || desk_pipewire_fail wireplumber
}

desk_pw_default_chosen() {
  PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" pw-metadata -n default 0 default.audio.sink 2>/dev/null | grep -q "value:"
}

# pipewire-pulse, serving once pactl reaches it. With a listening socket
# handed over (LISTEN_FDS, as systemd does), it serves on that one.
desk_start_pipewire_pulse() {
  desk_pipewire_env
  desk_pipewire_daemon pipewire-pulse pipewire-pulse
  # shellcheck disable=SC2034  # read by the scripts that source this file
  DESK_PIPEWIRE_PULSE_PID="$DESK_PW_PID"
  desk_wait_until 10 desk_quiet pactl info || desk_pipewire_fail pipewire-pulse
}

# The three in their order.
desk_start_pipewire() {
  desk_start_pipewire_core
  desk_start_wireplumber
  desk_start_pipewire_pulse
  desk_log "PipeWire at $PULSE_SERVER, default sink $(pactl get-default-sink)"
}

# pipewire-pulse on a socket held for it as systemd's pipewire-pulse.socket
# holds it: connections made while it is away wait in the socket's queue.
# The holder (socket_holder.py) starts it now and again at each
# desk_restart_held_pipewire_pulse; DESK_PIPEWIRE_PULSE_PID is the running one.
desk_start_held_pipewire_pulse() {
  desk_pipewire_env
  mkdir -p "$XDG_RUNTIME_DIR/pulse"
  desk_pipewire_daemon pipewire-pulse python3 "$(dirname "${BASH_SOURCE[0]}")/socket_holder.py" \
    "$XDG_RUNTIME_DIR/pulse/native" "$DESK_TMP/pipewire-pulse.pid" pipewire-pulse
  DESK_SOCKET_HOLDER_PID="$DESK_PW_PID"
  desk_held_pipewire_pulse_up
}

desk_restart_held_pipewire_pulse() {
  rm -f "$DESK_TMP/pipewire-pulse.pid"
  kill -USR1 "$DESK_SOCKET_HOLDER_PID"
  desk_held_pipewire_pulse_up
}

desk_held_pipewire_pulse_up() {
  desk_wait_until 10 test -s "$DESK_TMP/pipewire-pulse.pid" || desk_pipewire_fail pipewire-pulse
  # shellcheck disable=SC2034  # read by the scripts that source this file
  DESK_PIPEWIRE_PULSE_PID="$(cat "$DESK_TMP/pipewire-pulse.pid")"
  desk_wait_until 10 desk_quiet pactl info || desk_pipewire_fail pipewire-pulse
}

# The sound server a test names, whole: PulseAudio ("pulseaudio"), PipeWire
# with WirePlumber and pipewire-pulse ("pipewire"), or the same with
# pipewire-pulse behind a held socket ("pipewire-socket"; once the holder
# runs, a second call brings pipewire-pulse back behind it).
desk_start_sound_server() {
  case "$1" in
    pulseaudio) desk_start_pulse ;;
    pipewire) desk_start_pipewire ;;
    pipewire-socket)
      desk_start_pipewire_core
      desk_start_wireplumber
      if [ -n "${DESK_SOCKET_HOLDER_PID:-}" ]; then desk_restart_held_pipewire_pulse; else desk_start_held_pipewire_pulse; fi
      desk_log "PipeWire with a held socket at $PULSE_SERVER"
      ;;
    *) desk_fail "unknown sound server '$1'" ;;
  esac
}

# Takes a null sink of pipewire's away, as a USB headset is pulled out.
desk_unplug_sink() {
  local id
  id="$(PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" pw-dump Node 2>/dev/null |
    python3 -c 'import json, sys
for o in json.load(sys.stdin):
    if o.get("info", {}).get("props", {}).get("node.name") == sys.argv[1]: print(o["id"])' "$1")"
  [ -n "$id" ] || desk_fail "no sink $1 to unplug"
  PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" pw-cli destroy "$id" >/dev/null || desk_fail "sink $1 not unplugged"
}

# Any HTTP answer on the probe address lets the player's start-up check pass.
desk_start_probe() {
  local port="$DESK_PROBE_PORT"
  # Another program answering there would pass for the responder.
  if desk_http_answers "$port"; then
    desk_fail "127.0.0.1:$port already answers: another program holds the probe port"
  fi
  mkdir -p "$DESK_TMP/www"
  (cd "$DESK_TMP/www" && exec python3 -m http.server "$port" --bind 127.0.0.1) \
    >"$DESK_TMP/probe.log" 2>&1 </dev/null &
  desk_track $!
  # Python's start on a busy machine can take several seconds.
  if ! desk_wait_until 30 desk_http_answers "$port"; then
    cat "$DESK_TMP/probe.log" >&2
    desk_fail "no probe responder on 127.0.0.1:$port"
  fi
  desk_log "probe responder on 127.0.0.1:$port"
}

desk_http_answers() { curl -s -o /dev/null --max-time 3 "http://127.0.0.1:$1/"; }

desk_station_live() {
  curl -s --max-time 2 "http://127.0.0.1:$DESK_STATION_PORT/status-json.xsl" |
    grep -q "\"listenurl\":\"[^\"]*$DESK_STATION_PORT/stream\""
}

# Starts the player in a folder holding its pictures; sets DESK_PLAYER_PID
# and DESK_WINDOW.
desk_start_player() {
  local player="$1" assets="$2"
  local wd="$DESK_TMP/player"
  mkdir -p "$wd"
  cp "$assets/tesmora.png" "$assets/vumeter.gif" "$wd/"
  (cd "$wd" && exec "$player") >"$DESK_TMP/player.out" 2>"$DESK_TMP/player.err" </dev/null &
  DESK_PLAYER_PID=$!
  desk_track "$DESK_PLAYER_PID"
  DESK_WINDOW="$(timeout 30 xdotool search --sync --name "Tesmora Player" 2>/dev/null | head -n1 || true)"
  if [ -z "$DESK_WINDOW" ]; then
    desk_log "player stdout:" >&2
    cat "$DESK_TMP/player.out" >&2
    desk_log "player stderr:" >&2
    tail -n 40 "$DESK_TMP/player.err" >&2
    desk_fail "no player window within 30 s"
  fi
  desk_log "player pid $DESK_PLAYER_PID, window $DESK_WINDOW"
}

desk_player_alive() {
  kill -0 "$DESK_PLAYER_PID" 2>/dev/null || {
    tail -n 40 "$DESK_TMP/player.err" >&2
    desk_fail "the player has ended"
  }
}

# A left click at window coordinates.
desk_click() {
  xdotool mousemove --window "$DESK_WINDOW" "$1" "$2" click 1
}

desk_click_logo() { desk_click "$DESK_LOGO_X" "$DESK_LOGO_Y"; }

# The title on air as MPRIS gives it, empty without one; SECONDS (5) bound
# the wait for the player's answer.
desk_mpris_title() { timeout "${1:-5}" playerctl -p tesmora metadata xesam:title 2>/dev/null || true; }

# The xesam:title that MPRIS gives for TEXT on air: what follows its first
# " - " when both sides of it hold text (the artist goes to xesam:artist),
# else TEXT as a whole; trimmed.
desk_shown_title() {
  python3 -c 'import sys
a, s, b = sys.argv[1].partition(" - ")
print(b.strip() if s and a.strip() and b.strip() else sys.argv[1].strip())' "$1"
}

desk_keys() { xdotool key --delay 60 "$@"; }

# Records SECONDS of sound from the null sink's monitor into FILE (raw s16le
# stereo). The length is counted in samples, not on the clock: on a busy
# machine parec may take a second or more to connect, and a window timed
# from its start would hold less sound than asked, or none. The time limit
# only ends a recording that gets nothing at all (no sound server).
desk_record() {
  local file="$1" seconds="$2" bytes
  bytes="$(awk -v s="$seconds" -v b="$DESK_BYTES_PER_SECOND" 'BEGIN {printf "%d", int(s * b / 4) * 4}')"
  # shellcheck disable=SC2094  # parec writes to the pipe, head to the file
  { timeout -s INT "$(awk -v s="$seconds" 'BEGIN {printf "%d", s + 20}')" parec --latency-msec=50 \
    -d "$DESK_SINK.monitor" --format=s16le --rate="$DESK_RATE" --channels=2 2>/dev/null || true; } |
    head -c "$bytes" >"$file" || true
}

# Records one window of SECONDS and prints its RMS.
desk_window_rms() {
  local f
  f="$(mktemp "$DESK_TMP/window.XXXXXX")"
  desk_record "$f" "$1"
  desk_rms "$f"
}

# Polls one-second windows until the station's tone is heard or SECONDS
# pass; prints the last window's RMS, and fails when it is not the tone.
desk_wait_tone() {
  local deadline=$((SECONDS + $1)) level
  while :; do
    level="$(desk_window_rms 1)"
    desk_cmp "$level" ">" "$DESK_TONE_MIN" && break
    ((SECONDS < deadline)) || {
      echo "$level"
      return 1
    }
  done
  echo "$level"
}

# Starts a recording in the background; its pid goes to DESK_REC_PID.
desk_record_start() {
  parec --latency-msec=50 -d "$DESK_SINK.monitor" --format=s16le --rate="$DESK_RATE" --channels=2 \
    >"$1" 2>/dev/null </dev/null &
  DESK_REC_PID=$!
  desk_track "$DESK_REC_PID"
}

desk_record_stop() {
  kill -INT "$DESK_REC_PID" 2>/dev/null || true
  wait "$DESK_REC_PID" 2>/dev/null || true
}

# RMS amplitude (0 to 1) of a raw recording, or of a part of it:
# desk_rms FILE [START DURATION] in seconds.
desk_rms() {
  local file="$1" size
  size="$(stat -c %s "$file" 2>/dev/null || echo 0)"
  if [ "$size" -lt 4 ]; then
    echo "nan"
    return
  fi
  local trim=()
  [ $# -ge 3 ] && trim=(trim "$2" "$3")
  sox -t raw -r "$DESK_RATE" -e signed -b 16 -c 2 "$file" -n "${trim[@]}" stat 2>&1 |
    awk '/^RMS +amplitude:/ {print $3; found=1} END {if (!found) print "nan"}'
}

# Seconds of audio in a raw recording.
desk_seconds() {
  awk -v b="$(stat -c %s "$1")" -v r="$DESK_BYTES_PER_SECOND" 'BEGIN {printf "%.2f", b / r}'
}

# Floating-point comparisons for the shell: desk_cmp A OP B.
desk_cmp() {
  awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN {
    if (a == "nan") exit 1
    if (op == "<") exit !(a + 0 < b + 0)
    if (op == ">") exit !(a + 0 > b + 0)
    if (op == "<=") exit !(a + 0 <= b + 0)
    if (op == ">=") exit !(a + 0 >= b + 0)
    exit 1
  }'
}

# A session bus, and on it the accessibility bus's launcher, started now.
desk_start_a11y_bus() {
  desk_start_session_bus
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$DESK_TMP/at-spi.log" 2>&1 </dev/null &
  desk_track $!
  desk_wait_until 10 desk_quiet dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress || { cat "$DESK_TMP/at-spi.log" >&2; desk_fail "no accessibility bus"; }
  # Qt's bridge is on whatever the desktop's settings say.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  desk_log "session bus $DBUS_SESSION_BUS_ADDRESS with the accessibility bus"
}
