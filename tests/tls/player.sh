#!/usr/bin/env bash
# The real player against the local station over TLS, on a private X server,
# PulseAudio null sink and session bus. The title is read over MPRIS, the
# sound from the null sink's monitor.
#
#   https      the station behind tls-station, the test authority trusted:
#              title and tone
#   redirects  four redirects (http, then https) ending on the station behind
#              tls-station, the authority trusted: title and tone
#   untrusted  the station behind tls-station, the authority not trusted: no
#              title, no sound, the player goes on answering
#   downgrade  an https address that redirects to plain http, the authority
#              trusted: no title
#
# Usage: player.sh CASE HTTPS_PLAYER REDIRECT_PLAYER
# HTTPS_PLAYER plays the station behind tls-station, REDIRECT_PLAYER the
# start of redirector.py's chain (tests/tls/CMakeLists.txt); both probe the
# probe port. Needs the local station (scripts/station start), and the probe
# port and the ports of tls-station and redirector.py free.
set -euo pipefail

case="${1:?usage: $0 CASE HTTPS_PLAYER REDIRECT_PLAYER}"
player_https="$(readlink -f "${2:?}")"
player_redirect="$(readlink -f "${3:?}")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=../e2e/desktop.sh
. "$here/../e2e/desktop.sh"

readonly TITLE_WAIT=20  # seconds: a title refresh runs every 5 s
readonly QUIET_WAIT=12  # seconds in which nothing may arrive

# A session bus of our own for MPRIS.
desk_begin "$player_https" desktop bus
[ -x "$player_redirect" ] || desk_fail "no player executable at $player_redirect"
tls="$DESK_TMP/tls"
desk_on_exit() { "$here/tls-station" stop "$tls" >/dev/null 2>&1 || true; }
"$here/tls-station" certs "$tls"

# The title a plain http listener of the station gets now.
title_on_air() { python3 "$root/tests/support/icy_title.py" "http://127.0.0.1:$DESK_STATION_PORT/stream"; }

# The player answers on its GUI thread: an MPRIS call comes back.
player_answers() {
  local status
  status="$(timeout 5 playerctl -p tesmora status 2>/dev/null)" || desk_fail "the player does not answer over MPRIS"
  desk_log "MPRIS status: $status"
}

# Starts PLAYER, inside the namespace that trusts the test authority when
# asked; the player must reach normal mode.
start_player() {
  local player="$1" trusted="$2" run="$1"
  if [ "$trusted" = trusted ]; then
    run="$DESK_TMP/trusted-player"
    printf '#!/bin/sh\nexec %q trust %q %q\n' "$here/tls-station" "$tls" "$player" >"$run"
    chmod +x "$run"
  fi
  desk_start_player "$run" "$root/assets"
  local ok="Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!"
  sleep 0.5
  [ "$(cat "$DESK_TMP/player.out")" = "$ok"$'\n'"$ok" ] || {
    cat "$DESK_TMP/player.out" >&2
    desk_fail "the player did not start in normal mode"
  }
}

expect_title() {
  local want got="" deadline=$((SECONDS + TITLE_WAIT))
  want="$(title_on_air)"
  case "$want" in "" | "<no title in "*) desk_fail "no title on air at the station" ;; esac
  want="$(desk_shown_title "$want")"
  while ((SECONDS < deadline)); do
    desk_player_alive
    got="$(desk_mpris_title 5)"
    [ "$got" = "$want" ] && break
    sleep 0.5
  done
  [ "$got" = "$want" ] || desk_fail "title '$got' after ${TITLE_WAIT}s, the station sends '$want'"
  desk_log "title: $got"
}

expect_no_title() {
  local got deadline=$((SECONDS + QUIET_WAIT))
  while ((SECONDS < deadline)); do
    desk_player_alive
    got="$(desk_mpris_title 5)"
    [ -z "$got" ] || desk_fail "a title arrived: '$got'"
    sleep 1
  done
  desk_log "no title within ${QUIET_WAIT}s"
}

# Clicks the logo and prints the highest RMS of one-second windows until the
# tone is heard or SECONDS pass.
play_and_listen() {
  local seconds="$1" deadline best=0 level
  desk_click_logo
  deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    desk_player_alive
    level="$(desk_window_rms 1)"
    desk_cmp "$level" ">" "$best" && best="$level"
    desk_cmp "$best" ">" "$DESK_TONE_MIN" && break
  done
  echo "$best"
}

expect_tone() {
  local level
  level="$(play_and_listen 15)"
  desk_cmp "$level" ">" "$DESK_TONE_MIN" || desk_fail "no tone within 15 s of the click (RMS $level)"
  desk_log "RMS playing: $level"
}

# Clicks the logo, then records while no title may arrive; QUIET_RMS is the
# RMS of the recording from the third second on (libVLC has had time to
# connect).
play_while_no_title() {
  local rec="$DESK_TMP/quiet.raw" seconds
  desk_click_logo
  desk_record_start "$rec"
  expect_no_title
  desk_record_stop
  seconds="$(desk_seconds "$rec")"
  desk_cmp "$seconds" ">" 5 || desk_fail "only ${seconds}s recorded"
  QUIET_RMS="$(desk_rms "$rec" 3 "$(awk -v s="$seconds" 'BEGIN {print s - 3}')")"
}

start_redirector() {
  python3 "$here/redirector.py" "$1" "$tls/server.crt" "$tls/server.key" \
    >"$DESK_TMP/redirector.out" 2>"$DESK_TMP/redirector.log" </dev/null &
  desk_track $!
  desk_wait_until 5 grep -q ready "$DESK_TMP/redirector.out" 2>/dev/null && return 0
  cat "$DESK_TMP/redirector.log" >&2
  desk_fail "the redirector did not start"
}

case "$case" in
  https)
    "$here/tls-station" start "$tls"
    start_player "$player_https" trusted
    expect_tone
    expect_title
    ;;
  redirects)
    "$here/tls-station" start "$tls"
    start_redirector chain
    start_player "$player_redirect" trusted
    expect_tone
    expect_title
    # Every hop of the chain was asked for (its log line: port, request).
    for hop in /stream /2 /3 /4; do
      grep -q "^[0-9]* \"GET $hop " "$DESK_TMP/redirector.log" || {
        cat "$DESK_TMP/redirector.log" >&2
        desk_fail "the redirector never saw $hop"
      }
    done
    ;;
  untrusted)
    "$here/tls-station" start "$tls"
    start_player "$player_https" untrusted
    play_while_no_title
    desk_log "RMS after the click: $QUIET_RMS"
    desk_cmp "$QUIET_RMS" "<" "$DESK_SILENCE_MAX" || desk_fail "sound from a station whose certificate is not trusted"
    player_answers
    # The player did reach the terminator and was turned away in the handshake.
    grep -q "accepted connection" "$tls/stunnel.log" || desk_fail "the player never connected to the terminator"
    ;;
  downgrade)
    start_redirector downgrade
    start_player "$player_https" trusted
    play_while_no_title
    desk_log "RMS after the click (libVLC on the redirect to http): $QUIET_RMS"
    grep -q '^[0-9]* "GET /stream ' "$DESK_TMP/redirector.log" || desk_fail "the player never asked the https address"
    player_answers
    ;;
  *) desk_fail "unknown case $case" ;;
esac
desk_player_alive
desk_log "tls case $case passed"
