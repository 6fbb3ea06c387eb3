#!/usr/bin/env bash
# Starts the real player on a headless Weston compositor in one of its three
# window modes and reads the Wayland requests it sends (WAYLAND_DEBUG=1):
#   - it runs as a native Wayland client (an xdg_toplevel, no X11 fallback:
#     DISPLAY is unset);
#   - the toplevel's application id is the launcher's name, "tesmora-player",
#     so that the desktop finds the launcher's name and icon for the window;
#   - the same toplevel asks for a minimum and a maximum size that are equal
#     and 400 wide: a fixed window;
#   - the window is mapped (a configure acknowledged, a buffer committed) and
#     the player keeps running;
#   - standard output shows the start-up of that mode.
# Usage: app_id.sh normal|error|no_graphics PLAYER ASSETS_DIR
#   normal needs the local station and the free probe port 18080; error needs
#   the probe port to stay silent.
set -euo pipefail
mode="$1" player="$2" assets="$3"
here="$(cd "$(dirname "$0")" && pwd)"
app_id=tesmora-player
width=400

# shellcheck source=../e2e/desktop.sh
. "$here/../e2e/desktop.sh"
desk_init
work="$DESK_TMP"

ok="Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!"
mkdir -p "$work/cwd"
pictures() { cp "$assets/tesmora.png" "$assets/vumeter.gif" "$work/cwd/"; }
case "$mode" in
  normal)
    desk_station_live || desk_fail "the local station is not live (scripts/station start)"
    pictures
    desk_start_probe >/dev/null
    expected="$ok"$'\n'"$ok"
    ;;
  error)
    pictures
    expected="Nowy błąd: 1 Brak Internetu!"
    ;;
  no_graphics) expected="Nowy błąd: 7 Brak pliku graficznego!" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

# A compositor of our own: its socket in a private runtime directory.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=tesmora-wayland
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config \
  >"$work/weston.log" 2>&1 </dev/null &
weston_pid=$!
desk_track "$weston_pid"
weston_up_or_ended() { [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || ! kill -0 "$weston_pid" 2>/dev/null; }
desk_wait_until 10 weston_up_or_ended || true
if [ ! -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; then
  cat "$work/weston.log" >&2
  desk_fail "weston did not open $WAYLAND_DISPLAY"
fi
desk_log "weston (headless) on $WAYLAND_DISPLAY"

log="$work/wayland.log"
(cd "$work/cwd" && exec env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$player") \
  >"$work/out" 2>"$log" </dev/null &
player_pid=$!
desk_track "$player_pid"

# The protocol log, requests only ("-> interface@id.request(args)").
requests() { sed -n 's/^\[[ 0-9.]*\] *-> //p' "$log"; }
toplevel=""
for _ in $(seq 300); do
  kill -0 "$player_pid" 2>/dev/null || break
  toplevel="$(requests | sed -n 's/^\(xdg_toplevel@[0-9]*\)\.set_app_id(.*/\1/p' | head -n1)"
  # Mapped: after the app id, a configure acknowledged and a surface commit.
  if [ -n "$toplevel" ] && requests | sed -n "/^$toplevel\.set_app_id/,\$p" | grep -q '^xdg_surface@[0-9]*\.ack_configure' &&
    requests | sed -n '/\.ack_configure(/,$p' | grep -q '^wl_surface@[0-9]*\.commit'; then
    break
  fi
  sleep 0.1
done
sleep 1

failures=0
fail() { desk_log "FAIL: $*" >&2; failures=$((failures + 1)); }
kill -0 "$player_pid" 2>/dev/null || fail "the player ended on its own"
if [ -z "$toplevel" ]; then
  fail "no xdg_toplevel with an application id: not a Wayland window"
else
  desk_log "$(requests | grep -E "^$toplevel\.set_(app_id|title|min_size|max_size)\(" | tr '\n' ' ')"
  mapfile -t ids < <(requests | sed -n 's/^xdg_toplevel@[0-9]*\.set_app_id("\(.*\)")$/\1/p')
  [ "${#ids[@]}" -ge 1 ] && [ "$(printf '%s\n' "${ids[@]}" | sort -u)" = "$app_id" ] ||
    fail "application id(s) '${ids[*]}', expected only '$app_id'"
  size_of() { requests | sed -n "s/^$toplevel\.$1(\([0-9]*\), \([0-9]*\))$/\1x\2/p" | tail -n1; }
  min="$(size_of set_min_size)" max="$(size_of set_max_size)"
  [ -n "$min" ] && [ "$min" = "$max" ] || fail "not a fixed size: minimum '$min', maximum '$max'"
  [ "${min%x*}" = "$width" ] || fail "minimum width '${min%x*}', expected $width"
  [ "${max%x*}" = "$width" ] || fail "maximum width '${max%x*}', expected $width"
  requests | grep -q '\.ack_configure(' || fail "the window never acknowledged a configure: not mapped"
fi
if [ "$(cat "$work/out")" != "$expected" ]; then
  fail "start-up output of the $mode mode"
  { echo "--- expected"; printf '%s\n' "$expected"; echo "--- got"; cat "$work/out"; } >&2
fi
if [ "$failures" -ne 0 ]; then
  echo "--- player's own messages" >&2
  grep -v '^\[' "$log" | tail -n 20 >&2 || true
  echo "--- weston" >&2
  tail -n 20 "$work/weston.log" >&2
  exit 1
fi
desk_log "ok: $mode mode, application id $app_id, fixed ${min}"
