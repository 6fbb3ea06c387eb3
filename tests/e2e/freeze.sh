#!/usr/bin/env bash
# The window, the desktop's media controls and Quit while libVLC waits on a
# sound server that does not answer, or on a name that never resolves: the
# real player on a desktop of its own (Xvfb, a private session bus, the real
# sound server), playing the local station.
#
# During each fault the listener's words come at set seconds from its start,
# through playerctl ("stop", "play") and as clicks on the logo ("click"),
# while MPRIS is asked PlaybackStatus every 100 ms, one call at a time, and
# the logo's colour is read off the X server every 10 ms. Checked: every
# MPRIS answer within MPRIS_LIMIT, the logo showing each word within
# LOGO_LIMIT, and once the fault is over the sound back within SOUND_LIMIT
# when the last word was play, silence when it was stop. CASE, the fault
# (and the listener's words in it, in seconds from its start):
#   pulseaudio          PulseAudio frozen (SIGSTOP) 20 s while playing
#                       (stop 2, click 6, click 10, play 14)
#   pulseaudio-stopped  PulseAudio frozen 20 s while stopped (click 2)
#   pipewire-pulse      pipewire-pulse frozen 20 s while playing (as pulseaudio)
#   wireplumber         WirePlumber killed while playing and started again
#                       20 s later (stop 2, click 6, click 10)
#   pipewire-socket     pipewire-pulse killed while playing, its socket held
#                       as systemd holds it, started again 20 s later (as
#                       pulseaudio)
#   unresolved          the station's host name never resolves: a resolver
#                       on 127.0.0.1:53 that never answers, named by a
#                       resolv.conf bind-mounted in the player's own mount
#                       namespace (click 0, stop 3). PLAYER must be built
#                       with the stream on a host name, and the script run
#                       in a network namespace of its own.
#   none                no fault (as pulseaudio): a quiet desktop's figures
#   quit                PulseAudio frozen while playing; stop 2, play 3
#                       (libVLC opens an output that cannot open), stop 5
#                       (libVLC's stop waits for it), play 6, then at 7 the
#                       player is ended, three ways in turn, each a player
#                       of its own: MPRIS Quit; Ctrl+Q; the window
#                       manager's close; both of these answered with the
#                       question's OK. Checked: the answer (Quit's reply,
#                       the question on screen) within MPRIS_LIMIT, the
#                       process gone within QUIT_LIMIT of it (of the OK)
#                       with status 0, and the keep-awake request, held by
#                       a stand-in session manager (tests/inhibit/sesja.py)
#                       and asked again by the last play, withdrawn by the
#                       player before it ends.
# With FREEZE_SUBJECT=mpv or goodvibes the same fault and words are played
# on mpv (its JSON IPC: stop, loadfile; asked idle-active) or Goodvibes (its
# MPRIS, and goodvibes-client for play) instead, for bench/desktop/freeze;
# "click" is their play or stop. Each run prints its figures on one line,
#   FIGURE mpris=S logo=S sound=S|silent|SOUND|unheard|never
# (the longest answer or word, the longest from a word to the logo showing
# it, the seconds from the fault's end to the sound; "silent" as it should
# be after a last stop, "unheard" when the sink's monitor cannot be
# recorded), for quit "FIGURE quit answer+end: WAY=S+S ...";
# every check that fails names what was late and by how much.
#
# Usage: freeze.sh PLAYER_EXECUTABLE CASE
# Needs the local station running (scripts/station start) and the probe port
# 127.0.0.1:18080 free.
set -euo pipefail

player="${1:?usage: $0 PLAYER_EXECUTABLE CASE}"
case_name="${2:?usage: $0 PLAYER_EXECUTABLE CASE}"
subject="${FREEZE_SUBJECT:-player}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/desktop.sh"
# shellcheck source-path=SCRIPTDIR/../inhibit source=../inhibit/kit.sh
. "$root/tests/inhibit/kit.sh"

