#!/usr/bin/env bash
# The sleep timer in the real player, with real sound: 15 minutes chosen
# from the title's menu with real keys, then the wall clock of the player
# and its sound server moved on (zegar_przesuniety.so, preloaded: the
# offset is read from a file at every look, the monotonic clock and the
# waits are left alone) so that the deadline falls 15 s into a 20 s
# recording of the null sink. Before it the tone plays, over its last 10 s
# it fades, after it the sink is silent; the keep-awake request, held by a stand-in session
# manager on the test's own bus (tests/inhibit/sesja.py), is withdrawn at
# the deadline; the next play is as loud as the first.
#
# Usage: wylacznik.sh RADIO_PLAYER ZEGAR_PRZESUNIETY_SO
# Needs the local station (scripts/station start) and the probe port. Prints the figures: the RMS of each second around the
# deadline and the inhibitors held before and after it.
set -euo pipefail
program="${1:?usage: $0 RADIO_PLAYER ZEGAR_PRZESUNIETY_SO}"
shim="${2:?usage: $0 RADIO_PLAYER ZEGAR_PRZESUNIETY_SO}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
readonly MINUTES=15 BEFORE=15 AFTER=5

# shellcheck source-path=SCRIPTDIR source=../e2e/desktop.sh
. "$root/tests/e2e/desktop.sh"

# The inhibitors the stand-in holds now.
held() {
  awk '$1 == "inhibit" {n++} $1 == "uninhibit" || $1 == "dropped" {n--} END {print n + 0}' "$SESJA_LOG"
}
held_is() { [ "$(held)" -eq "$1" ]; }
now() { date +%s.%N; }

desk_begin "$program" x bus probe
SESJA_LOG="$DESK_TMP/sesja.log"
: >"$SESJA_LOG"
/usr/bin/python3 "$root/tests/inhibit/sesja.py" "$SESJA_LOG" --gnome >"$DESK_TMP/sesja.err" 2>&1 </dev/null &
desk_track $!
desk_wait_until 10 grep -q '^ready' "$SESJA_LOG" || { cat "$DESK_TMP/sesja.err" >&2; desk_fail "no session manager"; }
# The wall clock of the player and of its sound server, the offset in
# seconds in one file: a clock set on a real machine moves for both.
clock="$DESK_TMP/offset"
echo 0 >"$clock"
faked=(LD_PRELOAD="$shim" ZEGAR_PRZESUNIECIE="$clock")
pulseaudio() { env "${faked[@]}" pulseaudio "$@"; }
desk_start_pulse
unset -f pulseaudio
printf '#!/bin/sh\nexec env %s %q\n' "$(printf '%q ' "${faked[@]}")" "$program" >"$DESK_TMP/player_on_clock"
chmod +x "$DESK_TMP/player_on_clock"
desk_start_player "$DESK_TMP/player_on_clock" "$root/assets"

# The level of a play: two whole seconds once the tone is there (the
# first second heard may hold the start of the sound).
level() {
  desk_wait_tone 30 >/dev/null || return 1
  desk_window_rms 2
}

desk_click_logo
first="$(level)" || desk_fail "no tone after the first click"
desk_wait_until 10 held_is 1 || desk_fail "no keep-awake request while playing: $(cat "$SESJA_LOG")"
desk_log "playing: RMS $first, inhibitors held $(held)"

# Shift+F10, then "Kopiuj tytuł", "Ostatnio grane", "Wyłącz radio za" and
# its first choice, "15 minut".
xdotool windowfocus --sync "$DESK_WINDOW"
chosen_from="$(now)"
xdotool key --delay 250 shift+F10 Down Down Right Return
chosen="$(now)"
sleep 1
desk_player_alive

# The deadline is at most $chosen + 15 min on the player's clock; the
# recording starts, then the clock moves so that it falls $BEFORE s later.
desk_record_start "$DESK_TMP/deadline.raw"
sleep 1
offset="$(awk -v c="$chosen" -v n="$(now)" -v m="$MINUTES" -v b="$BEFORE" 'BEGIN {printf "%d", c + 60 * m - n - b}')"
# Whole at once: a look must never find the file half written.
echo "$offset" >"$clock.new"
mv "$clock.new" "$clock"
moved="$(now)"
desk_log "choice between $chosen_from and $chosen; wall clock moved on by $offset s"
late=0
desk_wait_until $((BEFORE + 10)) held_is 0 || late=1
withdrawn="$(now)"
sleep "$AFTER"
desk_record_stop
[ "$late" -eq 0 ] || desk_fail "the keep-awake request is still held past the deadline: $(cat "$SESJA_LOG")"

# The RMS of each second of the recording, first the second in which the
# clock moved; the deadline falls about $BEFORE s after it.
start_s="$(awk -v m="$moved" -v w="$withdrawn" 'BEGIN {printf "%.1f", w - m}')"
desk_log "inhibitors held $(held), withdrawn $start_s s after the clock moved"
seconds="$(desk_seconds "$DESK_TMP/deadline.raw")"
levels=()
for ((i = 0; i + 1 <= ${seconds%.*}; i++)); do levels+=("$(desk_rms "$DESK_TMP/deadline.raw" "$i" 1)"); done
desk_log "FIGURE RMS per second, ${seconds} s recorded: ${levels[*]}"
n=${#levels[@]}
[ "$n" -ge 18 ] || desk_fail "only $seconds s recorded"
failed=0
# The tone at first: the clock's move alone changes nothing.
for i in 1 2; do
  desk_cmp "${levels[i]}" ">" "$DESK_TONE_MIN" || { desk_log "FAIL: second $i is not the tone"; failed=1; }
done
# Then lower, step by step: some seconds between the tone and silence.
fading=0
for ((i = 3; i < n; i++)); do
  if desk_cmp "${levels[i]}" "<" "$(awk -v f="$first" 'BEGIN {print f * 0.8}')" &&
    desk_cmp "${levels[i]}" ">" "$DESK_SILENCE_MAX"; then
    fading=$((fading + 1))
  fi
done
[ "$fading" -ge 3 ] || { desk_log "FAIL: no fade before the stop ($fading seconds between)"; failed=1; }
# Silence at the end: the player stopped.
for ((i = n - 3; i < n; i++)); do
  desk_cmp "${levels[i]}" "<" "$DESK_SILENCE_MAX" || { desk_log "FAIL: second $i is not silent"; failed=1; }
done
[ "$failed" -eq 0 ] || desk_fail "the sound around the deadline is not as it should be"

# The next play is as loud as the first, and asks to stay awake again.
desk_click_logo
again="$(level)" || desk_fail "no tone after playing again"
ratio="$(awk -v a="$again" -v f="$first" 'BEGIN {printf "%.3f", a / f}')"
if ! { desk_cmp "$ratio" ">" 0.9 && desk_cmp "$ratio" "<" 1.1; }; then
  desk_fail "playing again at RMS $again, the first play at $first"
fi
desk_wait_until 10 held_is 1 || desk_fail "no keep-awake request when playing again"
desk_log "FIGURE inhibitors held: playing 1, after the deadline 0, playing again $(held); RMS again $again (x$ratio)"
desk_player_alive
desk_log "ok"
