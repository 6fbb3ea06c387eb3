"""Log lines and checks of the accessibility tests: a check prints ok or
FAIL with what it checked and remembers its failures."""
import time

FAILURES = []


def log(msg):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), msg), flush=True)


def check(ok, what):
    log(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        FAILURES.append(what)
    return ok
