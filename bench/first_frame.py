#!/usr/bin/env python3
"""Start-up to first frame of the live show: the time from starting the program (no dialog,
a 640 x 480 window) to its "show: first frame" line, over several runs.

Run from the build folder, under X (for instance `xvfb-run -a python3 ../bench/first_frame.py`):
    first_frame.py [--runs N] [--program ./zavudoze] [extra show options ...]
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import time


def one_run(command):
    started = time.monotonic()
    show = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    first = prepared = None
    try:
        for line in show.stderr:
            if line.startswith("show: prepared in"):
                prepared = float(line.split()[3])
            if line.startswith("show: first frame"):
                first = time.monotonic() - started
                break
    finally:
        show.send_signal(signal.SIGTERM)
        try:
            show.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            show.kill()
            show.communicate()
    return first, prepared


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", default="./zavudoze")
    args, extra = parser.parse_known_args()
    if not os.access(args.program, os.X_OK):
        sys.exit(f"first_frame: {args.program} is not a program (run from the build folder)")
    command = [args.program, "--windowed", "--width", "640", "--height", "480"] + extra
    firsts, preps = [], []
    for run in range(args.runs):
        first, prepared = one_run(command)
        if first is None:
            sys.exit("first_frame: the show ended before its first frame")
        firsts.append(first)
        preps.append(prepared)
        print(f"run {run + 1}: first frame {first:.3f} s after the start, "
              f"prepareShow {prepared:.3f} s", flush=True)
    print(f"median of {args.runs}: first frame {statistics.median(firsts):.3f} s, "
          f"prepareShow {statistics.median(preps):.3f} s")


if __name__ == "__main__":
    main()
