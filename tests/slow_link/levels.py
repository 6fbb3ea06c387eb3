#!/usr/bin/env python3
"""Sound levels of a PulseAudio sink, window by window, as it plays.

  levels.py SINK RATE WINDOW_MS

Records SINK's monitor with parec (signed 16-bit stereo at RATE) and writes
one line per full window to standard output as soon as the window is
complete: its RMS amplitude over both channels, from 0 to 1. The line count
is the recording's length in windows, so a caller marks a moment by counting
lines. Ends on SIGTERM or SIGINT, and parec with it.
"""
import array
import math
import signal
import subprocess
import sys


def main():
    sink, rate, window_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    size = rate * window_ms // 1000 * 4  # two channels of two bytes
    parec = subprocess.Popen(
        ["parec", "--latency-msec=50", "-d", f"{sink}.monitor", "--format=s16le", f"--rate={rate}", "--channels=2"],
        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    signal.signal(signal.SIGTERM, lambda *_: parec.terminate())
    signal.signal(signal.SIGINT, lambda *_: parec.terminate())
    pending = b""
    while True:
        data = parec.stdout.read1(65536)
        if not data:
            break
        pending += data
        while len(pending) >= size:
            samples = array.array("h", pending[:size])
            pending = pending[size:]
            if sys.byteorder == "big":
                samples.byteswap()
            rms = math.sqrt(sum(v * v for v in samples) / len(samples)) / 32768.0
            print(f"{rms:.5f}", flush=True)
    parec.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
