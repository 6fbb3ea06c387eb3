#!/usr/bin/python3
"""What a screen reader finds in the running player, read through AT-SPI
(pyatspi), with real key presses from xdotool.

Usage: atspi_check.py SCENARIO [ARGS]
  error-text TEXT          the title label's name is TEXT (error mode)
  screen-reader STATION    names, roles, states and events in normal mode;
                           STATION is scripts/station, used to change titles
  keyboard                 Tab, Space, Enter, the volume keys, the menu key
                           (the title's menu with its titles shown lately and
                           its sleep timer) and Ctrl+Q (answered with
                           Cancel, then OK)

DISPLAY and DBUS_SESSION_BUS_ADDRESS name the desktop; the player runs there
with its accessibility bridge on. Exit status 0 when every check passed."""
import ctypes
import hashlib
import os
import re
import subprocess
import sys
import time

from raport import FAILURES, check, log

import pyatspi
from gi.repository import GLib

APP = "radio_player"
DESCRIPTION = "Aktualnie na antenie"


def pump(seconds=0.0):
    """Lets AT-SPI events arrive for SECONDS."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while ctx.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(predicate, seconds, step=0.1):
    end = time.monotonic() + seconds
    while True:
        try:
            value = predicate()
        except Exception:  # an object going away while it is read
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return value
        pump(step)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for a in desktop:
        if a is not None and a.name == APP:
            return a
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def find(root, pred):
    for node in walk(root):
        try:
            if pred(node):
                return node
        except Exception:
            continue
    return None


def role(node):
    return node.getRoleName()


def states(node):
    s = node.getState()
    return {n for n, v in [("focused", pyatspi.STATE_FOCUSED), ("checked", pyatspi.STATE_CHECKED),
                           ("pressed", pyatspi.STATE_PRESSED), ("checkable", pyatspi.STATE_CHECKABLE),
                           ("focusable", pyatspi.STATE_FOCUSABLE), ("showing", pyatspi.STATE_SHOWING)]
            if s.contains(v)}


def main_window(a):
    return find(a, lambda n: role(n) == "frame" and n.name.startswith("Tesmora Player"))


def title_label(a):
    return find(a, lambda n: role(n) == "label" and n.description == DESCRIPTION)


def logo_button(a):
    return find(a, lambda n: role(n) in ("push button", "toggle button")
                and n.name in ("Włącz radio", "Wyłącz radio"))


def scale(a):
    return find(a, lambda n: role(n) == "slider")


def value(node):
    return int(round(node.queryValue().currentValue))


def keys(*names):
    # Without a window manager nobody gives the focus back to the window
    # after a box or a menu closes: do it as a window manager would.
    subprocess.run(["xdotool", "windowfocus", "--sync", sys_window()], check=True)
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def question_box(a):
    return find(a, lambda n: role(n) in ("dialog", "alert", "frame") and n.name == "Zakończenie programu!")


def player():
    a = wait_for(app, 30)
    if not a:
        check(False, "the player is on the accessibility bus")
        sys.exit(1)
    return a


# ---- scenarios ---------------------------------------------------------------------


def error_text(expected):
    a = player()
    label = wait_for(lambda: title_label(a), 10)
    if not check(label is not None, "a label described as %r" % DESCRIPTION):
        return
    check(label.name == expected, "error mode: the label's name is %r (got %r)" % (expected, label.name))
    logo = find(a, lambda n: role(n) == "push button")
    name = "Radio niedostępne: " + expected
    check(logo is not None and logo.name == name,
          "error mode: the logo button says %r (got %r)" % (name, logo.name if logo else None))


def screen_reader(station):
    a = player()
    label = wait_for(lambda: title_label(a), 10)
    if not check(label is not None, "a label described as %r" % DESCRIPTION):
        return
    first = "Tesmora - Na żywo"
    check(wait_for(lambda: label.name == first, 15), "the label's name is the title on air %r (got %r)"
          % (first, label.name))

    names = []

    def on_name(event):
        if event.source == label:
            names.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    still = set()
    for _ in range(4):
        pump(0.25)
        still.add(top_band(sys_window()))
    check(len(still) == 1, "a short title stands still on the screen (%d pictures)" % len(still))
    long_title = "Łódzcy Skrzypkowie – Żółta łódź i ćma na ścianie, wersja rozszerzona 2026"
    subprocess.run([station, "title", long_title], check=True, stdout=subprocess.DEVNULL)
    got = wait_for(lambda: label.name == long_title, 15)
    check(got, "a long title is the label's whole name (got %r)" % label.name)
    # It scrolls meanwhile; a reader asking again and again gets it whole.
    whole = True
    pictures = set()
    for _ in range(12):
        pump(0.25)
        whole = whole and label.name == long_title
        pictures.add(top_band(sys_window()))
    check(len(pictures) >= 4, "the title scrolls on the screen (%d different pictures in 3 s)" % len(pictures))
    check(whole, "the name stays whole for 3 s of scrolling")
    check(names == [long_title], "one name-change event for the new title, none for the marquee (got %d: %r)"
          % (len(names), names))
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")

    slider = scale(a)
    if check(slider is not None, "a slider"):
        check(slider.name == "Głośność", "the slider is named 'Głośność' (got %r)" % slider.name)
        check(value(slider) == 100, "the slider reports its value 100 (got %s)" % value(slider))

    logo = logo_button(a)
    if not check(logo is not None, "the logo button"):
        return
    log("logo button: role %r, name %r, states %s" % (role(logo), logo.name, sorted(states(logo))))
    check(logo.name == "Włącz radio", "before a press the button says 'Włącz radio'")
    check("checked" not in states(logo) and "pressed" not in states(logo), "not on")
    click_logo()
    check(wait_for(lambda: logo.name == "Wyłącz radio", 5), "after a press it says 'Wyłącz radio' (got %r)"
          % logo.name)
    check("checked" in states(logo), "and is on (states %s)" % sorted(states(logo)))
    click_logo()
    check(wait_for(lambda: logo.name == "Włącz radio", 5), "a second press: 'Włącz radio' again")

    keys("ctrl+q")
    box = wait_for(lambda: question_box(a), 10)
    if check(box is not None, "Ctrl+Q brings the question box"):
        buttons = sorted(n.name for n in walk(box) if role(n) == "push button")
        check(buttons == ["Anuluj", "OK"], "its buttons read 'OK' and 'Anuluj' (got %r)" % buttons)
        text = [n.name for n in walk(box) if role(n) == "label" and n.name]
        check("Czy chcesz zamknąć program?" in text, "it asks 'Czy chcesz zamknąć program?' (labels %r)" % text)
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        check(wait_for(lambda: question_box(a) is None, 5), "Escape answers Cancel and closes the box")


def keyboard():
    a = player()
    logo = wait_for(lambda: logo_button(a), 10)
    slider = scale(a)
    if not (check(logo is not None, "the logo button") and check(slider is not None, "the slider")):
        return
    check(wait_for(lambda: "focused" in states(logo), 5), "the logo button has the focus at start")
    keys("Tab")
    check(wait_for(lambda: "focused" in states(slider), 3), "Tab: the volume scale has the focus")
    for key, expected in [("Down", 99), ("Page_Down", 89), ("Up", 90), ("Page_Up", 100), ("End", 0),
                          ("Home", 100), ("Left", 99), ("Right", 100)]:
        keys(key)
        check(wait_for(lambda: value(slider) == expected, 3), "%s: volume %d (got %d)" % (key, expected, value(slider)))
    keys("shift+Tab")
    check(wait_for(lambda: "focused" in states(logo), 3), "Shift+Tab: back to the logo button")
    keys("Tab", "Tab")
    check(wait_for(lambda: "focused" in states(logo), 3), "Tab twice: round to the logo button")
    for key, name in [("space", "Wyłącz radio"), ("Return", "Włącz radio"), ("KP_Enter", "Wyłącz radio"),
                      ("space", "Włącz radio")]:
        keys(key)
        check(wait_for(lambda: logo.name == name, 3), "%s toggles: %r (got %r)" % (key, name, logo.name))

    # The menu key opens the title's menu (the station has a title on air).
    label = title_label(a)
    check(wait_for(lambda: label.name == "Tesmora - Na żywo", 15), "a title on air")
    # Popup menus are not among the application's children on the bus: a
    # screen reader learns of the menu from the focus moving to its item.
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            try:
                focused.append((role(event.source), event.source.name))
            except Exception:
                pass

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    pump(0.3)
    keys("Menu")
    check(wait_for(lambda: ("menu item", "Kopiuj tytuł") in focused, 5),
          "the menu key puts the focus on 'Kopiuj tytuł' (focus went to %r)" % focused)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    check(wait_for(lambda: "focused" in states(logo), 5), "Escape closes the menu, the focus is back on the logo")
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    evening_menu(logo)

    keys("ctrl+q")
    check(wait_for(lambda: question_box(a), 10) is not None, "Ctrl+Q asks the question")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    check(wait_for(lambda: question_box(a) is None, 5), "Escape: Cancel, the player goes on")
    keys("ctrl+q")
    check(wait_for(lambda: question_box(a), 10) is not None, "Ctrl+Q asks again")
    subprocess.run(["xdotool", "key", "Return"], check=True)  # OK, the default: the player ends


def evening_menu(logo):
    """The title's menu through AT-SPI: its entries, "Ostatnio grane" with
    the title on air at its time, and "Wyłącz radio za", disabled while the
    radio is silent, with its times while it plays and the deadline first
    once one is chosen. The radio is silent, the focus on the logo."""
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append(event.source)

    def entries(node):
        """The entries of the menu that holds NODE, "(nieaktywne)" after a
        disabled one; separators left out."""
        out = []
        for child in node.parent:
            if child is None or role(child) == "separator":
                continue
            sensitive = child.getState().contains(pyatspi.STATE_SENSITIVE)
            out.append(child.name + ("" if sensitive else " (nieaktywne)"))
        return out

    def focus_on(pattern, seconds=5):
        """The first focused item since the last key whose name matches."""
        return wait_for(lambda: next((n for n in focused if re.fullmatch(pattern, n.name or "")), None), seconds)

    def press(*names):
        # Inside an open menu: no window focus first, which would close it.
        del focused[:]
        subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    try:
        pump(0.3)
        del focused[:]
        keys("Menu")
        item = focus_on("Kopiuj tytuł")
        if not check(item is not None, "the menu key: 'Kopiuj tytuł'"):
            return
        got = entries(item)
        check(got == ["Kopiuj tytuł", "Ostatnio grane", "Wyłącz radio za (nieaktywne)"],
              "the title's menu, the radio silent: %r" % got)
        log("FIGURE AT-SPI menu, silent: %r" % got)
        press("Down")
        check(focus_on("Ostatnio grane") is not None, "Down: 'Ostatnio grane'")
        press("Right")
        item = focus_on(r"\d\d:\d\d Tesmora - Na żywo")
        check(item is not None, "'Ostatnio grane' lists the title on air at its time (focus went to %r)"
              % [n.name for n in focused])
        if item is not None:
            log("FIGURE AT-SPI Ostatnio grane: %r" % entries(item))
        press("Escape", "Escape")
        check(wait_for(lambda: "focused" in states(logo), 5), "Escape twice closes the menu")

        keys("space")
        check(wait_for(lambda: logo.name == "Wyłącz radio", 3), "Space: the radio plays")
        del focused[:]
        keys("Menu")
        check(focus_on("Kopiuj tytuł") is not None, "the menu opens again")
        press("Down", "Down")
        check(focus_on("Wyłącz radio za") is not None, "Down twice: 'Wyłącz radio za', enabled while playing")
        press("Right")
        item = focus_on("15 minut")
        if check(item is not None, "Right: '15 minut' (focus went to %r)" % [n.name for n in focused]):
            got = entries(item)
            check(got == ["15 minut", "30 minut", "60 minut", "90 minut"], "the times to choose: %r" % got)
        press("Down")
        check(focus_on("30 minut") is not None, "Down: '30 minut'")
        press("Return")
        check(wait_for(lambda: "focused" in states(logo), 5), "Enter chooses it and closes the menu")

        del focused[:]
        keys("Menu")
        check(focus_on("Kopiuj tytuł") is not None, "the menu opens with a timer set")
        press("Down", "Down", "Right")
        item = focus_on(r"Radio wyłączy się o \d\d:\d\d")
        if check(item is not None, "the deadline comes first (focus went to %r)" % [n.name for n in focused]):
            got = entries(item)
            check(len(got) == 6 and got[1:] == ["15 minut", "30 minut", "60 minut", "90 minut", "Nie wyłączaj"],
                  "with a timer set: the deadline, the times and 'Nie wyłączaj': %r" % got)
            log("FIGURE AT-SPI Wyłącz radio za, a timer set: %r" % got)
        press("Escape", "Escape")
        check(wait_for(lambda: "focused" in states(logo), 5), "Escape twice closes the menu")
        keys("space")
        check(wait_for(lambda: logo.name == "Włącz radio", 3), "Space: the radio stops")
    finally:
        pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def top_band(window, height=45):
    """A digest of the pixels of the window's top frame, where the title is."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    try:
        image = x.XGetImage(display, int(window), 0, 0, 400, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        img = image.contents
        return hashlib.sha1(ctypes.string_at(img.data, img.bytes_per_line * img.height)).hexdigest()
    finally:
        x.XCloseDisplay(display)


def sys_window():
    return subprocess.run(["xdotool", "search", "--name", "^Tesmora Player"], check=True, capture_output=True,
                          text=True).stdout.split()[0]


def click_logo():
    """A left click on the logo button, where tests/e2e/desktop.sh says it is."""
    subprocess.run(["xdotool", "mousemove", "--window", sys_window(), os.environ["DESK_LOGO_X"],
                    os.environ["DESK_LOGO_Y"], "click", "1"], check=True)


if __name__ == "__main__":
    scenario = sys.argv[1]
    if scenario == "error-text":
        error_text(sys.argv[2])
    elif scenario == "screen-reader":
        screen_reader(sys.argv[2])
    elif scenario == "keyboard":
        keyboard()
    else:
        sys.exit("unknown scenario " + scenario)
    if FAILURES:
        log("%d check(s) failed" % len(FAILURES))
        sys.exit(1)
    log("all checks passed")
