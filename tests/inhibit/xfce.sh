#!/usr/bin/env bash
# XFCE 4.18: the real player beside the real xfce4-power-manager (and the
# real xfconfd it reads its settings from, the real upowerd on a system bus
# of the test's own), the real xdg-desktop-portal with
# its GTK backend, which refuses suspend requests there, and a recorder in
# the screen locker's place on org.freedesktop.ScreenSaver (sesja.py
# --screensaver). xfce4-power-manager turns any inhibit into presentation
# mode: the X screen saver's timeout set to 0, DPMS off, the locker
# inhibited. Xvfb has no DPMS: a preloaded shim (dpms_shim.cpp) gives
# xfce4-power-manager one and records what it does with it (without one it
# crashes when an inhibit ends). The shim's record, the X screen saver's
# timeout (`xset q`) and the recorder tell whether the screen may still
# blank and lock.
#
# First a control: another program's inhibit, held, shows the fault this
# test looks for (timeout 0). Then the player at the five moments: nothing
# held, the screen may blank and lock at every one, no Inhibit call ever
# sent to the power manager, and no setting of XFCE's changed.
#
# Usage: xfce.sh PLAYER_EXECUTABLE DPMS_SHIM
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE DPMS_SHIM}"
shim="${2:?usage: $0 PLAYER_EXECUTABLE DPMS_SHIM}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR/../e2e
. "$root/tests/e2e/desktop.sh"

readonly PM=org.freedesktop.PowerManagement
readonly PM_PATH=/org/freedesktop/PowerManagement/Inhibit

desk_begin "$player" desktop
[ -f "$shim" ] || desk_fail "no DPMS shim at $shim"
command -v xfce4-power-manager >/dev/null || desk_fail "no xfce4-power-manager (package xfce4-power-manager)"
# shellcheck source=kit.sh
. "$here/kit.sh"

# The X screen saver's timeout in seconds.
blank_timeout() { xset q | awk '$1 == "timeout:" {print $2; exit}'; }
# xfce4-power-manager's own answer: does it hold an inhibit?
suspend_held() {
  gdbus call --session --dest "$PM" --object-path "$PM_PATH" --method "$PM.Inhibit.HasInhibit" |
    grep -q true && echo 1 || echo 0
}
# DPMS as the power manager left it: on or off.
dpms() { awk '$1 == "enable" {s = "on"} $1 == "disable" {s = "off"} END {print s ? s : "on"}' "$DPMS_LOG"; }
# The screen saver still blanks at its timeout, DPMS is on, and nothing
# keeps the locker off.
may_blank() {
  [ "$(blank_timeout)" = "$TIMEOUT" ] && [ "$(dpms)" = on ] && [ "$(held screensaver)" = 0 ] && echo yes || echo no
}
may_blank_why() {
  echo "screen saver timeout $(blank_timeout), DPMS $(dpms), locker inhibits held $(held screensaver)"
}
blank_is() { [ "$(may_blank)" = "$1" ]; }
settings() { xfconf-query -c xfce4-power-manager -l -v 2>&1 || true; }

case_bus xfce
start_system_bus
case_service org.xfce.Xfconf /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
start_sesja --screensaver
# Every Inhibit and UnInhibit sent to the power manager or the locker.
case_monitor "type='method_call',interface='$PM.Inhibit'" "$CASE_DIR/pm-calls.log"
DPMS_LOG="$CASE_DIR/dpms.log"
: >"$DPMS_LOG"
DPMS_LOG="$DPMS_LOG" LD_PRELOAD="$shim" xfce4-power-manager --no-daemon --debug >"$CASE_DIR/xfpm.log" 2>&1 </dev/null &
case_track $!
desk_wait_until 20 has_owner "$PM" || {
  tail -n 20 "$CASE_DIR/xfpm.log" >&2
  desk_fail "xfce4-power-manager did not start"
}
[ "$(owner_of org.xfce.PowerManager)" = "$(owner_of "$PM")" ] ||
  desk_fail "$PM is not xfce4-power-manager's"
start_portal refusing XFCE
TIMEOUT="$(blank_timeout)"
[ "$TIMEOUT" -gt 0 ] || desk_fail "the screen saver's timeout is $TIMEOUT before anything is held"
settings_before="$(settings)"
desk_log "$(xfce4-power-manager --version 2>/dev/null | grep -m1 'Power Manager'), screen saver timeout $TIMEOUT s, DPMS $(dpms)"

# ---- the control: what an inhibit does on XFCE -------------------------------------

/usr/bin/python3 - "$PM" "$PM_PATH" >"$CASE_DIR/control.log" 2>&1 </dev/null <<'PY' &
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync(sys.argv[1], sys.argv[2], sys.argv[1] + ".Inhibit", "Inhibit", GLib.Variant("(ss)", ("control", "a test")),
              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
print("held", flush=True)
GLib.MainLoop().run()
PY
control=$!
case_track "$control"
desk_wait_until 10 grep -qx held "$CASE_DIR/control.log" || desk_fail "the control's inhibit was not taken"
desk_wait_until 10 blank_is no ||
  desk_fail "another program's inhibit left blanking and lock alone: this test could not see the fault"
desk_log "control, another program's inhibit held: suspend held $(suspend_held), may blank and lock: $(may_blank) ($(may_blank_why))"
FIGURES+=("XFCE, another program's inhibit (the fault): | $(suspend_held), $(may_blank)")
kill -TERM "$control"
wait "$control" 2>/dev/null || true
desk_wait_until 10 blank_is yes || desk_fail "the control's end did not give blanking back"
calls_before="$(grep -c 'member=Inhibit' "$CASE_DIR/pm-calls.log" || true)"
locker_before="$(taken)"

# ---- the player -------------------------------------------------------------

five_moments XFCE "0 0 0 0 0"
calls="$(($(grep -c 'member=Inhibit' "$CASE_DIR/pm-calls.log" || true) - calls_before))"
[ "$calls" = 0 ] || desk_fail "the player sent $calls Inhibit calls to xfce4-power-manager"
[ "$(taken)" = "$locker_before" ] || desk_fail "the locker was asked: $(grep '^inhibit' "$SESJA_LOG")"
[ "$(settings)" = "$settings_before" ] || desk_fail "XFCE's power settings changed: $(settings)"
[ "$(blank_timeout)" = "$TIMEOUT" ] || desk_fail "the screen saver's timeout changed to $(blank_timeout)"
[ "$(grep -c disable "$DPMS_LOG")" = 1 ] || desk_fail "DPMS was turned off other than by the control: $(cat "$DPMS_LOG")"
desk_log "no Inhibit reached xfce4-power-manager or the locker; settings unchanged"
case_end

print_figures
desk_log "all XFCE keep-awake checks passed"
