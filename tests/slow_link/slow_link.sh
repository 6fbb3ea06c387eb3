#!/usr/bin/env bash
# The real player against the local station over a slow, lossy link: 150 ms
# each way and 2 % of the packets lost in each direction. Checks that every
# one of 20 starts opens in normal mode, that the station's title reaches
# MPRIS within one refresh period plus one exchange limit, and that 30 s of
# playback have no gap and no new stream connection.
#
# The link and the namespaces are link_kit.sh's (its comment shows the
# layout); the relay delays and drops packets at random.
#
# Usage: slow_link.sh PLAYER_EXECUTABLE
#   SLOW_LINK_STARTS (default 20), SLOW_LINK_SECONDS (default 30),
#   SLOW_LINK_DELAY_MS (one way, default 150), SLOW_LINK_LOSS (default 0.02)
#   and SLOW_LINK_SEED (the relay's random seed, default random) change the
#   run for exploring; the test as registered uses the defaults.
set -euo pipefail

player="$(readlink -f "${1:?usage: $0 PLAYER_EXECUTABLE}")"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/link_kit.sh"
link_isolate "$player"

readonly STARTS="${SLOW_LINK_STARTS:-20}"
readonly PLAY_SECONDS="${SLOW_LINK_SECONDS:-30}"
readonly DELAY_MS="${SLOW_LINK_DELAY_MS:-150}" LOSS="${SLOW_LINK_LOSS:-0.02}"
readonly FIRST_TITLE="Tesmora - Na żywo"
readonly NEXT_TITLE="Wolne łącze – Źródło"
readonly OK_LINE="Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!"
# A title is asked for every 5 s and one exchange may take 5 s: a title that
# is on air reaches the window within these 10 s, plus a second for the
# D-Bus round trips that read it.
readonly TITLE_LIMIT=11
readonly WINDOW_LIMIT=30
readonly WINDOW_MS="$LINK_WINDOW_MS"
# A stretch of this many milliseconds of zeros counts as a gap even inside a
# window that is not silent as a whole.
readonly GAP_MS=10
# The first seconds of sound on a new connection: TCP's retransmission
# timeout starts near a second on a 300 ms round trip, so a packet lost then
# can outlast libVLC's one-second network cache once (seen once in several
# runs: a single stall of about half a second, half a second after the sound
# began). These seconds are measured and reported; the 30 s after them must
# have no gap.
readonly SETTLE_SECONDS=2

# One pass over a recording of SECONDS s: RMS per window, and every stretch
# of zeros (both channels under the silence bound) of GAP_MS or more. Prints
# two lines; fails when a window is silent or there is a gap.
# Usage: sound_gaps FILE SECONDS
sound_gaps() {
  sox -t raw -r "$DESK_RATE" -e signed -b 16 -c 2 "$1" -t dat - trim 0 "$2" 2>/dev/null |
  awk -v rate="$DESK_RATE" -v win_ms="$WINDOW_MS" -v gap_ms="$GAP_MS" -v quiet="$DESK_SILENCE_MAX" \
    '
    function close_window() {
      rms = sqrt(sum / (2 * count)); windows++
      if (windows == 1 || rms < lo) lo = rms
      if (rms <= quiet) { silent++; where = where sprintf(" %.1f", (windows - 1) * win_ms / 1000) }
      sum = 0; count = 0
    }
    function close_run() {
      if (run >= gap_frames) { gaps++; gap_list = gap_list sprintf(" %.3f(%.0fms)", run_start / rate, 1000 * run / rate) }
      if (run > longest) longest = run
      run = 0
    }
    BEGIN { per = rate * win_ms / 1000; gap_frames = rate * gap_ms / 1000 }
    /^;/ { next }
    {
      a = $2 < 0 ? -$2 : $2; b = $3 < 0 ? -$3 : $3
      sum += $2 * $2 + $3 * $3; count++
      if (a < quiet && b < quiet) { if (run == 0) run_start = frame; run++ } else if (run) close_run()
      frame++
      if (count == per) close_window()
    }
    END {
      close_run()
      printf "windows %d, lowest RMS %.4f, silent %d;%s\n", windows, lo, silent, where
      printf "gaps of %d ms or more: %d;%s; longest run of zeros %.1f ms\n", gap_ms, gaps + 0, gap_list, 1000 * longest / rate
      exit (silent > 0 || gaps > 0)
    }'
}

