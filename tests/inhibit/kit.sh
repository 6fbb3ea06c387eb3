# shellcheck shell=bash
# What the keep-awake tests share, over tests/e2e/desktop.sh: a session bus
# per case that starts only what the case puts on it, the stand-in session
# manager, the real portal, the player, and the checks at the five moments.
# Sourced after desktop.sh and desk_init; `player`, `here` and `root` are
# set by the script.
# shellcheck disable=SC2154  # player, here, root
# shellcheck disable=SC2034  # REASON and PLAYER_BUS_NAME are the scripts'

readonly MPRIS=org.mpris.MediaPlayer2.tesmora
readonly REASON="Odtwarzanie radia"

# A session bus that activates nothing but what the case names with
# case_service: only what a case starts is on it, whatever this machine has
# installed. Activated programs inherit this shell's environment.
CASE_PIDS=()
case_bus() {
  local dir="$DESK_TMP/$1"
  mkdir -p "$dir/services"
  case_dbus "$dir" "<type>session</type> <servicedir>$dir/services</servicedir>"
  DBUS_SESSION_BUS_ADDRESS="$CASE_BUS"
  export DBUS_SESSION_BUS_ADDRESS
  CASE_DIR="$dir"
  SESJA_LOG="$dir/sesja.log"
  : >"$SESJA_LOG"
}

# A bus daemon of the case's own in DIR that lets every call through; the
# configuration lines EXTRA are added. Sets CASE_BUS to its address.
case_dbus() {
  local dir="$1" extra="${2:-}"
  mkdir -p "$dir"
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  $extra
  <listen>unix:path=$dir/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  : >"$dir/bus.address"
  dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$dir/bus.address" >"$dir/dbus.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 5 test -s "$dir/bus.address" || desk_fail "no bus in $dir"
  CASE_BUS="$(head -n1 "$dir/bus.address")"
}

# The bus starts COMMAND... when NAME is first called; its output goes to
# $CASE_DIR/NAME.log. A new service file is read at once.
case_service() {
  local name="$1"
  shift
  {
    echo '#!/bin/sh'
    printf 'exec'
    printf ' %q' "$@"
    printf ' >>%q 2>&1\n' "$CASE_DIR/$name.log"
  } >"$CASE_DIR/$name.sh"
  chmod +x "$CASE_DIR/$name.sh"
  printf '[D-BUS Service]\nName=%s\nExec=%s\n' "$name" "$CASE_DIR/$name.sh" >"$CASE_DIR/services/$name.service"
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ReloadConfig >/dev/null || desk_fail "the bus did not reload its services"
}

case_track() {
  desk_track "$1"
  CASE_PIDS+=("$1")
}

# Ends what the case started, and what its bus started.
case_end() {
  local pid
  for pid in $(activated_pids) "${CASE_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${CASE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  CASE_PIDS=()
}