readonly MPRIS_LIMIT=1 LOGO_LIMIT=1 SOUND_LIMIT=5 QUIT_LIMIT=1
readonly FAULT_SECONDS=20
# How long a hung word or answer is waited for before it counts as never.
readonly HANG_WAIT=60
readonly PY=/usr/bin/python3
readonly UNRESOLVED_HOST=tesmora-stream.invalid
# The logo's ground, read where the picture leaves it bare: Turquoise while
# stopped, Aqua while playing (the configuration's kolor0 and kolor4).
readonly LOGO_PIXEL_X=6 LOGO_PIXEL_Y=172 LOGO_STOPPED=64,224,208 LOGO_PLAYING=0,255,255

# server, the state before the fault, the words
words=()
case "$case_name" in
  pulseaudio | none) server=pulseaudio start=playing words=("2 stop" "6 click" "10 click" "14 play") ;;
  pulseaudio-stopped) server=pulseaudio start=stopped words=("2 click") ;;
  pipewire-pulse) server=pipewire start=playing words=("2 stop" "6 click" "10 click" "14 play") ;;
  wireplumber) server=pipewire start=playing words=("2 stop" "6 click" "10 click") ;;
  pipewire-socket) server=pipewire-socket start=playing words=("2 stop" "6 click" "10 click" "14 play") ;;
  unresolved) server=pulseaudio start=fresh words=("0 click" "3 stop") ;;
  quit) server=pulseaudio start=playing ;;
  *) echo "unknown case '$case_name'" >&2; exit 2 ;;
esac
case "$subject" in
  player | mpv | goodvibes) ;;
  *) echo "unknown FREEZE_SUBJECT '$subject'" >&2; exit 2 ;;
esac
[ "$case_name" != quit ] || [ "$subject" = player ] || { echo "quit is the player's case" >&2; exit 2; }
if [ "$case_name" = unresolved ] && [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "unresolved takes 127.0.0.1:53: run it in a network namespace of its own (unshare --net)" >&2
  exit 2
fi

desk_begin "$player"
now() { echo "$EPOCHREALTIME"; }
# The frozen daemon is thawed before the cleanup ends it.
frozen=""
thaw() {
  [ -n "$frozen" ] || return 0
  kill -CONT "$frozen" 2>/dev/null || true
  frozen=""
}
trap 'status=$?; set +e; thaw; (exit "$status"); desk_cleanup' EXIT
stop_pid() {
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# ---- helpers in Python: the pollers, the logo's colour, mpv's IPC ------------

help_py="$DESK_TMP/freeze_help.py"
cat >"$help_py" <<'PY'
"""freeze.sh's helpers; every line they write starts with the wall clock.

  poll-mpris DEST OUT     PlaybackStatus every 100 ms, one call at a time:
                          "ask T", then "answer T SECONDS VALUE"
  poll-mpv SOCKET OUT     the same through mpv's JSON IPC (idle-active)
  mpv SOCKET JSON...      one command; prints the seconds it took and its answer
  logo WINDOW X Y OUT     the pixel's colour every 10 ms: "T R,G,B" at each change
"""
import json, socket, sys, time


def poll(out, ask):
    with open(out, "a", buffering=1) as f:
        while True:
            start = time.time()
            f.write(f"ask {start:.3f}\n")
            t0 = time.monotonic()
            try:
                value = ask()
            except Exception as e:  # an error is an answer too
                value = "error:" + type(e).__name__
            f.write(f"answer {start:.3f} {time.monotonic() - t0:.3f} {value}\n")
            time.sleep(0.1)


def mpris_asker(dest):
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    args = GLib.Variant("(ss)", ("org.mpris.MediaPlayer2.Player", "PlaybackStatus"))
    return lambda: bus.call_sync(dest, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get", args,
                                 GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, GLib.MAXINT, None).unpack()[0]


class Mpv:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.file = self.sock.makefile("rb")
        self.n = 0

    def __call__(self, *command):
        self.n += 1
        self.sock.sendall(json.dumps({"command": list(command), "request_id": self.n}).encode() + b"\n")
        for line in self.file:  # events come in between
            reply = json.loads(line)
            if reply.get("request_id") == self.n:
                return reply.get("data", reply.get("error"))
        raise EOFError


def logo(window, x, y, out):
    from Xlib import X, display
    d = display.Display()
    w = d.create_resource_object("window", int(window))
    last = None
    with open(out, "a", buffering=1) as f:
        while True:
            try:
                b = w.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
                colour = f"{b[2]},{b[1]},{b[0]}"
            except Exception:
                colour = "gone"
            if colour != last:
                f.write(f"{time.time():.3f} {colour}\n")
                last = colour
            time.sleep(0.01)


what = sys.argv[1]
if what == "poll-mpris":
    poll(sys.argv[3], mpris_asker(sys.argv[2]))
elif what == "poll-mpv":
    mpv = Mpv(sys.argv[2])
    poll(sys.argv[3], lambda: "Stopped" if mpv("get_property", "idle-active") is True else "Playing")
elif what == "mpv":
    mpv = Mpv(sys.argv[2])
    t0 = time.monotonic()
    answer = mpv(*[json.loads(a) for a in sys.argv[3:]])
    print(f"{time.monotonic() - t0:.3f} {json.dumps(answer)}")
elif what == "logo":
    logo(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
PY

# ---- the sound server, the fault ---------------------------------------------

desk_start_x
desk_start_session_bus
desk_start_probe
desk_pulse_env
desk_start_sound_server "$server"

fault_begin() {
  case "$case_name" in
    pulseaudio | pulseaudio-stopped | quit) frozen="$DESK_PULSE_PID" ;;
    pipewire-pulse) frozen="$DESK_PIPEWIRE_PULSE_PID" ;;
    wireplumber) stop_pid "$DESK_WIREPLUMBER_PID" ;;
    pipewire-socket) stop_pid "$DESK_PIPEWIRE_PULSE_PID" ;;
  esac
  [ -z "$frozen" ] || kill -STOP "$frozen"
}
fault_end() {
  case "$case_name" in
    wireplumber) desk_start_wireplumber ;;
    pipewire-socket) desk_restart_held_pipewire_pulse ;;
    *) thaw ;;
  esac
}

