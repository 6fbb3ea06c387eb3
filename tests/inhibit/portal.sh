#!/usr/bin/env bash
# The real player asks the desktop not to suspend while the radio plays, on
# a private session bus with the real xdg-desktop-portal and its GTK
# backend. On a GNOME desktop the backend forwards the request to the
# session manager (a stand-in, tests/inhibit/sesja.py, that records what it
# holds). On XFCE or MATE, with no GNOME session on the bus, the backend
# refuses suspend requests (the request's Response signal says 2) and the
# player must turn to the power manager (the stand-in again, owning
# org.freedesktop.PowerManagement). Then without the portal (straight to
# the session manager, or to freedesktop power management), and with
# nothing on the bus at all, where the radio plays as before.
#
# On each desktop the requests held are counted at five moments: before
# play, playing, stopped, playing again, after close; the figures are
# printed at the end.
#
# Usage: portal.sh PLAYER_EXECUTABLE
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR/../e2e
. "$root/tests/e2e/desktop.sh"

readonly MPRIS=org.mpris.MediaPlayer2.tesmora
readonly REASON="Odtwarzanie radia"

desk_init
[ -x "$player" ] || desk_fail "no player executable at $player"
desk_station_live || desk_fail "the local station is not live (scripts/station start)"
desk_start_x
desk_start_pulse
desk_start_probe

# ---- one desktop per case ------------------------------------------------------

# A session bus that activates nothing: only what a case starts is on it,
# whatever this machine has installed.
CASE_PIDS=()
case_bus() {
  local dir="$DESK_TMP/$1"
  mkdir -p "$dir/services"
  cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  : >"$dir/bus.address"
  dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$dir/bus.address" >"$dir/dbus.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 5 test -s "$dir/bus.address" || desk_fail "no session bus for $1"
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/bus.address")"
  export DBUS_SESSION_BUS_ADDRESS
  CASE_DIR="$dir"
  SESJA_LOG="$dir/sesja.log"
  : >"$SESJA_LOG"
}

case_track() {
  desk_track "$1"
  CASE_PIDS+=("$1")
}

case_end() {
  local pid
  for pid in "${CASE_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${CASE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  CASE_PIDS=()
}

# Writes what MATCH selects on the case's bus to FILE.
case_monitor() {
  dbus-monitor --session "$1" >"$2" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 5 grep -q NameAcquired "$2" || true
}

has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

owner_of() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner "$1" 2>/dev/null | sed -n "s/^('\(.*\)',)$/\1/p"
}

# The stand-in session manager with the names given (--gnome, --power).
start_sesja() {
  /usr/bin/python3 "$here/sesja.py" "$SESJA_LOG" "$@" >"$CASE_DIR/sesja.err" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 10 grep -qx ready "$SESJA_LOG" || {
    cat "$CASE_DIR/sesja.err" >&2
    desk_fail "the stand-in session manager did not start"
  }
}

# The GTK backend, then the portal. The backend chooses where it forwards
# Inhibit when it starts, so the session manager must be there first; the
# portal picks its backend by the desktop's name. `gnome`: the backend
# forwards suspend requests to GNOME's session manager; `refusing`: it finds
# no GNOME session and can only keep the screen saver away.
start_portal() {
  local kind="$1"
  XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1 GDK_BACKEND=x11 G_MESSAGES_DEBUG=all \
    /usr/libexec/xdg-desktop-portal-gtk -r >"$CASE_DIR/portal-gtk.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 15 has_owner org.freedesktop.impl.portal.desktop.gtk || {
    tail -n 20 "$CASE_DIR/portal-gtk.log" >&2
    desk_fail "xdg-desktop-portal-gtk did not start"
  }
  XDG_CURRENT_DESKTOP=GNOME G_MESSAGES_DEBUG=all \
    /usr/libexec/xdg-desktop-portal -r >"$CASE_DIR/portal.log" 2>&1 </dev/null &
  case_track $!
  desk_wait_until 15 has_owner org.freedesktop.portal.Desktop || {
    tail -n 20 "$CASE_DIR/portal.log" >&2
    desk_fail "xdg-desktop-portal did not start"
  }
  grep -q "Using gtk.portal for org.freedesktop.impl.portal.Inhibit" "$CASE_DIR/portal.log" ||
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

