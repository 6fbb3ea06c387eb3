#!/usr/bin/env bash
# The real player's desktop media controls, driven by the real clients on a
# private session bus: playerctl reads and sets the volume (the scale
# follows, and so does the sound), reads each title put on air at the
# station back as artist, title and the station's picture (installed in an
# icon theme of the test's own; the program's icon beside it when the theme
# has none), the track id changes with the title, and Quit, called with
# gdbus, is answered every time before the process ends (20 starts, 20 Quit
# calls; the times are printed).
#
# Usage: mpris_playerctl.sh PLAYER_EXECUTABLE
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
station="$root/scripts/station"
# shellcheck source-path=SCRIPTDIR
. "$here/desktop.sh"

readonly SERVICE=org.mpris.MediaPlayer2.tesmora
readonly FIRST_TITLE="Tesmora - Na żywo"
readonly QUIT_RUNS=20
readonly TRACK_ID_RE='^/pl/tesmora/Player/Track/[0-9]+$'
readonly NO_TRACK=/org/mpris/MediaPlayer2/TrackList/NoTrack
readonly METADATA_FORMAT='{{artist}}|{{title}}|{{mpris:artUrl}}'

title_changed=""
desk_on_exit() {
  if [ -n "$title_changed" ]; then "$station" title "$FIRST_TITLE" >/dev/null 2>&1 || true; fi
}

desk_begin "$player" desktop

# A session bus of our own: nothing else on it, and no desktop's bus touched.
desk_start_session_bus

# The station's picture as the package installs it: hicolor icons made from
# the program's icon by the build's own recipe, in a data folder that comes
# first.
share="$DESK_TMP/share"
for size in 48 256; do
  cmake -DCONVERT="$(command -v convert)" -DICO="$root/assets/tesmora.ico" -DSIZE="$size" \
    -DOUT="$share/icons/hicolor/${size}x${size}/apps/tesmora-player.png" -P "$root/data/icon-from-ico.cmake" ||
    desk_fail "could not make the $size px icon"
done
export XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
readonly ART_FILE="$share/icons/hicolor/256x256/apps/tesmora-player.png"
readonly ART_URL="file://$ART_FILE"
# Without the theme's icon: the program's own icon beside it.
ICON_BESIDE_URL="file://$(cd "$(dirname "$player")" && pwd -P)/tesmora.ico"
readonly ICON_BESIDE_URL

pctl() { playerctl -p tesmora "$@"; }

# The player owns its MPRIS name.
has_service() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$SERVICE" 2>/dev/null | grep -q true
}

start_player() {
  desk_start_player "$player" "$root/assets"
  desk_wait_until 10 has_service || desk_fail "the player did not take $SERVICE"
}

# Polls until CHECK (a command) succeeds or SECONDS pass; the player must
# not end meanwhile.
wait_until() { desk_wait_until "$1" alive_and "${@:2}"; }
alive_and() {
  desk_player_alive
  "$@"
}

volume_is() { [ "$(pctl volume)" = "$1" ]; }
is_playing() { [ "$(pctl status)" = Playing ]; }

# Artist, title and picture as the desktop's media controls get them.
shown() { timeout 5 playerctl -p tesmora metadata --format "$METADATA_FORMAT" 2>/dev/null || true; }
shows() { [ "$(shown)" = "$1" ]; }

# The file that a file:// URL names.
url_file() {
  python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlsplit(sys.argv[1]).path))' "$1"
}

# FILE is a square picture: its PNG or Windows icon header says so.
square_picture() {
  python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
if head[:8] == b"\x89PNG\r\n\x1a\n":
    w, h = struct.unpack(">II", head[16:24])
elif head[:4] == b"\0\0\1\0":  # the first image's entry; 0 stands for 256
    w, h = head[6] or 256, head[7] or 256
else:
    sys.exit(1)
sys.exit(0 if w == h > 0 else 1)
PY
}

# ---- volume ------------------------------------------------------------------

start_player
[ "$(pctl volume)" = "1.000000" ] || desk_fail "volume at start is '$(pctl volume)', not 1.0"
[ "$(pctl status)" = "Stopped" ] || desk_fail "status at start is '$(pctl status)'"

pctl play
wait_until 5 is_playing || desk_fail "playerctl play did not start playback"
tone_full="$(desk_wait_tone 15)" || desk_fail "no tone after playerctl play (RMS $tone_full)"
tone_full="$(desk_window_rms 2)"
desk_log "volume 1.0: RMS $tone_full"

# Each row: what playerctl is told, what it then reads back.
while read -r level expected; do
  pctl volume "$level"
  wait_until 3 volume_is "$expected" || desk_fail "volume $level reads back '$(pctl volume)', not $expected"
  desk_log "playerctl volume $level -> $(pctl volume)"
done <<'EOF'
0.5 0.500000
1.7 1.000000
0.1 0.100000
0.2+ 0.300000
0.25- 0.050000
0.1 0.100000
EOF