# The station's address as the subject plays it. For the unresolved host:
# a resolver that takes every question and answers none, and a resolv.conf
# naming it, seen by the subject alone.
url="http://127.0.0.1:$DESK_STATION_PORT/stream"
in_resolver=()
if [ "$case_name" = unresolved ]; then
  url="http://$UNRESOLVED_HOST:$DESK_STATION_PORT/stream"
  "$PY" -c 'import socket
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.bind(("127.0.0.1", 53))
t = socket.socket()
t.bind(("127.0.0.1", 53))
t.listen(64)
while True:
    u.recvfrom(4096)' >"$DESK_TMP/resolver.log" 2>&1 </dev/null &
  desk_track $!
  printf 'nameserver 127.0.0.1\n' >"$DESK_TMP/resolv.conf"
  sleep 0.5
  desk_quiet kill -0 $! || { cat "$DESK_TMP/resolver.log" >&2; desk_fail "no resolver on 127.0.0.1:53"; }
  # shellcheck disable=SC2016  # expanded by that sh
  in_resolver=(unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/resolv.conf && exec "$@"' "$DESK_TMP/resolv.conf")
fi

# ---- the subject: start, words, status ---------------------------------------

readonly MPV_SOCKET="$DESK_TMP/mpv.socket"
subject_pid=""
mpris_dest=org.mpris.MediaPlayer2.tesmora
pctl_name=tesmora
case "$subject" in
  goodvibes) mpris_dest=org.mpris.MediaPlayer2.Goodvibes pctl_name=Goodvibes ;;
esac
name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# Started stopped, except Goodvibes given its station, which plays at once.
subject_start() {
  case "$subject" in
    player)
      local exe="$player"
      if [ ${#in_resolver[@]} -gt 0 ]; then
        exe="$DESK_TMP/player_unresolved"
        printf '#!/bin/sh\nexec %s %q\n' "$(printf '%q ' "${in_resolver[@]}")" "$player" >"$exe"
        chmod +x "$exe"
      fi
      desk_start_player "$exe" "$root/assets"
      subject_pid="$DESK_PLAYER_PID"
      desk_wait_until 10 name_owned "$mpris_dest" || desk_fail "the player did not take $mpris_dest"
      ;;
    mpv)
      "${in_resolver[@]}" mpv --no-config --no-video --no-terminal --idle=yes --ao=pulse \
        --input-ipc-server="$MPV_SOCKET" >"$DESK_TMP/mpv.log" 2>&1 </dev/null &
      subject_pid=$!
      desk_track $!
      desk_wait_until 10 test -S "$MPV_SOCKET" || desk_fail "mpv did not open its IPC socket"
      ;;
    goodvibes)
      local station=()
      [ "$start" = fresh ] || station=("$url")
      GSETTINGS_BACKEND=memory "${in_resolver[@]}" goodvibes --without-ui "${station[@]}" \
        >"$DESK_TMP/goodvibes.log" 2>&1 </dev/null &
      subject_pid=$!
      desk_track $!
      desk_wait_until 15 name_owned "$mpris_dest" || desk_fail "Goodvibes did not take $mpris_dest"
      ;;
  esac
}

