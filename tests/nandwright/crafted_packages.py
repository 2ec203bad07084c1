#!/usr/bin/env python3
"""Writes hostile and broken firmware packages, one file per case, for the updater's tests.

usage: crafted_packages.py OUT_DIR

Archives are written byte by byte, so that every field a tool would keep consistent can lie:
entry counts, directory offsets, declared sizes, methods, attributes, overlapping data, and
ZIP64 fields (forced ZIP64 as some libraries write it: 0xFFFFFFFF sizes and offsets in the
central directory with the real values in its ZIP64 field, 8-byte sizes in data descriptors,
the ZIP64 end record and its locator).
"""
import os
import random
import struct
import sys
import zlib

SIGNATURE = b"KX MT50 FWDATA"
UNIX = 0x031E  # version made by: Unix host, 3.0
DOS = 0x0014   # version made by: DOS host, 2.0 (what jar and fastjar write)
FILE_MODE = 0o100644 << 16
DIR_MODE = 0o040755 << 16
MBOOT = random.Random(5).randbytes(0x40000)


class Entry:
    def __init__(self, name, data=b"", method=8, made_by=UNIX, external=None, declared=None,
                 crc=None, shares=None, local_name=None, zip64=None, descriptor=False, encrypted=False):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.local_name = self.name if local_name is None else local_name.encode("utf-8")
        self.data = data
        self.method = method
        self.made_by = made_by
        self.external = FILE_MODE if external is None else external
        self.declared = len(data) if declared is None else declared
        self.crc = zlib.crc32(data) if crc is None else crc
        self.shares = shares  # index of an earlier entry whose local header this one names
        # ZIP64 field values (uncompressed, compressed, offset) in place of the real ones;
        # {} for the real ones.
        self.zip64 = zip64
        self.descriptor = descriptor  # sizes and CRC-32 after the data (flag bit 3)
        # Flag bit 0 with an encryption header that passes the empty password (as one in 256
        # headers of another password do) over data of another password.
        self.encrypted = encrypted


class TraditionalCipher:
    """The traditional PKWARE encryption, keyed with a password."""

    def __init__(self, password=b""):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for c in password:
            self.update(c)

    @staticmethod
    def crc_byte(crc, byte):
        return zlib.crc32(bytes([byte]), crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def update(self, plain):
        k = self.keys
        k[0] = self.crc_byte(k[0], plain)
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = self.crc_byte(k[2], k[1] >> 24)

    def encrypt(self, data):
        out = bytearray()
        for c in data:
            t = (self.keys[2] | 2) & 0xFFFF
            out.append(c ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(c)
        return bytes(out)


def lucky_cipher_text(e, stored):
    """A header the empty password takes (its check byte is the CRC-32's high byte), then the
    data as another password encrypts them."""
    header = TraditionalCipher().encrypt(random.Random(3).randbytes(11) + bytes([e.crc >> 24]))
    return header + TraditionalCipher(b"another").encrypt(stored)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


MARK = 0xFFFFFFFF


def build_zip(entries, count=None, cd_offset=None):
    body, offsets, packed = b"", [], []
    for e in entries:
        if e.shares is not None:
            offsets.append(offsets[e.shares])
            packed.append(packed[e.shares])
            continue
        stored = deflate(e.data) if e.method == 8 else e.data
        if e.encrypted:
            stored = lucky_cipher_text(e, stored)
        offsets.append(len(body))
        packed.append(stored)
        flags = (8 if e.descriptor else 0) | (1 if e.encrypted else 0)
        crc, sizes = (0, (0, 0)) if e.descriptor else (e.crc, (len(stored), e.declared))
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if e.zip64 is not None else 20, flags, e.method,
                            0x6000, 0x5021, crc, *sizes, len(e.local_name), 0) + e.local_name + stored
        if e.descriptor:
            size_form = "<QQ" if e.zip64 is not None else "<II"
            body += struct.pack("<II", 0x08074B50, e.crc) + struct.pack(size_form, len(stored), e.declared)
    central = b""
    for e, offset, stored in zip(entries, offsets, packed):
        src = entries[e.shares] if e.shares is not None else e
        sizes, extra = (len(stored), src.declared, offset), b""
        if e.zip64 is not None:
            real = {"unpacked": src.declared, "packed": len(stored), "offset": offset}
            real.update(e.zip64)
            extra = struct.pack("<HHQQQ", 1, 24, real["unpacked"], real["packed"], real["offset"])
            sizes = (MARK, MARK, MARK)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e.made_by, 45 if extra else 20,
                               (8 if src.descriptor else 0) | (1 if src.encrypted else 0), src.method, 0x6000, 0x5021, src.crc, sizes[0],
                               sizes[1], len(e.name), len(extra), 0, 0, 0, e.external, sizes[2]) + e.name + extra
    n = len(entries) if count is None else count
    start = len(body) if cd_offset is None else cd_offset
    if any(e.zip64 is not None for e in entries):
        record = len(body) + len(central)
        central += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, n, n, len(central), start)
        central += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, MARK, MARK, 0)
    else:
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), start, 0)
    return body + central + end