# The scale stands at 10: the sound follows it.
sleep 1
tone_low="$(desk_window_rms 2)"
ratio="$(awk -v a="$tone_low" -v b="$tone_full" 'BEGIN {printf "%.4f", a / b}')"
desk_log "volume 0.1: RMS $tone_low, ratio to 1.0: $ratio (expected $DESK_RATIO_LOW-$DESK_RATIO_HIGH)"
if ! desk_cmp "$ratio" ">=" "$DESK_RATIO_LOW" || ! desk_cmp "$ratio" "<=" "$DESK_RATIO_HIGH"; then
  desk_fail "volume 0.1 gives a ratio of $ratio to full volume"
fi
[ "$(pctl status)" = "Playing" ] || desk_fail "a volume change stopped playback"

# ---- titles: artist, title, picture and track id ---------------------------------

square_picture "$ART_FILE" || desk_fail "the test's icon $ART_FILE is not a square picture"

# Each row: the title put on air | the artist shown | the title shown. No
# title shown: the station sends the status text of no title, so there is
# neither an artist nor a track.
ids=()
title_changed=yes
while IFS='|' read -r title artist shown_title; do
  "$station" title "$title" >/dev/null || desk_fail "scripts/station title refused '$title'"
  want="$artist|$shown_title|$ART_URL"
  wait_until 20 shows "$want" || desk_fail "title '$title' shows '$(shown)', not '$want'"
  art="$(pctl metadata mpris:artUrl)"
  [ -f "$(url_file "$art")" ] || desk_fail "the picture $art is not there"
  # playerctl prints an object path in GVariant's quotes.
  id="$(pctl metadata mpris:trackid | tr -d "'")"
  desk_log "title '$title': $(shown), track id $id"
  if [ -z "$shown_title" ]; then
    [ "$id" = "$NO_TRACK" ] || desk_fail "no title on air, yet track id $id"
    continue
  fi
  [[ "$id" =~ $TRACK_ID_RE ]] || desk_fail "track id '$id' is not a path of the player's own"
  for seen in "${ids[@]}"; do
    [ "$seen" != "$id" ] || desk_fail "the track id $id came back for a new title"
  done
  ids+=("$id")
done <<EOF
Zespół Jezioro - Poranek nad Świtezią|Zespół Jezioro|Poranek nad Świtezią
AC - DC - Highway - Live|AC|DC - Highway - Live
Ola Wróbel   -   Żółte liście|Ola Wróbel|Żółte liście
Kayah 🎵 - Śpiewam 💃|Kayah 🎵|Śpiewam 💃
Pierwszy tytuł – MPRIS|Tesmora|Pierwszy tytuł – MPRIS
<Brak informacji!>||
$FIRST_TITLE|Tesmora|Na żywo
EOF
title_changed=""

# ---- Quit --------------------------------------------------------------------

# Times come from the shell itself (EPOCHREALTIME, in microseconds once its
# decimal point is dropped): no process is started in the timed path but gdbus.
replies=()
ends=()
totals=()
for ((run = 1; run <= QUIT_RUNS; run++)); do
  if ((run == 2)); then
    # No icon in the theme: the picture is the program's icon beside it.
    XDG_DATA_DIRS="$DESK_TMP/no-icons" start_player
    art="$(pctl metadata mpris:artUrl)"
    [ "$art" = "$ICON_BESIDE_URL" ] || desk_fail "without the theme's icon the picture is '$art', not $ICON_BESIDE_URL"
    square_picture "$(url_file "$art")" || desk_fail "$art is not a square picture"
    desk_log "without the theme's icon: $art"
  elif ((run > 2)); then
    start_player
  fi
  pid="$DESK_PLAYER_PID"
  # The player is this shell's child: wait reaps it; a watchdog ends the
  # wait should it never end on its own.
  (
    trap 'kill "$timer" 2>/dev/null; exit 0' TERM
    sleep 10 &
    timer=$!
    wait "$timer"
    kill -KILL "$pid"
  ) >/dev/null 2>&1 &
  watchdog=$!
  t0="${EPOCHREALTIME//[!0-9]/}"
  reply_status=0
  reply="$(gdbus call --session --timeout 5 --dest "$SERVICE" --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Quit 2>&1)" || reply_status=$?
  t1="${EPOCHREALTIME//[!0-9]/}"
  status=0
  wait "$pid" || status=$?
  t2="${EPOCHREALTIME//[!0-9]/}"
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  [ "$reply_status" -eq 0 ] || desk_fail "run $run: Quit got no answer (gdbus status $reply_status): $reply"
  [ "$reply" = "()" ] || desk_fail "run $run: Quit answered '$reply'"
  [ "$status" -eq 0 ] || desk_fail "run $run: the player ended with status $status after Quit (137: it did not end)"
  replies+=($(((t1 - t0) / 1000)))
  ends+=($(((t2 - t1) / 1000)))
  totals+=($(((t2 - t0) / 1000)))
  desk_log "run $run: reply after ${replies[-1]} ms, process gone ${ends[-1]} ms after the reply (${totals[-1]} ms after the call)"
done

summary() {
  printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {printf "min %d ms, median %d ms, max %d ms", v[1], v[int((NR + 1) / 2)], v[NR]}'
}
desk_log "Quit answered $QUIT_RUNS of $QUIT_RUNS"
desk_log "reply: $(summary "${replies[@]}")"
desk_log "process gone after the reply: $(summary "${ends[@]}")"
desk_log "process gone after the call: $(summary "${totals[@]}")"
desk_log "all MPRIS checks passed"