desk_init
link_up "$DELAY_MS" "$LOSS" "${SLOW_LINK_SEED:-}"
link_server_up
link_client_up

desk_start_x
desk_start_pulse
desk_start_session_bus

# --- the player -------------------------------------------------------------

wd="$DESK_TMP/player"
mkdir -p "$wd"
cp "$LINK_ROOT/assets/tesmora.png" "$LINK_ROOT/assets/vumeter.gif" "$wd/"

# The title that the player shows, as MPRIS gives it to other programs.

# Starts the player; sets PLAYER_PID, STARTED (time of the start), and
# WINDOW_AFTER (seconds to the visible window). The run's output goes to
# $DESK_TMP/start-N.out and .err.
start_player() {
  local n="$1" win=""
  (cd "$wd" && exec "$player") >"$DESK_TMP/start-$n.out" 2>"$DESK_TMP/start-$n.err" </dev/null &
  PLAYER_PID=$!
  STARTED="$(now)"
  desk_track "$PLAYER_PID"
  while [ -z "$win" ]; do
    kill -0 "$PLAYER_PID" 2>/dev/null || {
      tail -n 40 "$DESK_TMP/start-$n.err" >&2
      desk_fail "start $n: the player ended on its own"
    }
    desk_cmp "$(since "$STARTED")" "<" "$WINDOW_LIMIT" || desk_fail "start $n: no window within $WINDOW_LIMIT s"
    sleep 0.05
    win="$(xdotool search --onlyvisible --name "Tesmora Player" 2>/dev/null | head -n1 || true)"
  done
  WINDOW_AFTER="$(since "$STARTED")"
  DESK_WINDOW="$win"
}

stop_player() {
  kill -TERM "$PLAYER_PID" 2>/dev/null || true
  wait "$PLAYER_PID" 2>/dev/null || true
}

# Waits until MPRIS shows TITLE; prints the seconds from FROM, or fails after
# LIMIT seconds from FROM.
wait_title() {
  local title="$1" from="$2" limit="$3" got
  while :; do
    got="$(desk_mpris_title 20)"
    if [ "$got" = "$(desk_shown_title "$title")" ]; then
      since "$from"
      return 0
    fi
    desk_cmp "$(since "$from")" "<" "$limit" || {
      echo "'$got'"
      return 1
    }
    sleep 0.1
  done
}

expected_out="$(printf '%s\n%s' "$OK_LINE" "$OK_LINE")"
error_starts=0
title_failures=0
window_times=()
title_times=()
for ((n = 1; n <= STARTS; n++)); do
  start_player "$n"
  # The start-up writes both lines before the window is built.
  out="$(cat "$DESK_TMP/start-$n.out")"
  if [ "$out" != "$expected_out" ]; then
    error_starts=$((error_starts + 1))
    desk_log "start $n: window after ${WINDOW_AFTER} s NOT in normal mode: $(tr '\n' '|' <"$DESK_TMP/start-$n.out")"
    stop_player
    continue
  fi
  window_times+=("$WINDOW_AFTER")
  if t="$(wait_title "$FIRST_TITLE" "$STARTED" "$(awk -v w="$WINDOW_AFTER" -v l="$TITLE_LIMIT" 'BEGIN {print w + l}')")"; then
    title_times+=("$t")
    desk_log "start $n: normal mode, window after $WINDOW_AFTER s, title after $t s"
  else
    title_failures=$((title_failures + 1))
    desk_log "start $n: normal mode, window after $WINDOW_AFTER s, NO title within $TITLE_LIMIT s of the window (MPRIS: $t)"
  fi
  # The last start stays on for the sound.
  [ "$n" -eq "$STARTS" ] || stop_player
done

stats() {
  printf '%s\n' "$@" | awk 'NF {n++; s += $1; if (n == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1}
    END {if (n) printf "n %d, min %.2f s, mean %.2f s, max %.2f s", n, lo, s / n, hi; else print "none"}'
}
desk_log "starts: $STARTS, not in normal mode: $error_starts"
desk_log "time to the window: $(stats "${window_times[@]}")"
desk_log "time to the title: $(stats "${title_times[@]}")"