VERSION_OFFSET = 58  # osVersion, 20 bytes


def package(os_zip=b"", app_zip=b"", header_bytes=None, high_words=0, version=b""):
    """high_words: set in the high 32 bits of osOffset, osSize and appOffset (the updater
    uses their low 32 bits)."""
    header = bytearray(128)
    header[0:len(SIGNATURE)] = SIGNATURE
    header[25] = 9
    high = high_words << 32
    struct.pack_into("<QQQQ", header, 26, high | 128, high | len(os_zip), high | (128 + len(os_zip)), len(app_zip))
    header[VERSION_OFFSET:VERSION_OFFSET + len(version)] = version
    whole = bytes(header) + os_zip + app_zip
    return whole if header_bytes is None else whole[:header_bytes]


def good_os():
    return build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT)])


def nk_image(size, toc):
    """An NK image whose table-of-contents pointer (byte 0x48) holds `toc`."""
    image = bytearray(random.Random(size).randbytes(size))
    struct.pack_into("<I", image, 0x48, toc)
    return bytes(image)


def app(*entries, **kw):
    return build_zip(list(entries), **kw)


# Names that would forge or garble a log line when printed as they are, and names that must
# read as they are (package_names_test.cpp shows what each must look like).
NAMES = {
    "line-break": "a\nUpdate complete",
    "cr-lf": "a\r\nUpdate complete",
    "esc": "a\x1b[2Jb",
    "del": "a\x7fb",
    "c1-nel": "a\u0085Update complete",
    "c1-csi": "a\u009b2Jb",
    "korean": "한글 이름",
    "plain": "plain-name",
}


def name_cases():
    out = {}
    for key, name in NAMES.items():
        # A refusal: no such OS image; an application file under the name.
        out["name-%s-os" % key] = package(build_zip([Entry("FLASH DATA/" + name, MBOOT)]))
        out["name-%s-app" % key] = package(b"", app(Entry("Application Data/KR/%s.txt" % name, b"kept\n")))
        # The same text as the package's version.
        out["name-%s-version" % key] = package(b"", app(Entry("Application Data/KR/a.txt", b"kept\n")),
                                               version=name.encode("utf-8")[:20])
    return out


