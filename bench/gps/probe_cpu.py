#!/usr/bin/env python3
"""CPU of gpsprobe at clock speed 1, beside `cat` of a pty that gpsboard feeds, in one run.

Starts, side by side: gpsboard on a new pty with `cat` reading it; gpsprobe on the headless
display connected to its built-in simulated board; and a second gpsprobe that stays idle and
disconnected. After a settling time it reads each process's CPU time from /proc for the
measuring window (60 s by default) and prints the shares of a core and the ratios to `cat`.

Goals: connected at most 0.5 % of a core, idle and disconnected at most 0.2 %.

Usage: bench/gps/probe_cpu.py [--build DIR] [--seconds N]
"""
import argparse
import os
import re
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CONNECTED_GOAL = 0.5
IDLE_GOAL = 0.2
SETTLE_SECONDS = 3
IDC_CONNECT = 4096
IDC_EXIT = 4098


def cpu_seconds(pid):
    """utime + stime of a process from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def start_gpsboard(build):
    board = subprocess.Popen([os.path.join(build, "bin", "gpsboard"), "--pty"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ready, _, _ = select.select([board.stdout], [], [], 1)
        if not ready:
            continue
        line = board.stdout.readline()
        match = re.search(r"(/dev/pts/\d+)", line)
        if match:
            return board, match.group(1)
    board.kill()
    sys.exit("gpsboard printed no pty path")


def start_probe(build, folder, name, script_lines):
    device = os.path.join(folder, name)
    script = os.path.join(folder, name + ".txt")
    log = os.path.join(folder, name + ".log")
    with open(script, "w") as f:
        f.write("\n".join(script_lines) + "\n")
    probe = subprocess.Popen([os.path.join(build, "bin", "gpsprobe"), "--device", device, "--display", "headless",
                              "--speed", "1", "--input", script, "--log", log],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe, log


def wait_for_line(log, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(log) and text in open(log, errors="replace").read():
            return True
        time.sleep(0.2)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    hold_ms = int((args.seconds + SETTLE_SECONDS + 30) * 1000)

    with tempfile.TemporaryDirectory() as folder:
        board, pty = start_gpsboard(args.build)
        cat = subprocess.Popen(["cat", pty], stdout=subprocess.DEVNULL)
        connected, connected_log = start_probe(args.build, folder, "connected", [
            'until "GPS TEST PROGRAM is started"', "press %d" % IDC_CONNECT, "expect %d Disconnect" % IDC_CONNECT,
            "wait %d" % hold_ms, "press %d" % IDC_EXIT])
        idle, idle_log = start_probe(args.build, folder, "idle", [
            'until "GPS TEST PROGRAM is started"', "wait %d" % hold_ms, "press %d" % IDC_EXIT])
        processes = {"cat": cat, "connected": connected, "idle": idle}
        try:
            if not wait_for_line(connected_log, "[gpsboard] status request", 15) or not wait_for_line(idle_log, "started", 15):
                sys.exit("gpsprobe did not start (see its log)")
            time.sleep(SETTLE_SECONDS)
            before = {k: cpu_seconds(p.pid) for k, p in processes.items()}
            start = time.monotonic()
            time.sleep(args.seconds)
            after = {k: cpu_seconds(p.pid) for k, p in processes.items()}
            elapsed = time.monotonic() - start
        finally:
            for p in list(processes.values()) + [board]:
                p.kill()
                p.wait()

    share = {k: 100.0 * (after[k] - before[k]) / elapsed for k in processes}
    def ratio(k):
        return share[k] / share["cat"] if share["cat"] > 0 else float("inf")
    print("gpsprobe at clock speed 1 over %.0f s (CPU from /proc, %% of one core)" % elapsed)
    print("  cat of the gpsboard pty     %6.3f %%" % share["cat"])
    print("  gpsprobe connected          %6.3f %%  (goal at most %.1f %%; %.2f x cat)"
          % (share["connected"], CONNECTED_GOAL, ratio("connected")))
    print("  gpsprobe idle, disconnected %6.3f %%  (goal at most %.1f %%; %.2f x cat)"
          % (share["idle"], IDLE_GOAL, ratio("idle")))
    ok = share["connected"] <= CONNECTED_GOAL and share["idle"] <= IDLE_GOAL
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
