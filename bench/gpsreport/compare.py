#!/usr/bin/env python3
"""The report of a one-hour log at 9600 baud beside `wc -l` on the same file, in one run.

Writes the log with gpsreport_bench (the simulated board's live cycle filled up to the line's
960 bytes a second, about 3.4 MB), times `gpsreport LOG` (text), `gpsreport LOG --json` and
`gpsreport LOG -o report.png` against `wc -l LOG`, and prints the medians, the ratios and
each command's peak resident memory. With --days N [N ...] it also writes N days of the
simulated board's cycle with `gpsboard --write-log` for each N and gives the time and peak
memory of one run of each report on each, side by side (memory that stays flat in the log's
length shows as the same figure for every length).

Usage: bench/gpsreport/compare.py [--build DIR] [--runs N] [--days N [N ...]]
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


TIME = "/usr/bin/time"  # GNU time: a child's peak memory, not that of the Python that forked it


def run(command, measure=False):
    """Seconds of one run, and its peak resident kilobytes when `measure` (None without GNU time)."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        measured = measure and os.path.exists(TIME)
        full = [TIME, "-f", "%M", "-o", peak_file.name] + command if measured else command
        start = time.perf_counter()
        done = subprocess.run(full, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode not in (0, 1):
            sys.exit("%s failed with %d" % (" ".join(command), done.returncode))
        text = peak_file.read().strip().splitlines() if measured else []
        return elapsed, int(text[-1]) if text else None


def median_time(command, runs):
    """The median of `runs` timed runs, and the peak memory of one more (GNU time adds to the time)."""
    times = [run(command)[0] for _ in range(runs)]
    return statistics.median(times), run(command, measure=True)[1]


def megabytes(peak):
    return "   peak %7.1f MB" % (peak / 1024) if peak is not None else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="build folder (default: the newest build*/ with gpsreport)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--days", type=float, nargs="*", default=[],
                        help="also measure time and memory on logs this many days long")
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
            t, peak = median_time(command, args.runs)
            base = base or t
            print("  %-26s %8.1f ms   %6.1f x wc -l%s" % (name, t * 1000, t / base, megabytes(peak)))
        if args.days:
            board = os.path.join(build, "bin", "gpsboard")
            results = {name: [] for name, _ in rows[1:]}
            heads = []
            for days in args.days:
                long_log = os.path.join(folder, "days.log")
                subprocess.run([board, "--write-log", long_log, "--seconds", str(int(days * 86400))], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                heads.append("%g days, %.0f MB" % (days, os.path.getsize(long_log) / 1e6))
                for name, command in rows[1:]:
                    command = [long_log if part == log else part for part in command]
                    results[name].append(run(command, measure=True))
                os.remove(long_log)
            print("the board's cycle over days; one run each (time, peak memory)")
            print("  %-26s %s" % ("", "".join("%24s" % h for h in heads)))
            for name, cells in results.items():
                text = "".join("%24s" % ("%.2f s %s" % (t, megabytes(peak).split("peak")[-1].strip()))
                               for t, peak in cells)
                print("  %-26s %s" % (name, text))

if __name__ == "__main__":
    main()