# One word, WORD play or stop; prints the seconds the subject took to take
# it, or, when the client gave up (its own time limit, or HANG_WAIT), ">"
# and the seconds until then.
subject_word() {
  local t0="$EPOCHREALTIME" ok=1
  case "$subject" in
    player | goodvibes)
      if [ "$subject,$1" = goodvibes,play ]; then
        timeout "$HANG_WAIT" goodvibes-client play "$url" >/dev/null 2>&1 || ok=""
      else
        timeout "$HANG_WAIT" playerctl -p "$pctl_name" "$1" 2>/dev/null || ok=""
      fi
      ;;
    mpv)
      local command=('"stop"')
      [ "$1" = play ] && command=('"loadfile"' "\"$url\"")
      timeout "$HANG_WAIT" "$PY" "$help_py" mpv "$MPV_SOCKET" "${command[@]}" >/dev/null || ok=""
      ;;
  esac
  awk -v a="$t0" -v b="$EPOCHREALTIME" -v gave_up="${ok:->}" 'BEGIN {printf "%s%.3f", (gave_up == ">" ? ">" : ""), b - a}'
  [ -n "$ok" ]
}

subject_status() {
  case "$subject" in
    mpv)
      local idle
      idle="$(timeout 5 "$PY" "$help_py" mpv "$MPV_SOCKET" '"get_property"' '"idle-active"' 2>/dev/null)" || idle=""
      case "${idle#* }" in
        true) echo Stopped ;;
        false) echo Playing ;;
        *) echo "no answer" ;;
      esac
      ;;
    *) timeout 5 playerctl -p "$pctl_name" status 2>/dev/null || echo "no answer" ;;
  esac
}

poll_start() {
  : >"$DESK_TMP/poll.log"
  if [ "$subject" = mpv ]; then
    "$PY" "$help_py" poll-mpv "$MPV_SOCKET" "$DESK_TMP/poll.log" 2>>"$DESK_TMP/poll.err" </dev/null &
  else
    "$PY" "$help_py" poll-mpris "$mpris_dest" "$DESK_TMP/poll.log" 2>>"$DESK_TMP/poll.err" </dev/null &
  fi
  POLL_PID=$!
  desk_track $!
  if [ "$subject" = player ]; then
    : >"$DESK_TMP/logo.log"
    "$PY" "$help_py" logo "$DESK_WINDOW" "$LOGO_PIXEL_X" "$LOGO_PIXEL_Y" "$DESK_TMP/logo.log" \
      2>>"$DESK_TMP/logo.err" </dev/null &
    LOGO_PID=$!
    desk_track $!
  fi
  desk_wait_until 10 grep -q '^answer' "$DESK_TMP/poll.log" || { cat "$DESK_TMP/poll.err" >&2; desk_fail "the poller got no answer"; }
}
# The poller is ended by KILL: an answer still awaited is the last "ask".
poll_stop() {
  stop_pid "$POLL_PID"
  [ -z "${LOGO_PID:-}" ] || stop_pid "$LOGO_PID"
  POLL_ENDED="$(now)"
}

# ---- reading the logs back ---------------------------------------------------

