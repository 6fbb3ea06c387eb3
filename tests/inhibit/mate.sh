#!/usr/bin/env bash
# MATE 1.26: the real player in a session of the real mate-session (which
# owns org.gnome.SessionManager) with the real mate-power-manager, which
# needs logind and UPower on a system bus: a system bus of the test's own
# with a logind stand-in (tests/inhibit/logind.py, which never sleeps) and
# the real upowerd. The real xdg-desktop-portal's GTK backend refuses
# suspend there; the player asks mate-session itself, for suspend only
# (flags 4), so the session still goes idle (the locker's cue) and the
# display still goes off: IsInhibited(4) true and IsInhibited(8) false
# while playing, and DPMS (a preloaded shim, as Xvfb has none) left on.
#
# Usage: mate.sh PLAYER_EXECUTABLE DPMS_SHIM
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE DPMS_SHIM}"
shim="${2:?usage: $0 PLAYER_EXECUTABLE DPMS_SHIM}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR/../e2e
. "$root/tests/e2e/desktop.sh"

readonly SM=org.gnome.SessionManager

desk_begin "$player" desktop
[ -f "$shim" ] || desk_fail "no DPMS shim at $shim"
command -v mate-session >/dev/null || desk_fail "no mate-session (package mate-session-manager)"
command -v mate-power-manager >/dev/null || desk_fail "no mate-power-manager (package mate-power-manager)"
# shellcheck source=kit.sh
. "$here/kit.sh"

is_inhibited() {
  gdbus call --session --dest "$SM" --object-path /org/gnome/SessionManager --method "$SM.IsInhibited" "$1" |
    grep -q true
}
suspend_held() { is_inhibited 4 && echo 1 || echo 0; }
dpms() { awk '$1 == "enable" {s = "on"} $1 == "disable" {s = "off"} END {print s ? s : "on"}' "$DPMS_LOG"; }
# Nothing keeps the session from going idle, and the display's power saving
# is on.
may_blank() { ! is_inhibited 8 && [ "$(dpms)" = on ] && echo yes || echo no; }
may_blank_why() { echo "idle inhibited: $(is_inhibited 8 && echo yes || echo no), DPMS $(dpms)"; }

case_bus mate
start_system_bus
/usr/bin/python3 "$here/logind.py" "$CASE_DIR/logind.log" >"$CASE_DIR/logind.err" 2>&1 </dev/null &
case_track $!
desk_wait_until 10 grep -qx ready "$CASE_DIR/logind.log" 2>/dev/null || {
  cat "$CASE_DIR/logind.err" >&2
  desk_fail "the logind stand-in did not start"
}
# MATE's own settings at their defaults, in memory; none of the machine's
# autostart entries (mate-power-manager is started here instead).
mkdir -p "$CASE_DIR/xdg"
mate_env=(env GSETTINGS_BACKEND=memory XDG_CONFIG_DIRS="$CASE_DIR/xdg" XDG_CURRENT_DESKTOP=MATE)
"${mate_env[@]}" mate-session >"$CASE_DIR/mate-session.log" 2>&1 </dev/null &
case_track $!
desk_wait_until 20 has_owner "$SM" || {
  tail -n 20 "$CASE_DIR/mate-session.log" >&2
  desk_fail "mate-session did not start"
}
DPMS_LOG="$CASE_DIR/dpms.log"
: >"$DPMS_LOG"
"${mate_env[@]}" DPMS_LOG="$DPMS_LOG" LD_PRELOAD="$shim" G_MESSAGES_DEBUG=all \
  mate-power-manager >"$CASE_DIR/mate-power-manager.log" 2>&1 </dev/null &
case_track $!
desk_wait_until 20 has_owner org.mate.PowerManager || {
  tail -n 20 "$CASE_DIR/mate-power-manager.log" >&2
  desk_fail "mate-power-manager did not start"
}
start_portal refusing MATE
# The player's own requests to the session manager.
case_monitor "type='method_call',interface='$SM',member='Inhibit'" "$CASE_DIR/sm-calls.log"
desk_log "mate-session and mate-power-manager $(mate-power-manager --version 2>/dev/null | awk '{print $NF}'), logind stand-in, upowerd"

five_moments MATE "0 1 0 1 0"
flags="$(grep -A4 'member=Inhibit' "$CASE_DIR/sm-calls.log" | awk '/uint32/ {n++; if (n % 2 == 0) print $2}' | sort -u)"
[ "$flags" = 4 ] || desk_fail "the player asked mate-session with flags '$flags', not 4"
# mate-power-manager's own view: suspend held twice, idle never.
mpm="$CASE_DIR/mate-power-manager.log"
if [ "$(grep -c 'Received mate session inhibited changed: idle=(0), suspend=(1)' "$mpm")" != 2 ] ||
  grep -q 'Received mate session inhibited changed: idle=(1)' "$mpm"; then
  desk_fail "mate-power-manager saw: $(grep 'Received mate session inhibited changed' "$mpm")"
fi
desk_log "mate-power-manager saw suspend inhibited twice, idle never"
[ "$(grep -cvE '^(ready|inhibit )' "$CASE_DIR/logind.log")" = 0 ] ||
  desk_fail "the machine was told to sleep: $(cat "$CASE_DIR/logind.log")"
case_end

print_figures
desk_log "all MATE keep-awake checks passed"
