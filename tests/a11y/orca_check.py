#!/usr/bin/python3
"""What Orca says about the running player, read from Orca's debug log (its
lines "SPEECH OUTPUT: '...'"), with the player driven by real keys (xdotool).

Usage: orca_check.py error LOG FROM
       orca_check.py normal LOG FROM STATION
       orca_check.py untitled LOG FROM
  LOG      Orca's debug log; FROM: how many of its lines came before the
           player started
  error    the player in error mode (no Internet): the reason is heard as
           the window opens
  normal   a new title with the focus on the logo and on the volume scale,
           "where am I" (KP_Enter) on the logo, play and stop, the scale's
           name in flat review, copying the title, no title spoken while
           another window is active, then the title's menu of an evening:
           a sleep timer chosen and ended, a title shown lately copied;
           STATION is scripts/station, used to change the title on air
  untitled a station that sends no title: the title's menu read entry by
           entry, the radio silent and playing

Orca's own echo of a key (an utterance ending with a blank, e.g. "odstęp ")
is not speech from the player and is left out. Exit status 0 when every
check passed."""
import datetime
import re
import subprocess
import sys
import time

from raport import FAILURES, check, log

# The words, then the voice: "{...}", or "[{...}]" for review.
SPEECH = re.compile(r" - SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?(?:\[?\{.*\}\]?)?\r?$")
# A title is read every 5 s: one new title is spoken within two reads, and a
# third read shows whether it is spoken again.
TITLE_WAIT = 15
REPEAT_WAIT = 6