# The longest MPRIS answer among the asks made from FROM to TO (wall clock;
# an ask still unanswered counts until the poller ended). Prints
# "SECONDS ASKED_AT".
longest_answer() {
  awk -v from="$1" -v to="$2" -v ended="$POLL_ENDED" '
    $1 == "ask" { pending = $2 }
    $1 == "answer" { pending = ""; if ($2 >= from && $2 <= to && $3 + 0 > best) { best = $3 + 0; at = $2 } }
    END {
      if (pending != "" && pending >= from && pending <= to && ended - pending > best) { best = ended - pending; at = pending }
      printf "%.2f %s\n", best, at
    }' "$DESK_TMP/poll.log"
}
answers_over() {
  awk -v limit="$1" '$1 == "answer" && $3 + 0 > limit {n++} END {print n + 0}' "$DESK_TMP/poll.log"
}
answers() { grep -c '^answer' "$DESK_TMP/poll.log" || true; }

# Seconds from T until the logo first shows COLOUR (its colour at T counts),
# or nothing.
logo_after() {
  awk -v t="$1" -v want="$2" '
    $1 <= t { now = $2; next }
    !done && now == want { print "0.00"; done = 1 }
    !done && $2 == want { printf "%.2f\n", $1 - t; done = 1 }
    { now = $2 }
    END { if (!done && now == want) print "0.00" }' "$DESK_TMP/logo.log" | head -n1
}

# The sound, read from the null sink's monitor in 100 ms windows, each
# stamped with the wall clock as it arrives.
levels_start() {
  : >"$DESK_TMP/levels.log"
  "$PY" "$root/tests/slow_link/levels.py" "$DESK_SINK" "$DESK_RATE" 100 2>/dev/null </dev/null \
    > >(while read -r level; do echo "$EPOCHREALTIME $level"; done >"$DESK_TMP/levels.log") &
  LEVELS_PID=$!
  desk_track $!
}
levels_stop() { kill -TERM "$LEVELS_PID" 2>/dev/null || true; }
# Seconds from T to the start of the first second of sound (ten windows in
# a row), or nothing.
sound_after() {
  awk -v t="$1" -v quiet="$DESK_SILENCE_MAX" '
    $2 > quiet { if (run++ == 0) start = $1 - 0.1 }
    $2 <= quiet { run = 0 }
    run == 10 { d = start - t; printf "%.2f\n", (d > 0 ? d : 0); exit }' "$DESK_TMP/levels.log"
}

# The closing question's window once it is there (looked for every 20 ms:
# xdotool's own --sync looks every half second), or nothing after HANG_WAIT.
question_box() {
  local deadline=$((SECONDS + HANG_WAIT)) box
  while ((SECONDS < deadline)); do
    box="$(xdotool search --name "^Zakończenie programu!$" 2>/dev/null | head -n1 || true)"
    [ -z "$box" ] || { echo "$box"; return; }
    sleep 0.02
  done
}

# COMMAND succeeds within SECONDS (fractions count), looked at every 20 ms.
within() {
  local deadline
  deadline="$(awk -v n="$EPOCHREALTIME" -v s="$1" 'BEGIN {printf "%.6f", n + s}')"
  shift
  until "$@"; do
    desk_cmp "$EPOCHREALTIME" "<" "$deadline" || return 1
    sleep 0.02
  done
}

asked_above() { [ "$(taken)" -gt "$1" ]; }

# The word STATE (play or stop), given as HOW, in the background; when it
# was given and the seconds it took go to words.log.
word_pids=()
say_later() {
  local tw="$EPOCHREALTIME"
  {
    took="$(subject_word "$2")" || true
    echo "$tw $1 $2 $took" >>"$DESK_TMP/words.log"
  } &
  word_pids+=($!)
  desk_track $!
}
words_taken() {
  local p
  for p in "${word_pids[@]}"; do ! kill -0 "$p" 2>/dev/null || return 1; done
}
# words.log as seconds from T.
words_from() { sort -n "$DESK_TMP/words.log" | awk -v t="$1" '{printf "%s%s at %.2f s took %s", sep, $3, $1 - t, $4; sep = "; "}'; }

failures=()
late() {
  desk_log "LATE: $*" >&2
  failures+=("$*")
}
over() { awk -v a="$1" -v l="$2" 'BEGIN {printf "%.2f", a - l}'; }
# The seconds from now until T0 + AT, none when that has passed.
till() { awk -v t0="$1" -v at="$2" -v n="$EPOCHREALTIME" 'BEGIN {d = t0 + at - n; printf "%.3f", (d > 0 ? d : 0)}'; }

