#!/usr/bin/env bash
# The demo's station, as `scripts/run --demo` uses it, on a port and in a
# state directory of its own (so that it runs beside the tests' station), with
# a title every 3 seconds instead of 20:
#   - `scripts/station start --demo` brings /stream up as MP3 with the first
#     demo title on air;
#   - the titles change on their own, in Polish (UTF-8 as sent), every one of
#     them comes round, one is longer than the player's 52 characters;
#   - the sound is music, not a tone: notes of several pitches that change
#     in time, at a comfortable level without clipping;
#   - `scripts/station stop` ends the server, the source and the rotation and
#     frees the port.
# Usage: demo_station.sh STATION_SCRIPT
set -euo pipefail
station="$1"
here="$(cd "$(dirname "$0")" && pwd)"

# shellcheck source=../e2e/desktop.sh
. "$here/../e2e/desktop.sh"
desk_init
# The server drops to its own account and then writes its logs below here.
chmod 711 "$DESK_TMP"
export STATION_DIR="$DESK_TMP/station" STATION_PORT=18014 STATION_TITLE_PERIOD=3
url="http://127.0.0.1:$STATION_PORT/stream"
period=$STATION_TITLE_PERIOD
# Whatever happens, nothing of the station outlives the test.
desk_on_exit() { "$station" stop >/dev/null 2>&1 || true; }

failures=0
fail() { desk_log "FAIL: $*" >&2; failures=$((failures + 1)); }

desk_log "start --demo"
started=$SECONDS
"$station" start --demo >"$DESK_TMP/start.log" 2>&1 || { cat "$DESK_TMP/start.log" >&2; desk_fail "scripts/station start --demo"; }
desk_log "live after $((SECONDS - started)) s"
grep -q "demo titles change every ${period}s" "$DESK_TMP/start.log" || fail "start did not report the title rotation"
head="$(curl -s --max-time 3 -D - -o /dev/null "$url" || true)"
grep -qi '^content-type: audio/mpeg' <<<"$head" || fail "/stream is not MP3: $(tr -d '\r' <<<"$head" | head -n 3 | tr '\n' ' ')"

# One listener follows the titles as they arrive, through three rounds at
# most, so that none is missed between two looks on a busy machine.
declare -A seen=()
order=()
while IFS= read -r t; do
  [[ $t == "<no title in "* ]] && continue
  if [ -z "${seen[$t]:-}" ]; then
    seen[$t]=1
    order+=("$t")
    desk_log "new title after $((SECONDS - started)) s: $t"
  fi
  [ "${#order[@]}" -ge 5 ] && break
done < <(python3 "$here/../support/icy_title.py" --follow $((3 * 5 * period + 6)) "$url" || true)
[ "${#order[@]}" -ge 5 ] || fail "only ${#order[@]} different titles came on air: ${order[*]}"
long=0 polish=0
for t in "${order[@]}"; do
  # Characters, not bytes: the player's display counts characters.
  n="$(python3 -c 'import sys; print(len(sys.argv[1]))' "$t")"
  [ "$n" -gt 52 ] && long=1
  [[ $t =~ [ąćęłńóśźżĄĆĘŁŃÓŚŹŻ] ]] && polish=$((polish + 1))
done
[ "$long" -eq 1 ] || fail "no title longer than 52 characters: the marquee would never run"
[ "$polish" -ge 3 ] || fail "only $polish title(s) with Polish letters"

# Four seconds of the stream, decoded; in quarter-second slices the
# strongest pitch (sox's rough frequency) must move about, the level stay
# well above silence and below full scale.
curl -s --max-time 6 "$url" | head -c 100000 >"$DESK_TMP/stream.mp3" || true
ffmpeg -hide_banner -loglevel error -y -i "$DESK_TMP/stream.mp3" -t 4 -ac 1 -ar 22050 -f s16le "$DESK_TMP/stream.raw" ||
  fail "the stream does not decode as MP3"
raw_stat() { sox -t raw -r 22050 -e signed -b 16 -c 1 "$DESK_TMP/stream.raw" -n trim "$@" stat 2>&1; }
declare -A pitches=()
for i in $(seq 0 15); do
  f="$(raw_stat "$(awk -v i="$i" 'BEGIN {print i * 0.25}')" 0.25 | awk '/^Rough +frequency:/ {print $3}')"
  [ -n "$f" ] && pitches[$(((f + 20) / 40))]=1  # 40 Hz buckets
done
whole="$(raw_stat 0 4)"
rms="$(awk '/^RMS +amplitude:/ {print $3}' <<<"$whole")"
peak="$(awk '/^Maximum amplitude:/ {print $3}' <<<"$whole")"
desk_log "sound: ${#pitches[@]} pitch buckets in 16 slices, RMS $rms, peak $peak"
[ "${#pitches[@]}" -ge 4 ] || fail "the sound keeps to ${#pitches[@]} pitch(es): a tone, not music"
desk_cmp "$rms" ">" 0.03 || fail "the sound is too quiet (RMS $rms)"
desk_cmp "$peak" "<" 0.95 || fail "the sound comes near full scale (peak $peak)"

desk_log "stop"
server="$("$station" pid)"
source_pid="$(cat "$STATION_DIR/ffmpeg.pid")" rotation="$(cat "$STATION_DIR/rotation.pid")"
"$station" stop >/dev/null || fail "scripts/station stop"
for p in "$server" "$source_pid" "$rotation"; do
  state="$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || true)"
  [ -n "$state" ] && [ "$state" != Z ] && fail "process $p still runs after stop"
done
curl -s -o /dev/null --max-time 1 "$url" && fail "port $STATION_PORT still answers after stop"
ls "$STATION_DIR"/*.pid >/dev/null 2>&1 && fail "pid files left: $(ls "$STATION_DIR"/*.pid)"

[ "$failures" -eq 0 ] || exit 1
desk_log "ok: the demo station starts, rotates ${#order[@]} titles and stops"
