#!/usr/bin/env bash
# What a blind listener hears: Orca itself, in Polish with its default
# settings, on a private desktop (Xvfb, metacity, a session bus with the
# accessibility bus, speech-dispatcher with espeak-ng into a PulseAudio null
# sink), the real player driven with real keys, and every utterance read
# from Orca's debug log (orca_check.py holds the cases). Orca starts once:
# first the player in error mode, then in normal mode, then in normal mode
# on a station that sends no title.
#
# Usage: orca.sh RADIO_PLAYER
# Needs the local station (scripts/station start) and the probe port.
set -euo pipefail
program="${1:?usage: $0 RADIO_PLAYER}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
station="$root/scripts/station"
readonly FIRST_TITLE="Tesmora - Na żywo"

# shellcheck source-path=SCRIPTDIR source=../e2e/desktop.sh
. "$root/tests/e2e/desktop.sh"

# Orca speaks Polish in a Polish locale; one is made here when the machine
# has none. Sets POLSKI, the environment for the programs that speak.
polish_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'pl_PL\.utf-\?8'; then
    mkdir -p "$DESK_TMP/locale"
    localedef -i pl_PL -f UTF-8 "$DESK_TMP/locale/pl_PL.UTF-8" >"$DESK_TMP/localedef.log" 2>&1 ||
      { cat "$DESK_TMP/localedef.log" >&2; desk_fail "localedef could not make pl_PL.UTF-8"; }
    export LOCPATH="$DESK_TMP/locale"
  fi
  POLSKI=(env LANG=pl_PL.UTF-8 LANGUAGE=pl LC_ALL=pl_PL.UTF-8)
}

start_wm() {
  local i
  metacity --no-composite --sm-disable >"$DESK_TMP/metacity.log" 2>&1 </dev/null &
  desk_track $!
  for ((i = 0; i < 100; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  cat "$DESK_TMP/metacity.log" >&2
  desk_fail "metacity did not start"
}

start_speech() {
  local i socket="$XDG_RUNTIME_DIR/speechd.sock"
  export SPEECHD_ADDRESS="unix_socket:$socket"
  mkdir -p "$DESK_TMP/speechd"
  "${POLSKI[@]}" speech-dispatcher --run-single --timeout 0 --communication-method unix_socket \
    --socket-path "$socket" --log-dir "$DESK_TMP/speechd" >"$DESK_TMP/speechd.out" 2>&1 </dev/null &
  desk_track $!
  for ((i = 0; i < 100; i++)); do
    [ -S "$socket" ] && return 0
    sleep 0.1
  done
  cat "$DESK_TMP/speechd.out" >&2
  desk_fail "speech-dispatcher did not start"
}

# Orca writes its debug log through a buffer; on a terminal it writes each
# line at once, so it runs under script(1) and logs to its terminal. Orca
# refuses to start beside another Orca of the same user: where it can, it
# gets a process namespace of its own, where it sees none.
start_orca() {
  local i command
  ORCA_LOG="$DESK_TMP/orca.log"
  mkdir -p "$DESK_TMP/orca"
  printf -v command 'exec orca --user-prefs %q --debug-file=/dev/tty' "$DESK_TMP/orca"
  local run=("${POLSKI[@]}" script --quiet --flush --echo never --command "$command" "$ORCA_LOG")
  if [ "$(id -u)" -eq 0 ]; then run=(unshare --pid --mount-proc --kill-child=TERM "${run[@]}"); fi
  "${run[@]}" >"$DESK_TMP/orca.out" 2>&1 </dev/null &
  desk_track $!
  # Its first words say it is ready.
  for ((i = 0; i < 600; i++)); do
    grep -q "SPEECH OUTPUT: '" "$ORCA_LOG" 2>/dev/null && { desk_log "Orca speaks"; return 0; }
    sleep 0.1
  done
  tail -n 40 "$ORCA_LOG" "$DESK_TMP/orca.out" >&2
  desk_fail "Orca said nothing within 60 s"
}

check() { /usr/bin/python3 "$here/orca_check.py" "$@"; }

desk_begin "$program" x a11y pulse
desk_on_exit() { "$station" title "$FIRST_TITLE" >/dev/null 2>&1 || true; }
"$station" title "$FIRST_TITLE" >/dev/null
polish_locale
start_wm
start_speech
start_orca

# No probe responder yet: the start-up finds no Internet, error mode. The
# player is silent then: what the null sink gets is Orca's voice.
from="$(wc -l <"$ORCA_LOG")"
desk_record_start "$DESK_TMP/voice.raw"
desk_start_player "$program" "$root/assets"
# A failure here still lets the normal mode's cases run.
failed=0
check error "$ORCA_LOG" "$from" || failed=1
sleep 3  # the words are spoken after they are logged
desk_record_stop
rms="$(desk_rms "$DESK_TMP/voice.raw")"
if desk_cmp "$rms" ">" "$DESK_SILENCE_MAX"; then
  desk_log "ok: Orca's voice reaches the sound server (RMS $rms)"
else
  desk_log "FAIL: nothing from Orca reached the sound server (RMS $rms)"
  failed=1
fi
kill "$DESK_PLAYER_PID"
wait "$DESK_PLAYER_PID" 2>/dev/null || true

desk_start_probe
from="$(wc -l <"$ORCA_LOG")"
desk_start_player "$program" "$root/assets"
check normal "$ORCA_LOG" "$from" "$station" || failed=1
desk_player_alive
kill "$DESK_PLAYER_PID"
wait "$DESK_PLAYER_PID" 2>/dev/null || true
"$station" title "" >/dev/null  # put back on exit
from="$(wc -l <"$ORCA_LOG")"
desk_start_player "$program" "$root/assets"
check untitled "$ORCA_LOG" "$from" || failed=1
desk_player_alive
[ "$failed" -eq 0 ] || desk_fail "Orca did not say what the player is to make it say"
desk_log "ok"
