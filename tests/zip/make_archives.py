#!/usr/bin/env python3
"""Makes the ZIP archives the reader tests read, with Python's zipfile and Info-ZIP zip.

Usage: make_archives.py OUTDIR
"""
import io
import os
import struct
import subprocess
import sys
import zipfile

DOS_DATE = (2021, 6, 15, 13, 45, 30)
UT_TIME = 1600000000  # 2020-09-13 12:26:40 UTC
TREE_TIME = 1500000000  # 2017-07-14 02:40:00 UTC

UNIX = 3
DOS = 0


def pattern(size, seed):
    """Compressible but not trivial bytes."""
    words = [b"flash", b"block", b"sector", b"image", b"%d" % seed, b"\x00\xff", b"\r\n"]
    out = bytearray()
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[x % len(words)]
    return bytes(out[:size])


def info(name, system=UNIX, attr=None, method=zipfile.ZIP_DEFLATED, extra=b""):
    zi = zipfile.ZipInfo(name, DOS_DATE)
    zi.create_system = system
    zi.compress_type = method
    if attr is not None:
        zi.external_attr = attr
    zi.extra = extra
    return zi


def python_mixed(path):
    ut_flags_1 = b"UT" + struct.pack("<HBi", 5, 1, UT_TIME)
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info("stored.txt", attr=0o100644 << 16, method=zipfile.ZIP_STORED),
                   b"stored entry\n" * 8)
        z.writestr(info("big/deflated40000.bin", attr=0o100644 << 16), pattern(40000, 1))
        z.writestr(info("big/exact32768.bin", attr=0o100644 << 16), pattern(32768, 2))
        z.writestr(info("big/stored40000.bin", method=zipfile.ZIP_STORED), pattern(40000, 3))
        z.writestr(info("empty.dat", attr=0o100644 << 16), b"")
        z.writestr(info("readonly.txt", attr=0o100444 << 16), b"read only\n")
        z.writestr(info("unixdir/", attr=(0o40755 << 16) | 0x10), b"")
        z.writestr(info("dos/attrs.txt", system=DOS, attr=0x23), b"dos hidden read-only\n")
        z.writestr(info("dos/system.sys", system=DOS, attr=0x24), b"dos system\n")
        z.writestr(info("dos/folder/", system=DOS, attr=0x10), b"")
        z.writestr(info("한글/파일.txt", attr=0o100644 << 16), "한글 내용\n".encode())
        z.writestr(info("mb_bg.bmp", attr=0o100644 << 16), b"BM" + pattern(500, 4))
        z.writestr(info("stamped.txt", attr=0o100644 << 16, extra=ut_flags_1), b"stamped\n")


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def python_stream(path):
    """Written to an unseekable stream: every entry has a data descriptor."""
    out = Unseekable()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info("stream/deflated.bin"), pattern(40000, 5))
        z.writestr(info("stream/stored.bin", method=zipfile.ZIP_STORED), pattern(3000, 6))
    with open(path, "wb") as f:
        f.write(out.data)


def python_zip64(path, stream=False):
    """Forced ZIP64: each local header has 0xFFFFFFFF sizes and a ZIP64 field (with a data
    descriptor of 8-byte sizes when written to an unseekable stream)."""
    out = Unseekable() if stream else open(path, "wb")
    with zipfile.ZipFile(out, "w") as z:
        for zi, data in ((info("zip64/deflated.bin"), pattern(40000, 8)),
                         (info("zip64/stored.txt", method=zipfile.ZIP_STORED), b"stored zip64\n" * 20)):
            with z.open(zi, "w", force_zip64=True) as f:
                f.write(data)
    if stream:
        with open(path, "wb") as f:
            f.write(out.data)
    else:
        out.close()


def hostile(path):
    names = [
        "../../x", "C:\\x", "\\\\x", "a/..", "a/b/..", "..", "..\\..\\win.txt",
        "x/../../y.bin", "../y.bin", "/a/b.txt", "\\\\a\\b.txt", "C:\\a\\b.txt",
        "/".join(["deep"] * 60) + "/f.txt", "n" * 300, "d/" + "m" * 297,
        "가" * 100,
    ]
    with zipfile.ZipFile(path, "w") as z:
        for i, name in enumerate(names):
            z.writestr(info(name, method=zipfile.ZIP_STORED), b"hostile %d\n" % i)


def infozip(outdir):
    """A folder tree zipped by Info-ZIP, stored and deflated, and streamed to a pipe."""
    tree = os.path.join(outdir, "tree")
    files = {
        "tree/a.txt": b"alpha\n" * 100,
        "tree/sub/b.bin": pattern(70000, 7),
        "tree/sub/한글.txt": "한글\n".encode() * 50,
        "tree/ro.txt": b"read only file\n",
        "tree/one.bin": b"\x01",
    }
    for rel, data in files.items():
        p = os.path.join(outdir, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
    os.chmod(os.path.join(outdir, "tree/ro.txt"), 0o444)
    for root, dirs, names in os.walk(tree):
        for n in names + dirs:
            os.utime(os.path.join(root, n), (TREE_TIME + 7, TREE_TIME))
    os.utime(tree, (TREE_TIME + 7, TREE_TIME))
    run = dict(cwd=outdir, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["zip", "-q", "-r", "infozip.zip", "tree"], **run)
    subprocess.run(["zip", "-q", "-r", "-0", "infozip_stored.zip", "tree"], **run)
    # Forced ZIP64: 0xFFFFFFFF sizes in the local headers and in the central directory, the
    # ZIP64 end record and its locator.
    subprocess.run(["zip", "-q", "-r", "-fz", "infozip_zip64.zip", "tree"], **run)
    with open(os.path.join(outdir, "infozip_stream.zip"), "wb") as out:
        zip_out = subprocess.Popen(["zip", "-q", "-", "tree/a.txt", "tree/sub/b.bin"], cwd=outdir,
                                   stdout=subprocess.PIPE)
        out.write(zip_out.stdout.read())
        if zip_out.wait() != 0:
            raise SystemExit("zip to a pipe failed")


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    python_mixed(os.path.join(outdir, "python_mixed.zip"))
    python_stream(os.path.join(outdir, "python_stream.zip"))
    python_zip64(os.path.join(outdir, "python_zip64.zip"))
    python_zip64(os.path.join(outdir, "python_zip64_stream.zip"), stream=True)
    hostile(os.path.join(outdir, "hostile.zip"))
    infozip(outdir)


if __name__ == "__main__":
    main()
