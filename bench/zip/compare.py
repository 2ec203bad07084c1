#!/usr/bin/env python3
"""Extraction speed of the ZIP reader beside `unzip -p` and raw zlib inflate, in one run.

Makes a large archive of mixed data with Info-ZIP zip, runs zip_extract_bench (our reader,
raw inflate, raw inflate with CRC-32) on it, times `unzip -p ARCHIVE > /dev/null`, and
prints the times and ratios.

Usage: bench/zip/compare.py [--bench PATH] [--megabytes N] [--runs N]
"""
import argparse
import glob
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def find_bench(path):
    if path:
        return path
    found = sorted(glob.glob(os.path.join(ROOT, "build*", "bench", "zip", "zip_extract_bench")),
                   key=os.path.getmtime, reverse=True)
    if not found:
        sys.exit("zip_extract_bench not built: cmake --build <build> --target zip_extract_bench")
    return found[0]


def make_data(folder, megabytes):
    """Text, structured binary, noise and runs: what firmware images and app data hold."""
    rng = random.Random(1234)
    words = [b"nand", b"flash", b"block", b"update", b"image", b"sector", b"\r\n", b"0x%04X"]
    kinds = ["text", "table", "noise", "runs"]
    size = 1 << 20
    for i in range(megabytes):
        kind = kinds[i % len(kinds)]
        if kind == "text":
            data = b" ".join(rng.choice(words) for _ in range(size // 5))[:size]
        elif kind == "table":
            data = b"".join((rng.randrange(4096) * 16 + j % 16).to_bytes(4, "little")
                            for j in range(size // 4))
        elif kind == "noise":
            data = rng.randbytes(size // 2) + bytes(rng.randrange(16) for _ in range(size // 2))
        else:
            data = b"".join(bytes([rng.randrange(256)]) * rng.randrange(1, 300)
                            for _ in range(size // 150))[:size]
        with open(os.path.join(folder, "%s_%03d.bin" % (kind, i)), "wb") as f:
            f.write(data)


def time_unzip(archive, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            subprocess.run(["unzip", "-p", archive], stdout=null, check=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def run_bench(bench, archive, runs):
    env = dict(os.environ, ZIP_BENCH_ARCHIVE=archive)
    # Interleaved repetitions, so that a busy machine weighs on every measurement alike.
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=%d" % runs,
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
                         env=env, check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"]
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", help="path of zip_extract_bench")
    parser.add_argument("--megabytes", type=int, default=48, help="uncompressed size")
    parser.add_argument("--runs", type=int, default=9, help="repetitions of each measurement")
    args = parser.parse_args()
    bench = find_bench(args.bench)
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "data")
        os.mkdir(data)
        make_data(data, args.megabytes)
        archive = os.path.join(work, "large.zip")
        subprocess.run(["zip", "-q", "-r", archive, "data"], cwd=work, check=True)
        packed = os.path.getsize(archive)
        ours = run_bench(bench, archive, args.runs)
        unzip_ms = time_unzip(archive, args.runs)
    reader = ours["BM_ZipReaderExtractAll"]
    raw = ours["BM_RawInflate"]
    raw_crc = ours["BM_RawInflateWithCrc"]
    print("archive: %d MiB of mixed data, %.1f MiB packed" % (args.megabytes, packed / 2**20))
    print("%-30s %9.1f ms" % ("ZipReader, 16 KiB chunks", reader))
    print("%-30s %9.1f ms" % ("unzip -p > /dev/null", unzip_ms))
    print("%-30s %9.1f ms" % ("raw inflate", raw))
    print("%-30s %9.1f ms" % ("raw inflate + CRC-32", raw_crc))
    # The goals the top README lists for this figure.
    print("ratio to raw inflate + CRC:   %.2f  (goal <= 1.00; the reader checks every entry's CRC-32)"
          % (reader / raw_crc))
    print("ratio to unzip -p:            %.2f  (goal <= 0.70)" % (reader / unzip_ms))
    print("ratio to raw inflate:         %.2f  (no goal: the reader also checks the CRC-32)" % (reader / raw))


if __name__ == "__main__":
    main()
