#!/usr/bin/env python3
"""The report of a one-hour log at 9600 baud beside `wc -l` on the same file, in one run.

Writes the log with gpsreport_bench (the simulated board's live cycle filled up to the line's
960 bytes a second, about 3.4 MB), times `gpsreport LOG` (text), `gpsreport LOG --json` and
`gpsreport LOG -o report.png` against `wc -l LOG`, and prints the medians and the ratios.

Usage: bench/gpsreport/compare.py [--build DIR] [--runs N]
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def find_build(path):
    if path:
        return path
    found = sorted((d for d in glob.glob(os.path.join(ROOT, "build*"))
                    if os.path.exists(os.path.join(d, "bin", "gpsreport"))), key=os.path.getmtime, reverse=True)
    if not found:
        sys.exit("gpsreport not built: cmake --build <build> --target gpsreport gpsreport_bench")
    return found[0]


def median_time(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
        if done.returncode not in (0, 1):
            sys.exit("%s failed with %d" % (" ".join(command), done.returncode))
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="build folder (default: the newest build*/ with gpsreport)")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = find_build(args.build)
    tool = os.path.join(build, "bin", "gpsreport")
    bench = os.path.join(build, "bench", "gpsreport", "gpsreport_bench")
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "hour.log")
        subprocess.run([bench, "--write-log=" + log], check=True)
        size = os.path.getsize(log)
        png = os.path.join(folder, "report.png")
        rows = [
            ("wc -l", ["wc", "-l", log]),
            ("gpsreport (text)", [tool, log]),
            ("gpsreport --json", [tool, log, "--json"]),
            ("gpsreport -o report.png", [tool, log, "-o", png]),
        ]
        print("one hour at 9600 baud: %d bytes, %d lines; median of %d runs" %
              (size, sum(1 for _ in open(log, "rb")), args.runs))
        base = None
        for name, command in rows:
            t = median_time(command, args.runs)
            base = base or t
            print("  %-26s %8.1f ms   %6.1f x wc -l" % (name, t * 1000, t / base))


if __name__ == "__main__":
    main()