def cases():
    text = b"kept\n"
    good_app = [Entry("Application Data/KR/a.txt", text)]
    one_mib = b"\0" * (1 << 20)
    shared = [Entry("Application Data/bomb/000.bin", one_mib)]
    shared += [Entry("Application Data/bomb/%03d.bin" % i, shares=0) for i in range(1, 200)]
    random_bytes = random.Random(9).randbytes(4000)
    return {
        # The header.
        "signature-only": package(good_os(), header_bytes=15),
        "thirty-bytes": package(good_os(), header_bytes=30),
        "no-archives": package(),
        # Application data outside \NAND Flash.
        "app-absolute-slash": package(good_os(), app(Entry("Application Data//Windows/evil.txt", text))),
        "app-absolute-package": package(good_os(), app(Entry("Application Data/\\SD Card\\KXMT50FWDATA.FWD", text))),
        "app-drive": package(good_os(), app(Entry("Application Data/C:evil.txt", text))),
        "app-device": package(good_os(), app(Entry("Application Data/COM3:", text))),
        "app-parent": package(good_os(), app(Entry("Application Data/..", text))),
        # Unreadable application archives.
        "app-random": package(good_os(), b"PK" + random_bytes),
        "app-directory-beyond": package(good_os(), app(*good_app, cd_offset=100000)),
        "app-method": package(good_os(), app(Entry("Application Data/a.bz2", text, method=12))),
        "app-count": package(good_os(), app(*good_app, count=65535)),
        "app-crc": package(good_os(), app(Entry("Application Data/KR/a.txt", text, crc=0x12345678))),
        # Images larger than their area.
        "mboot-too-large": package(build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT + b"\0" * 2048)])),
        "mboot-declared-gib": package(build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT, declared=1 << 30)])),
        # Decompression bombs.
        "app-declared-gib": package(good_os(), app(Entry("Application Data/big.bin", one_mib, declared=1 << 30))),
        "app-real-bomb": package(good_os(), app(Entry("Application Data/big.bin", b"\0" * (100 << 20)))),
        "app-overlap": package(good_os(), app(*shared)),
        "app-stream-longer": package(good_os(), app(Entry("Application Data/KR/a.txt", one_mib, declared=1000))),
        # A package and the one that replaces it on the card while the flash is programmed: same
        # length, same offsets, targets that start with a separator.
        "swap-checked": package(good_os(), app(Entry("Application Data/xWindows/evil.txt", b"checked\n", method=0),
                                               Entry("Application Data/xSD Card/evil.txt", b"checked\n", method=0))),
        "swap-replaced": package(good_os(), app(Entry("Application Data//Windows/evil.txt", b"swapped\n", method=0),
                                                Entry("Application Data/\\SD Card/evil.txt", b"swapped\n", method=0))),
        # Images that collide, an NK image BootCfg could not be patched for.
        "os-two-mboot": package(build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT), Entry("flash data/mboot.nb0", MBOOT)])),
        "nk-toc-outside": package(build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT),
                                             Entry("FLASH DATA/NK.NB0", nk_image(0x8000, 0x7FF8))])),
        # Application entries that collide on the device, whose names ignore case.
        "app-case": package(good_os(), app(Entry("Application Data/Readme.TXT", text), Entry("Application Data/README.txt", text))),
        "app-twice": package(good_os(), app(Entry("Application Data/KR/a.txt", text), Entry("Application Data/KR/a.txt", text))),
        "app-file-and-folder": package(good_os(), app(Entry("Application Data/x", text), Entry("Application Data/X/y.txt", text))),
        "app-dot": package(good_os(), app(Entry("Application Data/KR/.", text))),
        # Application entries that name the updater's own files.
        "app-kr-file": package(good_os(), app(Entry("Application Data/KR", text))),
        "app-image-folder": package(good_os(), app(Entry("Application Data/NK.NB0/", b"", method=0, external=DIR_MODE),
                                                   *good_app)),
        "app-marker": package(good_os(), app(Entry("Application Data/kr/App_Upgrade.dat", text))),
        "app-image-file": package(good_os(), app(Entry("Application Data/nand.nb0", text))),
        # Names that would be cut: at the 260-byte name buffer, and at a zero byte.
        "app-name-263": package(good_os(), app(Entry("Application Data/" + "./" * 112 + "KR/textres_kor.txt.bak", text))),
        "app-name-nul": package(good_os(), app(Entry(b"Application Data/KR/textres_kor.txt\0.bak", text))),
        # Nothing would be copied.
        "app-nothing": package(good_os(), app(Entry("application data/a.txt", text), Entry("Application Data\\b.txt", text),
                                              Entry("top.txt", text))),
        # A local header that names the entry differently from the central directory.
        "app-local-name": package(good_os(), app(Entry("Application Data/KR/a.txt", text, local_name="Application Data/KR/b.txt"))),
        # Room: 30 MiB declared, for the store state the test sets up.
        "app-30mib": package(b"", app(Entry("Application Data/big.bin", b"\0" * (30 << 20)))),
        # Packages the updater must take as before.
        "high-words": package(good_os(), app(*good_app), high_words=1),
        "nand-200k": package(build_zip([Entry("FLASH DATA/NAND.NB0", random.Random(3).randbytes(200 << 10))])),
        "app-outside-unreadable": package(b"", app(Entry("Application Data/KR/a.txt", text),
                                                   Entry("other/x.bz2", text, method=12),
                                                   Entry("other/y.bin", text), Entry("other/z.bin", shares=2))),
        "font-bak": package(b"", app(Entry("Application Data/FONT/산돌고딕M.ttf.bak", text))),
        "read-only": package(b"", app(Entry("Application Data/KR/ro.txt", text, external=0o100444 << 16))),
        # Archives from jar and fastjar: folders with a trailing '/' and no directory bit.
        # Forced ZIP64: sizes over what the updater takes, and fields that lie.
        "app-zip64-5gib": package(good_os(), app(Entry("Application Data/big.bin", text, zip64={"unpacked": 5 << 30},
                                                       descriptor=True))),
        "app-zip64-declared-gib": package(good_os(), app(Entry("Application Data/big.bin", one_mib, zip64={},
                                                               declared=1 << 30, descriptor=True))),
        "os-zip64-offset": package(build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT, zip64={"offset": 3})])),
        "app-zip64-shorter": package(good_os(), app(Entry("Application Data/KR/a.txt", one_mib, descriptor=True,
                                                          zip64={"unpacked": len(one_mib) - 1}))),
        "app-encrypted": package(good_os(), app(Entry("Application Data/KR/a.txt", text, method=0, encrypted=True))),
        "os-encrypted": package(build_zip([Entry("FLASH DATA/MBOOT.NB0", MBOOT, encrypted=True)])),
        "app-deflate64": package(good_os(), app(*good_app, Entry("Application Data/KR/b.txt", text, method=9))),
        "jar-style": package(b"", app(Entry("Application Data/", b"", method=0, made_by=DOS, external=0),
                                      Entry("Application Data/KR/", b"", method=0, made_by=DOS, external=0),
                                      Entry("Application Data/KR/a.txt", text, made_by=DOS, external=0),
                                      Entry("Application Data/EMPTYDIR/", b"", method=0, external=0))),
    }


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in {**cases(), **name_cases()}.items():
        with open(os.path.join(out, name + ".fwd"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
