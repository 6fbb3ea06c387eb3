#!/usr/bin/env bash
# KDE Plasma: the real player, the real xdg-desktop-portal and its real KDE
# backend (xdg-desktop-portal-kde, started by the bus when the portal first
# calls it, as on Plasma), and a stand-in PowerDevil (tests/inhibit/sesja.py
# --powerdevil) that records what it holds and, like PowerDevil, drops what
# a connection that leaves the bus held. The portal hands the player's
# request to the backend, the backend to PowerDevil.
#
# The five moments, then the faults while the radio plays: the backend
# killed (kill -9: PowerDevil drops its inhibition), and PowerDevil gone and
# back 2 s later, numbering its cookies from 1 again. Then KDE without a
# portal, where PowerDevil's own org.freedesktop.PowerManagement holds the
# request, and that name leaves and comes back. Each time: held before the
# fault, held again after it, nothing after stop, and the screen may blank
# and lock throughout (nothing held keeps the screen on).
#
# Usage: kde.sh PLAYER_EXECUTABLE
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR/../e2e
. "$root/tests/e2e/desktop.sh"

readonly BACKEND=org.freedesktop.impl.portal.desktop.kde
readonly BACKEND_EXE=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde

desk_begin "$player" desktop
[ -x "$BACKEND_EXE" ] || desk_fail "no $BACKEND_EXE (package xdg-desktop-portal-kde)"
# shellcheck source=kit.sh
. "$here/kit.sh"

# What PowerDevil holds: for suspend (its type 1), and anything that keeps
# the screen on (its type 4, the session manager's flag 8).
suspend_held() { held "$SUSPEND_SERVICE" 4; }
may_blank() { [ "$(held "" 8)" = 0 ] && echo yes || echo no; }

# ---- through the portal ------------------------------------------------------------

SUSPEND_SERVICE=powerdevil
case_bus kde
case_service "$BACKEND" env XDG_CURRENT_DESKTOP=KDE QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="xdp-kde-inhibit.debug=true" "$BACKEND_EXE"
start_sesja --powerdevil
# Every call to PowerDevil, and the player's to the portal.
case_monitor "type='method_call',interface='org.kde.Solid.PowerManagement.PolicyAgent'" "$CASE_DIR/powerdevil-calls.log"
case_monitor "type='method_call',interface='org.freedesktop.portal.Request'" "$CASE_DIR/close-calls.log"
start_real_portal KDE
grep -q "Using kde.portal for org.freedesktop.impl.portal.Inhibit" "$CASE_DIR/portal.log" ||
  desk_fail "the portal did not take the KDE backend for Inhibit"
desk_log "xdg-desktop-portal with xdg-desktop-portal-kde, started on demand; PowerDevil stand-in"
five_moments KDE "0 1 0 1 0"
line="$(grep '^inhibit powerdevil ' "$SESJA_LOG" | tail -n1)"
read -r _ _ _ flags sender _ <<<"$line"
[ "$flags" = 4 ] || desk_fail "PowerDevil got '$line', not a suspend-only inhibition"
[ "$sender" = "$(owner_of "$BACKEND")" ] || desk_fail "PowerDevil's inhibition came from $sender, not the KDE backend"

kill_backend() {
  local pid drops
  pid="$(pid_of "$BACKEND")"
  [ -n "$pid" ] || desk_fail "the KDE backend is not running"
  drops="$(powerdevil_drops)"
  kill -KILL "$pid"
  # PowerDevil drops what the dead connection held. The player may already
  # hold a new inhibition through a new backend when the count is read, so
  # the drop itself is what is waited for.
  desk_wait_until 10 drops_above "$drops" || desk_fail "PowerDevil kept the killed backend's inhibition"
}
powerdevil_drops() { grep -c '^dropped powerdevil ' "$SESJA_LOG" || true; }
drops_above() { [ "$(powerdevil_drops)" -gt "$1" ]; }
restart_case "KDE, the portal's backend killed" kill_backend

restart_powerdevil() {
  kill -TERM "$SESJA_PID"
  wait "$SESJA_PID" 2>/dev/null || true
  desk_wait_until 10 has_no_owner org.kde.Solid.PowerManagement || desk_fail "PowerDevil did not leave"
  sleep 2
  start_sesja --powerdevil
}
restart_case "KDE, PowerDevil restarted" restart_powerdevil
# The restarted PowerDevil numbered from 1 again: the player's new
# inhibition must never be released by a late withdrawal of the old one.
grep -q '^unknown powerdevil' "$SESJA_LOG" && desk_log "(a release of a cookie the new PowerDevil never gave reached it)"
case_end

# ---- no portal: PowerDevil's freedesktop power management --------------------------------

SUSPEND_SERVICE=power
case_bus kde-direct
start_sesja --powerdevil
five_moments "KDE without a portal" "0 1 0 1 0"
restart_case "no portal, the power manager's name gone and back 2 s later" restart_powerdevil
case_end

print_figures
print_restarts
desk_log "all KDE keep-awake checks passed"