# Requests the session manager holds now.
held() {
  awk '$1 == "inhibit" {n++} $1 == "uninhibit" || $1 == "dropped" {n--} END {print n + 0}' "$SESJA_LOG"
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

# The requests held at each of the five moments, one line per desktop.
FIGURES=()
MOMENTS=""
moment() { MOMENTS+=" $(held)"; }
figures_done() {
  FIGURES+=("$1:$MOMENTS")
  MOMENTS=""
}

# Waits until the session manager holds N requests, then for a second more
# (answers still on their way would show there), and checks it still holds N.
# The player must not end meanwhile, unless it was told to (gone).
expect_held() {
  local n="$1" what="$2" check=alive_and
  [ "${3:-}" = gone ] && check=""
  desk_wait_until 10 $check held_is "$n" || desk_fail "$what: $(held) requests held, not $n"
  sleep 1
  held_is "$n" || desk_fail "$what: $(held) requests held a second later, not $n"
  desk_log "$what: $n held ($(taken) taken so far)"
}

# playerctl play or stop, then the status it leads to, then N requests held.
pctl_held() {
  local command="$1" n="$2" what="$3" status=Playing
  [ "$command" = stop ] && status=Stopped
  pctl "$command"
  desk_wait_until 10 alive_and status_is "$status" || desk_fail "$what: playerctl $command did not give $status"
  expect_held "$n" "$what"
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

# ---- the real portal -------------------------------------------------------------

case_bus portal
start_sesja --gnome
start_portal gnome
# Every Close on a portal request, whoever sends it.
case_monitor "type='method_call',interface='org.freedesktop.portal.Request',member='Close'" "$CASE_DIR/close.log"
start_player
expect_held 0 "started, not playing"
moment

desk_click_logo
desk_wait_until 10 alive_and status_is Playing || desk_fail "the logo did not start playback"
expect_held 1 "logo: playing"
moment
line="$(grep '^inhibit ' "$SESJA_LOG" | tail -n1)"
read -r _ service _ flags sender reason <<<"$line"
[ "$service" = gnome ] && [ "$flags" = 4 ] && [ "$reason" = "$REASON" ] ||
  desk_fail "the session manager got '$line', not a suspend request with the reason '$REASON'"
[ "$sender" != "$PLAYER_BUS_NAME" ] || desk_fail "the player went past the portal to the session manager"
desk_click_logo
desk_wait_until 10 alive_and status_is Stopped || desk_fail "the logo did not stop playback"
expect_held 0 "logo: stopped"
moment

pctl_held play 1 "playerctl play"
moment
pctl_held stop 0 "playerctl stop"

# Play, stop and play again before any answer can come back.
before="$(taken)"
pctl play && pctl stop && pctl play
desk_wait_until 10 alive_and status_is Playing || desk_fail "play, stop, play did not end playing"
expect_held 1 "play, stop, play at once"
desk_log "play, stop, play: $(($(taken) - before)) requests taken on the way"

# The close withdraws the request itself before the process ends.
quit_player
portal_stdout="$(cat "$DESK_TMP/player.out")"
expect_held 0 "closed while playing" gone
moment
figures_done "GNOME through the portal"
grep -A1 "sender=$PLAYER_BUS_NAME" "$CASE_DIR/close.log" | grep -q 'member=Close' ||
  desk_fail "the player sent no Close before it ended"
desk_log "the player's own Close reached the portal before it ended"

# Killed while playing: the portal drops what a vanished client held.
start_player
pctl_held play 1 "playing again"
kill -KILL "$DESK_PLAYER_PID"
wait "$DESK_PLAYER_PID" 2>/dev/null || true
desk_wait_until 10 held_is 0 || desk_fail "the portal kept the request of a killed player ($(held) held)"
desk_log "killed while playing: the portal let the request go"
case_end

# ---- play, stop, play, close --------------------------------------------------

# The five moments on a desktop whose request must reach SERVICE (gnome,
# power) from the player itself: exactly one request while playing, none
# before, after stop and after close, each withdrawal the player's own.
five_moments() {
  local desk="$1" service="$2" got sender
  start_player
  expect_held 0 "$desk: before play"
  moment
  pctl_held play 1 "$desk: playing"
  moment
  read -r _ got _ _ sender _ <<<"$(grep '^inhibit ' "$SESJA_LOG" | tail -n1)"
  [ "$got" = "$service" ] || desk_fail "$desk: the request went to $got, not $service"
  [ "$sender" = "$PLAYER_BUS_NAME" ] || desk_fail "$desk: the request came from $sender, not the player"
  pctl_held stop 0 "$desk: stopped"
  moment
  pctl_held play 1 "$desk: playing again"
  moment
  quit_player
  expect_held 0 "$desk: closed while playing" gone
  moment
  [ "$(taken)" = 2 ] || desk_fail "$desk: $(taken) requests taken for two plays"
  [ "$(grep -c '^uninhibit ' "$SESJA_LOG")" = 2 ] ||
    desk_fail "$desk: the stop and the close did not each withdraw the request themselves"
  figures_done "$desk"
}

# ---- the portal refuses: XFCE, MATE ----------------------------------------------

case_bus refusing
start_sesja --power
start_portal refusing
# The portal's answers to the player's requests.
case_monitor "type='signal',interface='org.freedesktop.portal.Request',member='Response'" "$CASE_DIR/response.log"
five_moments "XFCE/MATE: the portal refuses, the power manager holds" power
refusals="$(grep -A1 "destination=$PLAYER_BUS_NAME .*member=Response" "$CASE_DIR/response.log" | grep -c 'uint32 2' || true)"
[ "$refusals" = 2 ] || desk_fail "the portal refused $refusals of the player's two requests, not both"
desk_log "the portal refused both requests with Response 2; the power manager held them"
case_end

# ---- no portal: the session manager's own interfaces -----------------------------

# Each row: the stand-in's names, the service that must hold the request.
while read -r names service; do
  case_bus "direct-${names#--}"
  start_sesja "$names"
  five_moments "no portal, $service" "$service"
  case_end
done <<'EOF'
--gnome gnome
--power power
EOF

# ---- nothing on the bus ----------------------------------------------------------

case_bus nothing
start_player
pctl play
desk_wait_until 10 alive_and status_is Playing || desk_fail "no services: playerctl play did not start playback"
tone="$(desk_wait_tone 15)" || desk_fail "no services: no tone (RMS $tone)"
desk_log "no services on the bus: playing, RMS $tone"
quit_player
# Standard output is the start-up's alone, with or without a portal.
[ "$(cat "$DESK_TMP/player.out")" = "$portal_stdout" ] ||
  desk_fail "standard output differs without services: '$(cat "$DESK_TMP/player.out")' against '$portal_stdout'"
case_end

desk_log "requests held before play, playing, stopped, playing again, after close:"
for line in "${FIGURES[@]}"; do desk_log "  $line"; done
desk_log "all keep-awake checks passed"
