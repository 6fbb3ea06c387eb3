#!/usr/bin/env bash
# The player as the sound server shows it to the desktop's mixers (GNOME's
# and KDE's sound settings, pavucontrol, pw-top): while the radio plays,
# its sink input and that input's client, as `pactl` lists them, carry the
# program's name, the desktop id and icon the package installs, the
# program's version and the music role, and no property names VLC.
#
# Usage: identity.sh PLAYER_EXECUTABLE DATA_DIR VERSION [pulseaudio|pipewire]
#   DATA_DIR  the build's data folder, holding the configured .desktop file
#             (its name is the desktop id, its Icon= the icon's name)
#   VERSION   the program's version, project(... VERSION ...) in CMake
# PulseAudio, or PipeWire as most desktops run it (pipewire, WirePlumber,
# pipewire-pulse). Needs the local station running (scripts/station start)
# and the probe port 127.0.0.1:18080 free.
set -euo pipefail

usage="usage: $0 PLAYER_EXECUTABLE DATA_DIR VERSION [pulseaudio|pipewire]"
player="${1:?$usage}"
data="${2:?$usage}"
version="${3:?$usage}"
server="${4:-pulseaudio}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/desktop.sh"

desktop_files=("$data"/*.desktop)
if [ "${#desktop_files[@]}" -ne 1 ] || [ ! -f "${desktop_files[0]}" ]; then
  echo "expected one .desktop file in $data" >&2
  exit 2
fi
desktop_id="$(basename "${desktop_files[0]}" .desktop)"
icon="$(sed -n 's/^Icon=//p' "${desktop_files[0]}")"
[ -n "$icon" ] || { echo "no Icon= in ${desktop_files[0]}" >&2; exit 2; }

desk_begin "$player"
desk_start_x
desk_start_session_bus
desk_start_probe
desk_start_sound_server "$server"
desk_start_player "$player" "$root/assets"
desk_click_logo
level="$(desk_wait_tone 15)" || desk_fail "no tone within 15 s of the click (RMS $level)"
desk_log "playing (RMS $level)"

pactl -f json list sink-inputs >"$DESK_TMP/sink-inputs.json"
pactl -f json list clients >"$DESK_TMP/clients.json"
python3 - "$DESK_TMP/sink-inputs.json" "$DESK_TMP/clients.json" "$DESK_PLAYER_PID" \
  "$desktop_id" "$version" "$icon" <<'PY'
import json, sys

inputs_file, clients_file, pid, desktop_id, version, icon = sys.argv[1:]
inputs = json.load(open(inputs_file))
clients = {str(c["index"]): c for c in json.load(open(clients_file))}
failures = []

mine = [s for s in inputs if s["properties"].get("application.process.id") == pid]
if len(mine) != 1:
    print("FAIL: %d sink inputs of the player (pid %s) among %r" % (
        len(mine), pid, [s["properties"].get("application.name") for s in inputs]), file=sys.stderr)
    sys.exit(1)
stream = mine[0]["properties"]
client = clients.get(str(mine[0]["client"]))
if client is None:
    print("FAIL: the sink input's client %s is not listed" % mine[0]["client"], file=sys.stderr)
    sys.exit(1)
client = client["properties"]

for where, props in (("sink input", stream), ("client", client)):
    print("--- the player's %s:" % where)
    for k in sorted(props):
        print("    %s = %r" % (k, props[k]))

identity = {
    "application.name": "Tesmora Player",
    "application.id": desktop_id,
    "application.version": version,
    "application.icon_name": icon,
}
for where, props, want in (("sink input", stream, dict(identity, **{"media.role": "music"})),
                           ("client", client, identity)):
    for k, v in want.items():
        if props.get(k) != v:
            failures.append("%s: %s is %r, not %r" % (where, k, props.get(k), v))
    # The program's own name everywhere; the stream's media.name stays
    # libVLC's "audio stream", which names no program.
    for k, v in props.items():
        if "vlc" in v.lower():
            failures.append("%s: %s = %r still names VLC" % (where, k, v))

for f in failures:
    print("FAIL: " + f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
desk_log "the player's identity on $server is right"