# The processes the case's bus started for its service files.
activated_pids() {
  local f name
  for f in "$CASE_DIR"/services/*.service; do
    [ -e "$f" ] || continue
    name="$(sed -n 's/^Name=//p' "$f")"
    pid_of "$name"
  done
}

# Writes what MATCH selects on the case's bus to FILE.
case_monitor() {
  dbus-monitor --session "$1" >"$2" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 5 grep -q NameAcquired "$2" || true
}

bus_call() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method "org.freedesktop.DBus.$1" "$2" 2>/dev/null
}
has_owner() { bus_call NameHasOwner "$1" | grep -q true; }
has_no_owner() { ! has_owner "$1"; }
owner_of() { bus_call GetNameOwner "$1" | sed -n "s/^('\(.*\)',)$/\1/p"; }
pid_of() { bus_call GetConnectionUnixProcessID "$1" | tr -dc 0-9 | sed 's/^32//'; }

# The stand-in session manager with the names given (sesja.py's options).
start_sesja() {
  local runs
  runs="$(grep -cx ready "$SESJA_LOG" || true)"
  /usr/bin/python3 "$here/sesja.py" "$SESJA_LOG" "$@" >>"$CASE_DIR/sesja.err" 2>&1 </dev/null &
  SESJA_PID=$!
  case_track "$SESJA_PID"
  desk_wait_until 10 sesja_runs_above "$runs" || {
    cat "$CASE_DIR/sesja.err" >&2
    desk_fail "the stand-in session manager did not start"
  }
}

sesja_runs_above() { [ "$(grep -cx ready "$SESJA_LOG" || true)" -gt "$1" ]; }

# The real xdg-desktop-portal for the desktop DESKTOP (GNOME, KDE, XFCE...),
# which picks the backend for Inhibit by that name.
start_real_portal() {
  XDG_CURRENT_DESKTOP="$1" G_MESSAGES_DEBUG=all \
    /usr/libexec/xdg-desktop-portal -r >"$CASE_DIR/portal.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 15 has_owner org.freedesktop.portal.Desktop || {
    tail -n 20 "$CASE_DIR/portal.log" >&2
    desk_fail "xdg-desktop-portal did not start"
  }
}

# The GTK backend, then the portal. The backend chooses where it forwards
# Inhibit when it starts, so the session manager must be there first; the
# portal picks its backend by the desktop's name. `gnome`: the backend
# forwards suspend requests to GNOME's session manager; `refusing`: it finds
# no GNOME session and can only keep the screen saver away. DESKTOP
# (GNOME unless given) is the desktop's name.
start_portal() {
  local kind="$1" desktop="${2:-GNOME}"
  XDG_CURRENT_DESKTOP="$desktop" NO_AT_BRIDGE=1 GDK_BACKEND=x11 G_MESSAGES_DEBUG=all \
    /usr/libexec/xdg-desktop-portal-gtk -r >"$CASE_DIR/portal-gtk.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 15 has_owner org.freedesktop.impl.portal.desktop.gtk || {
    tail -n 20 "$CASE_DIR/portal-gtk.log" >&2
    desk_fail "xdg-desktop-portal-gtk did not start"
  }
  start_real_portal "$desktop"
  # Named for GNOME; taken on other desktops when no backend names them.
  grep -Eq "(Using|Falling back to) gtk.portal for org.freedesktop.impl.portal.Inhibit" "$CASE_DIR/portal.log" ||
    desk_fail "the portal did not take the GTK backend for Inhibit"
  if [ "$kind" = gnome ]; then
    grep -q "Using org.gnome.SessionManager for inhibit" "$CASE_DIR/portal-gtk.log" ||
      desk_fail "the GTK backend does not forward Inhibit to the session manager"
    desk_log "xdg-desktop-portal with the GTK backend, forwarding to the session manager"
  else
    grep -q "Using org.freedesktop.ScreenSaver for inhibit" "$CASE_DIR/portal-gtk.log" ||
      desk_fail "the GTK backend found a GNOME session"
    desk_log "xdg-desktop-portal with the GTK backend, no GNOME session: suspend refused"
  fi
}

# Requests the stand-in holds now, of SERVICE (every one unless given) and,
# with a second argument, only those whose flags include FLAG. A stand-in
# started anew holds nothing.
# shellcheck disable=SC2120  # the scripts pass them
held() {
  awk -v s="${1:-}" -v f="${2:-0}" '
    $1 == "ready" {delete h}
    $1 == "inhibit" && (s == "" || $2 == s) && (f == 0 || int($4 / f) % 2 == 1) {h[$2 " " $3] = 1}
    ($1 == "uninhibit" || $1 == "dropped") {delete h[$2 " " $3]}
    END {n = 0; for (k in h) n++; print n}' "$SESJA_LOG"
}
held_is() { [ "$(held)" = "$1" ]; }
taken() { grep -c '^inhibit ' "$SESJA_LOG" || true; }

start_player() {
  desk_start_player "$player" "$root/assets"
  desk_wait_until 10 has_owner "$MPRIS" || desk_fail "the player did not take $MPRIS"
  PLAYER_BUS_NAME="$(owner_of "$MPRIS")"
}

pctl() { playerctl -p tesmora "$@"; }
status_is() { [ "$(pctl status 2>/dev/null)" = "$1" ]; }
alive_and() {
  desk_player_alive
  "$@"
}

# playerctl play or stop, then the status it leads to.
pctl_status() {
  local command="$1" status=Playing
  [ "$command" = stop ] && status=Stopped
  pctl "$command"
  desk_wait_until 10 alive_and status_is "$status" || desk_fail "playerctl $command did not give $status"
}

# Quit through MPRIS, as a confirmed close does: answered, then the process
# ends (std::_Exit).
quit_player() {
  gdbus call --session --timeout 5 --dest "$MPRIS" --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Quit >/dev/null || desk_fail "Quit got no answer"
  local status=0
  wait "$DESK_PLAYER_PID" || status=$?
  [ "$status" -eq 0 ] || desk_fail "the player ended with status $status after Quit"
}

# The five moments (before play, playing, stopped, playing again, after
# close) on the desktop that the caller's two checks describe: `suspend_held`
# prints 1 or 0, `may_blank` prints yes or no (the screen may blank and
# lock). Each moment waits until suspend_held gives EXPECTED (a list of five,
# e.g. "0 1 0 1 0"), then a second more, and checks it again; may_blank
# must say yes at every moment. Adds a line to FIGURES.
FIGURES=()
five_moments() {
  local desk="$1" expected i=0 what got blank line=""
  read -ra expected <<<"$2"
  for what in "before play" playing stopped "playing again" "after close"; do
    case "$what" in
      "before play") start_player ;;
      playing | "playing again") pctl_status play ;;
      stopped) pctl_status stop ;;
      "after close") quit_player ;;
    esac
    local check=alive_and
    [ "$what" = "after close" ] && check=""
    desk_wait_until 10 $check suspend_is "${expected[i]}" ||
      desk_fail "$desk, $what: suspend held $(suspend_held), not ${expected[i]}"
    sleep 1
    got="$(suspend_held)"
    [ "$got" = "${expected[i]}" ] || desk_fail "$desk, $what: suspend held $got a second later, not ${expected[i]}"
    blank="$(may_blank)"
    [ "$blank" = yes ] || desk_fail "$desk, $what: the screen may not blank and lock ($(may_blank_why))"
    desk_log "$desk, $what: suspend held $got, may blank and lock: $blank"
    line+=" | $got, $blank"
    i=$((i + 1))
  done
  FIGURES+=("$desk:$line")
}
suspend_is() { [ "$(suspend_held)" = "$1" ]; }

# What may_blank saw, for a failure's message: the caller may define it.
may_blank_why() { echo "see $CASE_DIR"; }

print_figures() {
  desk_log "suspend held, may blank and lock: before play | playing | stopped | playing again | after close"
  local line
  for line in "${FIGURES[@]}"; do desk_log "  $line"; done
}

# A fault while the radio plays: held before it, held again after it (the
# wait bounded generously; how long it took is printed, from FAULT's
# return, which is when the service is back or, if it is not restarted,
# when it is gone), the moment 2 s after, and nothing held after stop. FAULT
# is a function. Adds a line to RESTARTS.
RESTARTS=()
restart_case() {
  local desk="$1" fault="$2" before after t0 took at2
  start_player
  pctl_status play
  desk_wait_until 10 alive_and suspend_is 1 || desk_fail "$desk: suspend not held before the fault"
  before="$(suspend_held), $(may_blank)"
  "$fault"
  t0="$(date +%s.%N)"
  desk_wait_until 10 alive_and suspend_is 1 || desk_fail "$desk: suspend not held again after the fault"
  took="$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')"
  sleep "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {d = 2 - (b - a); printf "%.2f", (d > 0 ? d : 0)}')"
  at2="$(suspend_held), $(may_blank)"
  [ "$(may_blank)" = yes ] || desk_fail "$desk: after the fault the screen may not blank ($(may_blank_why))"
  # Nothing held twice: the request asked again replaced the old one.
  [ "$(suspend_held)" = 1 ] || desk_fail "$desk: $(suspend_held) requests held after the fault"
  pctl_status stop
  desk_wait_until 10 alive_and suspend_is 0 || desk_fail "$desk: still held after stop"
  sleep 1
  after="$(suspend_held), $(may_blank)"
  [ "$after" = "0, yes" ] || desk_fail "$desk: after stop $after"
  quit_player
  desk_log "$desk: before $before | 2 s after $at2 (held again ${took} s after) | after stop $after"
  RESTARTS+=("$desk: $before | $at2 (held again after ${took} s) | $after")
}

print_restarts() {
  desk_log "suspend held, may blank and lock: before the fault | 2 s after it | after stop"
  local line
  for line in "${RESTARTS[@]}"; do desk_log "  $line"; done
}

# A system bus of the case's own, exported as DBUS_SYSTEM_BUS_ADDRESS, with
# the real upowerd on it: the power managers read the machine's power
# supply from UPower.
start_system_bus() {
  local dir="$CASE_DIR/system"
  case_dbus "$dir"
  DBUS_SYSTEM_BUS_ADDRESS="$CASE_BUS"
  export DBUS_SYSTEM_BUS_ADDRESS
  /usr/libexec/upowerd >"$dir/upowerd.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 15 desk_quiet gdbus call --system --dest org.freedesktop.UPower --object-path /org/freedesktop/UPower \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.UPower DaemonVersion || {
    tail -n 20 "$dir/upowerd.log" >&2
    desk_fail "upowerd did not start"
  }
}
