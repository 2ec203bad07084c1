#!/usr/bin/env python3
"""Writes sample OS images and application data for a firmware package.

NK.NB0 is a flat ROM image with a valid table-of-contents pointer at 0x48 and the start
address in the table of contents; MBOOT.NB0, BOOTLOGO.BIN and EMERGENCY.BIN fill their flash
regions; NAND.NB0 is a small boot block image. The contents are mixed: stretches of text-like
and repeated bytes (they compress) between pseudo-random ones (they do not), from a fixed seed
so that the same command always writes the same files.

usage: make_sample_images.py OS_DIR APP_DIR [--nk-size BYTES] [--seed N] [--app-files N] [--app-folders N]
"""
import argparse
import os
import random
import struct

NK_TOC_POINTER = 0x48
NK_TOC_OFFSET = 0x1000
NK_START_ADDRESS = 0x80220000
REGION_SIZES = {
    "MBOOT.NB0": 0x40000,
    "BOOTLOGO.BIN": 0x1C0000,
    "EMERGENCY.BIN": 0x1C0000,
    "NAND.NB0": 0x2000,
}


def mixed_bytes(size, rng):
    out = bytearray()
    words = [b"kernel", b"driver", b"module", b"\x00\x00\x00\x00", b"NK", b"\xff" * 8]
    while len(out) < size:
        kind = rng.randrange(3)
        run = rng.randrange(256, 4096)
        if kind == 0:
            out += rng.randbytes(run)
        elif kind == 1:
            out += bytes([rng.randrange(256)]) * run
        else:
            while run > 0:
                w = rng.choice(words)
                out += w
                run -= len(w)
    return bytes(out[:size])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("os_dir")
    parser.add_argument("app_dir")
    parser.add_argument("--nk-size", type=int, default=6 * 1024 * 1024)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--app-files", type=int, default=12)
    parser.add_argument("--app-folders", type=int, default=0,
                        help="spread the files over this many folders below MAP, SOUND and DATA (0: those three only)")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    nk = bytearray(mixed_bytes(args.nk_size, rng))
    struct.pack_into("<I", nk, NK_TOC_POINTER, NK_TOC_OFFSET)
    struct.pack_into("<I", nk, NK_TOC_OFFSET + 8, NK_START_ADDRESS)
    write(os.path.join(args.os_dir, "NK.NB0"), bytes(nk))
    for name, size in REGION_SIZES.items():
        write(os.path.join(args.os_dir, name), mixed_bytes(size, rng))

    write(os.path.join(args.app_dir, "KR", "textres_kor.txt"),
          '[MESSAGEBOX]\nNotice = "알림"\nError = "오류"\n[UPGRADER]\n'.encode("utf-8"))
    for i in range(args.app_files):
        folder = ["MAP", "SOUND", "DATA"][i % 3]
        if args.app_folders:
            folder = os.path.join(folder, f"D{i % args.app_folders:03d}")
        write(os.path.join(args.app_dir, folder, f"file{i:03d}.bin"), mixed_bytes(rng.randrange(1000, 50000), rng))
    write(os.path.join(args.app_dir, "FONT", "산돌고딕M.ttf"), mixed_bytes(30000, rng))


if __name__ == "__main__":
    main()