class Speech:
    """The utterances in Orca's log after its first FROM lines, key echo
    left out."""

    def __init__(self, path, first_line):
        self.path = path
        self.first_line = first_line

    def all(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")[self.first_line:]
        said = []
        for line in lines:
            m = SPEECH.search(line)
            if m and not m.group(1).endswith(" "):
                said.append(m.group(1))
        return said

    def mark(self):
        return len(self.all())

    def since(self, mark):
        return self.all()[mark:]

    def wait(self, mark, predicate, seconds):
        """The first utterance since MARK for which PREDICATE holds, waited
        for up to SECONDS; None if none came."""
        end = time.monotonic() + seconds
        while True:
            for u in self.since(mark):
                if predicate(u):
                    return u
            if time.monotonic() >= end:
                return None
            time.sleep(0.1)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def window(name):
    return subprocess.run(["xdotool", "search", "--sync", "--name", name], check=True, capture_output=True,
                          text=True, timeout=30).stdout.split()[0]


def error(speech):
    expected = "Radio niedostępne: Brak Internetu! przycisk."
    got = speech.wait(0, lambda u: u.startswith("Radio niedostępne"), 20)
    check(got == expected, "error mode: the window opens with %r (got %r)" % (expected, got))


def new_title(speech, station, title, focus):
    """TITLE goes on air: it is spoken once, as a notification."""
    mark = speech.mark()
    subprocess.run([station, "title", title], check=True, stdout=subprocess.DEVNULL)
    expected = "powiadomienie Na antenie: %s." % title
    got = speech.wait(mark, lambda u: title in u, TITLE_WAIT)
    check(got == expected, "focus on %s, a new title: %r (got %r)" % (focus, expected, got))
    time.sleep(REPEAT_WAIT)
    times = [u for u in speech.since(mark) if title in u]
    check(len(times) == 1, "focus on %s: the title is spoken once (%r)" % (focus, times))


def normal(speech, station):
    logo = "Włącz radio przycisk"
    got = speech.wait(0, lambda u: u.startswith(logo), 20)
    check(got is not None, "the window opens with the focus on the logo: %r" % got)
    first = "Tesmora - Na żywo"
    check(speech.wait(0, lambda u: u == "powiadomienie Na antenie: %s." % first, TITLE_WAIT) is not None,
          "the first title is spoken as it arrives")

    title = "Zespół Jezioro – Poranek nad Świtezią"
    new_title(speech, station, title, "the logo")

    # Orca takes KP_Enter for itself; when it answers the toolkit late, the
    # key reaches the player as well and starts the radio: either name is
    # right then.
    mark = speech.mark()
    keys("KP_Enter")
    expected = " radio przycisk Na antenie: %s." % title
    got = speech.wait(mark, lambda u: "radio przycisk" in u, 5)
    check(got in ("Włącz" + expected, "Wyłącz" + expected),
          "KP_Enter (where am I) on the logo: 'Włącz%s' (got %r)" % (expected, got))

    heard = []
    for _ in range(2):
        time.sleep(1)  # a notification from KP_Enter reaching the player has come
        mark = speech.mark()
        keys("space")
        heard.append(speech.wait(mark, lambda u: u.startswith("powiadomienie Radio"), 5))
    check(sorted(heard, key=str) == ["powiadomienie Radio wyłączone.", "powiadomienie Radio włączone."],
          "Space on the logo, twice: play and stop, told apart (got %r)" % heard)

    mark = speech.mark()
    keys("Tab")
    scale = "Głośność suwak"
    check(speech.wait(mark, lambda u: u.startswith(scale), 5) is not None, "Tab: the volume scale")
    # Flat review (the keypad's minus, then its 8 without Num Lock) reads the
    # line of the scale with its name.
    mark = speech.mark()
    keys("KP_Subtract")
    speech.wait(mark, lambda u: "suwak" in u, 5)
    keys("KP_Up")
    got = speech.wait(mark, lambda u: "Głośność suwak 100 procent" in u, 5)
    check(got is not None, "flat review: the scale's line has its name (got %r)" % speech.since(mark))
    keys("KP_Subtract")
    title = "Łódzcy Skrzypkowie - Żółta łódź"
    new_title(speech, station, title, "the volume scale")

    mark = speech.mark()
    keys("shift+F10")
    check(speech.wait(mark, lambda u: u == "Kopiuj tytuł.", 5) is not None, "Shift+F10: 'Kopiuj tytuł.'")
    mark = speech.mark()
    keys("Return")
    copied = "powiadomienie Skopiowano tytuł."
    check(speech.wait(mark, lambda u: u == copied, 5) is not None, "the copy is confirmed: %r" % copied)
    said = speech.since(mark)
    back = next((i for i, u in enumerate(said) if u.startswith(scale)), None)
    confirmed = said.index(copied) if copied in said else None
    check(back is not None and confirmed is not None and back < confirmed,
          "the focus is back on the volume scale, then the confirmation (%r)" % said)

    # Another program's window is active: a new title is not spoken.
    other = subprocess.Popen(["xmessage", "-title", "Inny program", "Inny program"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["xdotool", "windowactivate", "--sync", window("^Inny program$")], check=True)
        mark = speech.mark()
        title = "Nikt - Nie słucha"
        subprocess.run([station, "title", title], check=True, stdout=subprocess.DEVNULL)
        time.sleep(TITLE_WAIT)
        said = [u for u in speech.since(mark) if title in u]
        check(not said, "another window is active: the new title is not spoken (%r)" % said)
    finally:
        other.terminate()
        other.wait()
    subprocess.run(["xdotool", "windowactivate", "--sync", window("^Tesmora Player")], check=True)
    # Back in the player, the logo tells the title on air.
    mark = speech.mark()
    keys("shift+Tab")
    expected = "Na antenie: %s." % title
    got = speech.wait(mark, lambda u: expected in u, 5)
    check(got is not None, "back in the player, the logo's focus tells %r (got %r)" % (expected, speech.since(mark)))
    evening(speech, title)


def on_clock(moment):
    """MOMENT as the footer's clock shows it: the hour after midnight is 24."""
    return "%02d:%02d" % (moment.hour or 24, moment.minute)


def menu_steps(speech, steps):
    """Presses each key of STEPS and waits for the words it brings, a
    prefix; what Orca said for them, in order, or None at the first step
    that brought nothing."""
    said = []
    for key, prefix in steps:
        mark = speech.mark()
        keys(key)
        got = speech.wait(mark, lambda u: u.startswith(prefix), 5)
        check(got is not None, "%s in the title's menu: %r... (got %r)" % (key, prefix, speech.since(mark)))
        if got is None:
            return None
        said.append(got)
    return said


def evening(speech, last_title):
    """The title's menu while the radio plays: a sleep timer of 30 minutes,
    confirmed aloud; the submenu then tells the deadline; "Nie wyłączaj"; a
    title from "Ostatnio grane" copied. The focus is on the logo, the radio
    silent."""
    mark = speech.mark()
    keys("space")
    check(speech.wait(mark, lambda u: u == "powiadomienie Radio włączone.", 5) is not None, "Space: the radio plays")
    time.sleep(1)
    spoken = menu_steps(speech, [("shift+F10", "Kopiuj tytuł"), ("Down", "Ostatnio grane"),
                                 ("Down", "Wyłącz radio za"), ("Right", "15 minut"), ("Down", "30 minut")])
    if spoken is None:
        return
    log("FIGURE menu as Orca speaks it: %s" % " | ".join(spoken))
    before = datetime.datetime.now() + datetime.timedelta(minutes=30)
    mark = speech.mark()
    keys("Return")
    after = datetime.datetime.now() + datetime.timedelta(minutes=30)
    expected = {"powiadomienie Radio wyłączy się o %s." % on_clock(t) for t in (before, after)}
    got = speech.wait(mark, lambda u: u.startswith("powiadomienie Radio wyłączy"), 5)
    check(got in expected, "30 minut chosen: %r (got %r)" % (sorted(expected), got))
    log("FIGURE on choosing: %s" % " | ".join(speech.since(mark)))

    time.sleep(1)
    mark = speech.mark()
    spoken = menu_steps(speech, [("shift+F10", "Kopiuj tytuł"), ("Down", "Ostatnio grane"),
                                 ("Down", "Wyłącz radio za"), ("Right", "Radio wyłączy się o")])
    if spoken is None:
        return
    said = speech.since(mark)
    deadline = [u for u in said if u.startswith("Radio wyłączy się o")]
    check(deadline and any(d.rstrip(".").endswith(e[len("powiadomienie Radio wyłączy się o "):-1]) for d in deadline
                           for e in expected),
          "the submenu tells the deadline (%r)" % said)
    log("FIGURE with a timer set: %s" % " | ".join(said))
    steps = [("Down", "15 minut"), ("Down", "30 minut"), ("Down", "60 minut"), ("Down", "90 minut"),
             ("Down", "Nie wyłączaj")]
    if menu_steps(speech, steps) is None:
        return
    keys("Return")

    time.sleep(1)
    mark = speech.mark()
    entry = re.compile(r"^(\d\d):(\d\d) %s\b" % re.escape(last_title))
    spoken = menu_steps(speech, [("shift+F10", "Kopiuj tytuł"), ("Down", "Ostatnio grane"), ("Right", "")])
    if spoken is None:
        return
    check(entry.match(spoken[-1]) is not None,
          "'Ostatnio grane' begins with the last title at its time: %r (got %r)" % (last_title, spoken[-1]))
    log("FIGURE Ostatnio grane: %s" % " | ".join(speech.since(mark)))
    mark = speech.mark()
    keys("Return")
    copied = "powiadomienie Skopiowano tytuł."
    check(speech.wait(mark, lambda u: u == copied, 5) is not None, "a title shown lately copied: %r" % copied)
    log("FIGURE on copying: %s" % " | ".join(speech.since(mark)))
    mark = speech.mark()
    keys("space")
    check(speech.wait(mark, lambda u: u == "powiadomienie Radio wyłączone.", 5) is not None, "Space: the radio stops")


def untitled(speech):
    """A station that sends no title: the title's menu still opens and every
    entry in it is read, grayed while it cannot be chosen, with no "Kopiuj
    tytuł"; "Wyłącz radio za" works once the radio plays."""
    logo = "Włącz radio przycisk"
    got = speech.wait(0, lambda u: u.startswith(logo), 20)
    check(got is not None, "the window opens with the focus on the logo: %r" % got)
    time.sleep(1)
    mark = speech.mark()
    spoken = menu_steps(speech, [("shift+F10", "Ostatnio grane"), ("Down", "Wyłącz radio za")])
    if spoken is not None:
        log("FIGURE no title, the radio silent: %s" % " | ".join(spoken))
        check(spoken == ["Ostatnio grane wyszarzony.", "Wyłącz radio za wyszarzony."],
              "no title, the radio silent: both entries grayed (got %r)" % spoken)
    mark = speech.mark()
    keys("Escape")
    check(speech.wait(mark, lambda u: u.startswith(logo), 5) is not None, "Escape: the focus is back on the logo")
    mark = speech.mark()
    keys("space")
    check(speech.wait(mark, lambda u: u == "powiadomienie Radio włączone.", 5) is not None, "Space: the radio plays")
    time.sleep(1)
    spoken = menu_steps(speech, [("shift+F10", "Ostatnio grane"), ("Down", "Wyłącz radio za"), ("Right", "15 minut")])
    if spoken is not None:
        log("FIGURE no title, the radio playing: %s" % " | ".join(spoken))
        check(spoken[1] == "Wyłącz radio za.", "no title, the radio playing: the sleep timer can be chosen (got %r)"
              % spoken[1])
    keys("Escape", "Escape")
    check("Kopiuj tytuł." not in speech.all(), "no title: no 'Kopiuj tytuł'")


if __name__ == "__main__":
    scenario, path, first_line = sys.argv[1], sys.argv[2], int(sys.argv[3])
    speech = Speech(path, first_line)
    if scenario == "error":
        error(speech)
    elif scenario == "normal":
        normal(speech, sys.argv[4])
    elif scenario == "untitled":
        untitled(speech)
    else:
        sys.exit("unknown scenario " + scenario)
    for u in speech.all():
        log("heard: %r" % u)
    if FAILURES:
        log("%d check(s) failed" % len(FAILURES))
        sys.exit(1)
    log("all checks passed")
