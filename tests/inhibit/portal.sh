#!/usr/bin/env bash
# The real player asks the desktop not to suspend while the radio plays, on
# a private session bus with the real xdg-desktop-portal and its GTK
# backend. On a GNOME desktop the backend forwards the request to the
# session manager (a stand-in, tests/inhibit/sesja.py, that records what it
# holds). With no GNOME session on the bus the backend refuses suspend
# requests (the request's Response signal says 2) and the player turns to
# the next service: here a power manager that is not XFCE's (the stand-in
# again, owning org.freedesktop.PowerManagement, suspend only as
# PowerDevil's is; the real desktops are in kde.sh, mate.sh and xfce.sh).
# Then without the portal (straight to the session manager, or to
# freedesktop power management), and with nothing on the bus at all, where
# the radio plays as before.
#
# On each desktop the requests held are counted at five moments: before
# play, playing, stopped, playing again, after close, with whether the
# screen may still blank and lock (no request held with the idle flag 8);
# the figures are printed at the end.
#
# Usage: portal.sh PLAYER_EXECUTABLE [DPMS_SHIM (unused)]
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR/../e2e
. "$root/tests/e2e/desktop.sh"

desk_begin "$player" desktop

# shellcheck source=kit.sh
. "$here/kit.sh"

# The requests held at each of the five moments, and whether the screen may
# blank and lock (no request held that keeps the session from going idle),
# one line per desktop.
MOMENTS=""
may_blank() { [ "$(held "" 8)" = 0 ] && echo yes || echo no; }
moment() {
  [ "$(may_blank)" = yes ] || desk_fail "a request held keeps the screen from blanking"
  MOMENTS+=" | $(held), $(may_blank)"
}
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
  pctl_status "$1"
  expect_held "$2" "$3"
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

# The session manager behind the portal gone while playing, back 2 s later.
suspend_held() { held gnome 4; }
restart_gnome() {
  kill -TERM "$SESJA_PID"
  wait "$SESJA_PID" 2>/dev/null || true
  desk_wait_until 10 has_no_owner org.gnome.SessionManager || desk_fail "the session manager did not leave"
  sleep 2
  start_sesja --gnome
}
restart_case "GNOME: the session manager behind the portal gone, back 2 s later" restart_gnome
read -r _ _ _ _ sender _ <<<"$(grep '^inhibit ' "$SESJA_LOG" | tail -n1)"
[ "$sender" != "$PLAYER_BUS_NAME" ] || desk_fail "after the restart the request went past the portal"
case_end

# ---- play, stop, play, close --------------------------------------------------

# The five moments on a desktop whose request must reach SERVICE (gnome,
# power) from the player itself: exactly one request while playing, none
# before, after stop and after close, each withdrawal the player's own.
direct_moments() {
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

# ---- the portal refuses, a power manager that is not XFCE's holds ---------------

case_bus refusing
start_sesja --power
start_portal refusing
# The portal's answers to the player's requests.
case_monitor "type='signal',interface='org.freedesktop.portal.Request',member='Response'" "$CASE_DIR/response.log"
direct_moments "the portal refuses, a power manager that is not XFCE's holds" power
refusals="$(grep -A1 "destination=$PLAYER_BUS_NAME .*member=Response" "$CASE_DIR/response.log" | grep -c 'uint32 2' || true)"
[ "$refusals" = 2 ] || desk_fail "the portal refused $refusals of the player's two requests, not both"
desk_log "the portal refused both requests with Response 2; the power manager held them"
case_end

# ---- no portal: the session manager's own interfaces -----------------------------

# Each row: the stand-in's names, the service that must hold the request.
while read -r names service; do
  case_bus "direct-${names#--}"
  start_sesja "$names"
  direct_moments "no portal, $service" "$service"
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

desk_log "requests held, may blank and lock: before play | playing | stopped | playing again | after close"
for line in "${FIGURES[@]}"; do desk_log "  $line"; done
print_restarts
desk_log "all keep-awake checks passed"