# --- the sound --------------------------------------------------------------

# The last start plays; one that came up in error mode (counted above) gives
# way to a fresh start, so that the sound is still measured.
for ((extra = 1; extra <= 3; extra++)); do
  kill -0 "${PLAYER_PID:-0}" 2>/dev/null && [ "$out" = "$expected_out" ] && break
  stop_player
  start_player "sound-$extra"
  out="$(cat "$DESK_TMP/start-sound-$extra.out")"
  desk_log "extra start for the sound: window after $WINDOW_AFTER s, $(tr '\n' '|' <"$DESK_TMP/start-sound-$extra.out")"
done
[ "$out" = "$expected_out" ] || desk_fail "no start in normal mode to play from"
desk_click_logo
clicked="$(now)"
# The first 100 ms with the tone.
probe="$DESK_TMP/first.raw"
heard=""
while desk_cmp "$(since "$clicked")" "<" 20; do
  desk_record "$probe" 0.3
  level="$(desk_rms "$probe")"
  if desk_cmp "$level" ">" 0.1; then
    heard="$(since "$clicked")"
    break
  fi
done
[ -n "$heard" ] || desk_fail "no sound within 20 s of the click"
desk_log "sound within $heard s of the click"
settle="$DESK_TMP/settle.raw"
desk_record "$settle" "$SETTLE_SECONDS"
desk_log "first $SETTLE_SECONDS s of sound (reported only): $(sound_gaps "$settle" "$SETTLE_SECONDS" | tr '\n' ' ')"
desk_log "recording $PLAY_SECONDS s"

rec="$DESK_TMP/play.raw"
desk_record_start "$rec"
rec_started="$(now)"
# A new title goes on air while the recording runs: it must reach the
# window within one refresh period and one exchange.
sleep 3
asked="$(now)"
link_station title "$NEXT_TITLE" >"$DESK_TMP/title.log" 2>&1 || {
  cat "$DESK_TMP/title.log" >&2
  desk_fail "the station did not take the new title"
}
on_air="$(now)"
if t="$(wait_title "$NEXT_TITLE" "$on_air" "$TITLE_LIMIT")"; then
  desk_log "new title on air $(awk -v a="$asked" -v b="$on_air" 'BEGIN {printf "%.2f", b - a}') s after the station was given it; MPRIS shows it $t s after that"
else
  title_failures=$((title_failures + 1))
  desk_log "new title on air; MPRIS does NOT show it within $TITLE_LIMIT s (MPRIS: $t)"
fi
rest="$(awk -v s="$(since "$rec_started")" -v p="$PLAY_SECONDS" 'BEGIN {r = p + 0.5 - s; print (r > 0 ? r : 0)}')"
sleep "$rest"
desk_record_stop
kill -0 "$PLAYER_PID" 2>/dev/null || desk_fail "the player ended while playing"
# A slow, lossy link is no outage: the player keeps its connection.
reconnects="$(link_stream_connections "$rec_started")"
stop_player

seconds="$(desk_seconds "$rec")"
desk_log "recorded $seconds s"
desk_cmp "$seconds" ">=" "$PLAY_SECONDS" || desk_fail "the recording is shorter than $PLAY_SECONDS s"

analysis="$(sound_gaps "$rec" "$PLAY_SECONDS")" && sound_ok=yes || sound_ok=""
desk_log "$WINDOW_MS ms windows over $PLAY_SECONDS s: $(head -n1 <<<"$analysis")"
desk_log "$(tail -n1 <<<"$analysis")"
desk_log "stream connections while recording: $reconnects"

failed=""
[ "$error_starts" -eq 0 ] || { desk_log "FAIL: $error_starts of $STARTS starts not in normal mode"; failed=yes; }
[ "$title_failures" -eq 0 ] || { desk_log "FAIL: $title_failures titles late"; failed=yes; }
[ -n "$sound_ok" ] || { desk_log "FAIL: the sound has gaps"; failed=yes; }
[ "$reconnects" -eq 0 ] || { desk_log "FAIL: the player connected again $reconnects times while playing"; failed=yes; }
[ -z "$failed" ] || exit 1
desk_log "all slow-link checks passed in ${SECONDS} s"
