#!/usr/bin/env bash
# Starts the real player in one start-up situation and compares what it
# writes on standard output with the expected lines, byte for byte; then,
# as the window has appeared, looks for what the start-up adds once it is
# there: the window's icon in all its sizes and the MPRIS name on the bus.
# Usage: start_case.sh SCENARIO PLAYER ASSETS_DIR
set -euo pipefail
scenario="$1" player="$2" assets="$3"
here="$(cd "$(dirname "$0")" && pwd)"

# shellcheck source-path=SCRIPTDIR source=../e2e/desktop.sh
. "$here/../e2e/desktop.sh"
desk_init
work="$DESK_TMP"
probe_up() { desk_start_probe >/dev/null; }
# A responder whose first HEAD runs out of time: the probe takes over a second.
slow_probe_up() {
  python3 "$here/slow_probe.py" "$DESK_PROBE_PORT" >"$work/slow_probe.log" 2>&1 </dev/null &
  desk_track $!
  desk_wait_until 30 desk_http_answers "$DESK_PROBE_PORT" || { cat "$work/slow_probe.log" >&2; exit 1; }
}

mkdir -p "$work/cwd"
pictures() { for f in "$@"; do cp "$assets/$f" "$work/cwd/"; done; }

ok="Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!"
run=("$player")
case "$scenario" in
  both_pictures_missing) expected="Nowy błąd: 7 Brak pliku graficznego!" ;;
  gif_missing) pictures tesmora.png; expected="Nowy błąd: 7 Brak pliku graficznego!" ;;
  probe_fails) pictures tesmora.png vumeter.gif; expected="Nowy błąd: 1 Brak Internetu!" ;;
  libvlc_hidden | slow_probe_libvlc_hidden)
    # libVLC fails at once; after a slow probe its line still comes second.
    pictures tesmora.png vumeter.gif
    if [ "$scenario" = libvlc_hidden ]; then probe_up; else slow_probe_up; fi
    lib="$(readlink -f "$(ldconfig -p | awk '/libvlc\.so\.5 /{print $NF; exit}')")"
    [ -f "$lib" ] || { echo "libvlc.so.5 not found" >&2; exit 1; }
    # A private mount namespace in which the library is an empty file.
    # shellcheck disable=SC2016  # expanded by the inner shell
    run=(unshare -m bash -c 'mount --bind /dev/null "$1" && exec "$2"' _ "$lib" "$player")
    expected="$ok"$'\n'"Nowy błąd: 2 Brak programu VideoLAN (VLC)! www.videolan.org" ;;
  all_ok) pictures tesmora.png vumeter.gif; probe_up; expected="$ok"$'\n'"$ok" ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac

desk_start_x >/dev/null
desk_start_session_bus
cd "$work/cwd"
"${run[@]}" >"$work/out" 2>"$work/err" &
player_pid=$!
desk_track "$player_pid"
want_lines=$(printf '%s\n' "$expected" | wc -l)
# The start-up writes its lines before the window appears; wait for them
# (or the player's end), then a little longer in case a line too many comes.
lines_or_end() { [ "$(wc -l <"$work/out")" -ge "$want_lines" ] || ! kill -0 "$player_pid" 2>/dev/null; }
desk_wait_until 10 lines_or_end || true
sleep 1
if ! kill -0 "$player_pid" 2>/dev/null; then
  echo "FAIL: the player ended on its own" >&2
  cat "$work/err" >&2
  exit 1
fi
if [ "$(cat "$work/out")" != "$expected" ] || [ "$(tail -c1 "$work/out" | od -An -c | tr -d ' ')" != '\n' ]; then
  echo "FAIL: $scenario" >&2
  echo "--- expected" >&2; printf '%s\n' "$expected" >&2
  echo "--- got" >&2; cat "$work/out" >&2
  echo "--- stderr" >&2; cat "$work/err" >&2
  exit 1
fi

window="$(timeout 10 xdotool search --sync --name "Tesmora Player" 2>/dev/null | head -n1 || true)"
[ -n "$window" ] || { echo "FAIL: no window" >&2; exit 1; }
# The sizes in the window's _NET_WM_ICON, e.g. "16x16 32x32" (xprop would
# cut the property short).
icon_sizes() {
  /usr/bin/python3 - "$window" <<'PY'
import sys
from Xlib import X, display
d = display.Display()
prop = d.create_resource_object("window", int(sys.argv[1])).get_full_property(
    d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType, sizehint=1 << 20)
v, i, sizes = (list(prop.value) if prop else []), 0, []
while i + 1 < len(v):
    sizes.append(f"{v[i]}x{v[i + 1]}")
    i += 2 + v[i] * v[i + 1]
print(" ".join(sizes))
PY
}
want_sizes="16x16 32x32 48x48 256x256"
icon_set() { [ "$(icon_sizes)" = "$want_sizes" ]; }
desk_wait_until 10 icon_set || { echo "FAIL: window icon sizes: $(icon_sizes)" >&2; exit 1; }
mpris_named() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames |
    grep -q '"org.mpris.MediaPlayer2.tesmora"'
}
desk_wait_until 10 mpris_named || { echo "FAIL: no MPRIS name on the session bus" >&2; exit 1; }
echo "ok: $scenario"