subject_start

# ---- Quit during a hung stop -------------------------------------------------

if [ "$case_name" = quit ]; then
  desk_log "a stand-in session manager takes the keep-awake requests"
  SESJA_LOG="$DESK_TMP/sesja.log"
  : >"$SESJA_LOG"
  "$PY" "$root/tests/inhibit/sesja.py" "$SESJA_LOG" --gnome >"$DESK_TMP/sesja.err" 2>&1 </dev/null &
  desk_track $!
  desk_wait_until 10 grep -q '^ready' "$SESJA_LOG" || { cat "$DESK_TMP/sesja.err" >&2; desk_fail "no session manager"; }
  figures=()
  for way in mpris keys close; do
    [ "$way" = mpris ] || subject_start
    pctl play
    desk_wait_tone 30 >/dev/null || desk_fail "$way: no tone after playerctl play"
    desk_wait_until 10 held_is 1 || desk_fail "$way: no keep-awake request while playing: $(cat "$SESJA_LOG")"
    # Ctrl+Q goes where the keyboard is.
    xdotool windowfocus --sync "$DESK_WINDOW"
    poll_start
    desk_log "$way: PulseAudio frozen while playing; stop 2, play 3, stop 5, play 6, the end at 7"
    : >"$DESK_TMP/words.log"
    fault_begin
    t0="$(now)"
    for w in "2 stop" "3 play" "5 stop" "6 play"; do
      read -r at said <<<"$w"
      sleep "$(till "$t0" "$at")"
      # A second apart: a playerctl slow to start must not let the next
      # word overtake it.
      desk_wait_until 3 words_taken || true
      asked="$(taken)"
      say_later "$said" "$said"
    done
    played="$(now)"
    # The last play's new request, answered by the stand-in, is held at the
    # end; a player whose play waits behind the hung stop has none.
    if within "$MPRIS_LIMIT" asked_above "$asked"; then
      desk_log "$way: keep-awake asked again $(over "$(now)" "$played") s after the last play"
    else
      late "$way: the keep-awake request not asked again within $MPRIS_LIMIT s of the last play" \
        "(words: $(words_from "$t0"); the stand-in's last lines: $(tail -n 4 "$SESJA_LOG" | tr '\n' ';'))"
    fi
    sleep "$(till "$t0" 7)"
    withdrawn_before="$(grep -c '^uninhibit ' "$SESJA_LOG" || true)"
    pid="$subject_pid"
    # PulseAudio thawed FAULT_SECONDS after the freeze, the player killed
    # should it still run HANG_WAIT s after it.
    (
      trap 'kill "$timer" 2>/dev/null; exit 0' TERM
      sleep "$(till "$t0" "$FAULT_SECONDS")" &
      timer=$!
      wait "$timer"
      kill -CONT "$frozen"
      sleep "$HANG_WAIT" &
      timer=$!
      wait "$timer"
      kill -KILL "$pid"
    ) >/dev/null 2>&1 &
    watchdog=$!
    # The answer: Quit's reply, or the question on screen; the process's
    # end is timed from it (from the question's OK).
    answered="" end_from=""
    t1="$(now)"
    case "$way" in
      mpris)
        timeout "$HANG_WAIT" gdbus call --session --timeout "$HANG_WAIT" --dest "$MPRIS" \
          --object-path /org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Quit >/dev/null 2>&1 &&
          answered="$(now)" end_from="$answered"
        ;;
      keys | close)
        if [ "$way" = keys ]; then xdotool key ctrl+q; else "$PY" "$here/wm_close.py" "$DESK_WINDOW"; fi
        box="$(question_box)"
        if [ -n "$box" ]; then
          answered="$(now)"
          xdotool windowfocus --sync "$box"
          xdotool key Return
          end_from="$(now)"
        fi
        ;;
    esac
    answer_took="never"
    [ -z "$answered" ] || answer_took="$(over "$answered" "$t1")"
    code=0
    wait "$pid" || code=$?
    gone="$(now)"
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    thaw
    poll_stop
    ended="$(over "$gone" "${end_from:-$t1}")"
    read -r longest asked_at <<<"$(longest_answer "$t0" "$t1")"
    desk_log "$way: answered after $answer_took s, the process gone $ended s later with status $code; longest MPRIS answer $longest s"
    case "$way" in
      mpris) what="Quit's reply" ;;
      keys) what="the question after Ctrl+Q" ;;
      close) what="the question after the close request" ;;
    esac
    if [ "$answer_took" = never ]; then
      late "$way: $what never came within $HANG_WAIT s"
    elif ! desk_cmp "$answer_took" "<=" "$MPRIS_LIMIT"; then
      late "$way: $what came after $answer_took s, $(over "$answer_took" "$MPRIS_LIMIT") s late"
    fi
    [ "$way" = mpris ] || what="the question's OK"
    desk_cmp "$ended" "<=" "$QUIT_LIMIT" ||
      late "$way: the process ended $ended s after $what, $(over "$ended" "$QUIT_LIMIT") s late"
    [ "$code" -eq 0 ] || late "$way: the player ended with status $code (137: killed after $HANG_WAIT s)"
    desk_cmp "$longest" "<=" "$MPRIS_LIMIT" ||
      late "$way: an MPRIS answer took $longest s ($(over "$asked_at" "$t0") s into the fault), $(over "$longest" "$MPRIS_LIMIT") s late"
    withdrawn="$(grep -c '^uninhibit ' "$SESJA_LOG" || true)"
    if [ "$withdrawn" -le "$withdrawn_before" ] || [ "$(held)" -ne 0 ]; then
      late "$way: the keep-awake request not withdrawn by the player (held $(held)): $(tail -n 3 "$SESJA_LOG" | tr '\n' ';')"
    fi
    figures+=("$way=$answer_took+$ended")
    desk_wait_until 10 desk_quiet pactl info || desk_fail "PulseAudio does not answer after the thaw"
  done
  desk_log "FIGURE quit answer+end: ${figures[*]}"
  [ ${#failures[@]} -eq 0 ] || desk_fail "${#failures[@]} late: ${failures[0]}"
  desk_log "all quit checks passed"
  exit 0
fi

# ---- a fault with the listener's words in it -----------------------------------

# Into the state before the fault.
want_colour() { if [ "$1" = play ]; then echo "$LOGO_PLAYING"; else echo "$LOGO_STOPPED"; fi; }
case "$start" in
  playing | stopped)
    subject_word play >/dev/null || desk_fail "$subject did not take play"
    desk_wait_tone 30 >/dev/null || desk_fail "$subject: no tone within 30 s of play"
    desk_log "$subject playing"
    ;;
esac
state=play
if [ "$start" != playing ]; then
  if [ "$start" = stopped ]; then subject_word stop >/dev/null || desk_fail "$subject did not take stop"; fi
  state=stop
  sleep 2
fi

poll_start
sleep 1
desk_log "$case_name: the fault begins; words: ${words[*]}"
fault_begin
t0="$(now)"
: >"$DESK_TMP/words.log"
for w in "${words[@]}"; do
  read -r at how <<<"$w"
  sleep "$(till "$t0" "$at")"
  # A click turns the last word over; stop and play say theirs.
  if [ "$how" = click ]; then
    if [ "$state" = play ]; then state=stop; else state=play; fi
  else
    state="$how"
  fi
  if [ "$how" = click ] && [ "$subject" = player ]; then
    echo "$(now) $how $state -" >>"$DESK_TMP/words.log"
    desk_click_logo
  else
    say_later "$how" "$state"
  fi
  desk_log "word at $at s: $how ($state)"
done
sleep "$(till "$t0" "$FAULT_SECONDS")"
fault_end
t_end="$(now)"
levels_start
desk_log "the fault is over"

# What is awaited: every word taken, and the sound back within HANG_WAIT s
# or silence, and the logo showing the last word.
sound_back() { [ -n "$(sound_after "$t_end")" ]; }
logo_shows_last() { [ -n "$(logo_after "$t_end" "$(want_colour "$state")")" ]; }
sound=""
if [ "$state" = play ]; then
  desk_wait_until "$HANG_WAIT" sound_back || true
  sound="$(sound_after "$t_end")"
  sound="${sound:-never}"
fi
for p in "${word_pids[@]}"; do wait "$p" 2>/dev/null || true; done
[ "$subject" != player ] || desk_wait_until "$HANG_WAIT" logo_shows_last || true
sleep 2
poll_stop
levels_stop
if [ "$state" = stop ]; then
  level="$(desk_window_rms 2)"
  sound=silent
  if [ "$level" = nan ]; then
    sound=unheard
  elif ! desk_cmp "$level" "<" "$DESK_SILENCE_MAX"; then
    sound=SOUND
  fi
fi
status="$(subject_status)"

# ---- the figures and the checks ------------------------------------------------

read -r longest asked_at <<<"$(longest_answer "$t0" "$POLL_ENDED")"
desk_log "MPRIS: $(answers) answers, $(answers_over "$MPRIS_LIMIT") over $MPRIS_LIMIT s, the longest $longest s" \
  "(asked $(over "$asked_at" "$t0") s into the fault)"
desk_cmp "$longest" "<=" "$MPRIS_LIMIT" ||
  late "an MPRIS answer took $longest s, asked $(over "$asked_at" "$t0") s into the fault: $(over "$longest" "$MPRIS_LIMIT") s late"
[ "$(answers)" -ge $((FAULT_SECONDS * 3)) ] || late "only $(answers) MPRIS answers in the whole fault"
longest_word=0
logo_max=0
mapfile -t said_words < <(sort -n "$DESK_TMP/words.log")
for ((i = 0; i < ${#said_words[@]}; i++)); do
  read -r tw how said took <<<"${said_words[i]}"
  at="$(over "$tw" "$t0")"
  if [ "$took" != - ]; then
    desk_cmp "${took#>}" "<=" "${longest_word#>}" || longest_word="$took"
    if [ "${took#>}" != "$took" ]; then
      late "$how ($said) at $at s: not taken, the client gave up after ${took#>} s"
    elif ! desk_cmp "$took" "<=" "$MPRIS_LIMIT"; then
      late "$how ($said) at $at s took $took s, $(over "$took" "$MPRIS_LIMIT") s late"
    fi
  fi
  [ "$subject" = player ] || continue
  shown="$(logo_after "$tw" "$(want_colour "$said")")"
  desk_log "word at $at s: $how ($said), taken in $took s, the logo ${shown:-never} s later"
  if [ -z "$shown" ]; then
    # Not shown before the next word took over (or ever): at least that late.
    next=""
    [ $((i + 1)) -ge ${#said_words[@]} ] || next="$(over "${said_words[i + 1]%% *}" "$tw")"
    late "the logo never showed $said after the $how at $at s${next:+ (the next word came $next s later)}"
    shown=">${next:-$HANG_WAIT}"
  else
    desk_cmp "$shown" "<=" "$LOGO_LIMIT" ||
      late "the logo showed $said $shown s after the $how at $at s: $(over "$shown" "$LOGO_LIMIT") s late"
  fi
  desk_cmp "${shown#>}" "<=" "${logo_max#>}" || logo_max="$shown"
done
desk_cmp "${longest_word#>}" "<=" "$longest" || longest="$longest_word"
case "$sound" in
  silent) ;;
  SOUND) late "sound after the fault, though the last word was stop" ;;
  unheard) late "the null sink's monitor gives no recording after the fault" ;;
  never) late "no sound within $HANG_WAIT s of the fault's end, though the last word was play" ;;
  *)
    desk_log "sound back $sound s after the fault's end"
    desk_cmp "$sound" "<=" "$SOUND_LIMIT" ||
      late "the sound came back $sound s after the fault's end: $(over "$sound" "$SOUND_LIMIT") s late"
    ;;
esac
want_status=Stopped
[ "$state" = stop ] || want_status=Playing
[ "$status" = "$want_status" ] || late "at the end $subject says '$status', not $want_status"
[ "$subject" = player ] && logo="$logo_max" || logo=-
desk_log "FIGURE mpris=$longest logo=$logo sound=$sound"
[ ${#failures[@]} -eq 0 ] || desk_fail "${#failures[@]} late; the first: ${failures[0]}"
desk_log "all checks passed"
