#!/usr/bin/env python3
"""Writes the generated seeds of the fuzz targets into seeds/<target>/ (run once when a format
changes; the seeds are kept in the repository). Reproducers of findings are kept beside them
by hand, named after what they found."""
import io
import os
import struct
import sys
import zipfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "tests", "nandwright"))
from crafted_packages import Entry, build_zip  # noqa: E402  (forced ZIP64, byte by byte)


def put(target, name, data):
    d = os.path.join(here, "seeds", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
            info.compress_type = method
            if name.endswith("/"):
                info.external_attr = 0x10
            z.writestr(info, data)
    return b.getvalue()


def package(os_zip, app_zip, version=b"TEST-1"):
    header = bytearray(128)
    sig = b"KX MT50 FWDATA"
    header[0:len(sig)] = sig
    header[25] = 9
    os_off = 128
    app_off = os_off + len(os_zip)
    struct.pack_into("<QQQQ", header, 26, os_off if os_zip else 0, len(os_zip), app_off if app_zip else 0, len(app_zip))
    header[58:58 + len(version)] = version
    return bytes(header) + os_zip + app_zip


def zip64_of(entries):
    """Python's forced ZIP64: 0xFFFFFFFF sizes and a ZIP64 field in each local header."""
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            with z.open(zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8)), "w", force_zip64=True) as f:
                f.write(data)
    return b.getvalue()


def nk_image(size=4096, toc=0x200, start=0x80001000):
    b = bytearray(size)
    struct.pack_into("<I", b, 0x48, toc)
    struct.pack_into("<I", b, toc + 8, start)
    return bytes(b)


TEXTRES = ("\ufeff[MESSAGEBOX]\r\nNotice=\"알림\"\r\nError=\"오류\"\r\n[UPGRADER]\r\n"
           "Progress=\"업데이트 중\"\r\nUpgradeFail=\"실패\"\r\nUpgradeFailRetry=\"다시\"\r\n").encode()


def packages():
    small = bytes(range(256)) * 4
    app = zip_of([("Application Data/KR/textres_kor.txt", TEXTRES),
                  ("Application Data/KR/", b""),
                  ("Application Data/DATA/a.bin", small),
                  ("Application Data/FONT/산돌고딕M.ttf", b"font"),
                  ("Other/skipped.txt", b"x")])
    put("package_fuzz", "app_only.fwd", package(b"", app))
    put("package_fuzz", "mboot_only.fwd", package(zip_of([("FLASH DATA/MBOOT.NB0", small)]), b""))
    put("package_fuzz", "boot_images_and_app.fwd", package(zip_of([
        ("FLASH DATA/NAND.NB0", small * 5), ("FLASH DATA/MBOOT.NB0", small),
        ("flash data/bootlogo.bin", b"\x42" * 3000), ("FLASH DATA/EMERGENCY.BIN", b"E" * 100)]), app))
    put("package_fuzz", "stored_entries.fwd", package(zip_of([("FLASH DATA/MBOOT.NB0", small)], zipfile.ZIP_STORED),
                                                      zip_of([("Application Data/x/y/z.txt", b"z")], zipfile.ZIP_STORED)))
    put("package_fuzz", "unknown_entry.fwd", package(zip_of([("FLASH DATA/OTHER.BIN", b"o")]), b""))
    put("package_fuzz", "nk_small.fwd", package(zip_of([("FLASH DATA/NK.NB0", nk_image())]), b""))
    put("package_fuzz", "header_only.fwd", package(b"", b""))
    # Forced ZIP64 in the central directory: sizes and offsets only in the ZIP64 fields, data
    # descriptors with 8-byte sizes, the ZIP64 end record.
    forced = build_zip([Entry("Application Data/KR/textres_kor.txt", TEXTRES, zip64={}, descriptor=True),
                        Entry("Application Data/DATA/a.bin", small, method=0, zip64={}),
                        Entry("Application Data/DATA/b.bin", small * 3, zip64={})])
    put("package_fuzz", "zip64.fwd", package(zip64_of([("FLASH DATA/MBOOT.NB0", small)]), forced))
    put("zip_reader_fuzz", "zip64_forced.zip", forced)
    put("zip_reader_fuzz", "zip64_python.zip", zip64_of([("a.txt", small), ("b/c.txt", TEXTRES)]))
    put("zip_extract_fuzz", "zip64_forced.zip", forced)
    put("zip_extract_fuzz", "app_data.zip", app)
    put("zip_extract_fuzz", "names.zip", zip_of([
        ("a/b/c/d.txt", b"deep"), ("..\\..\\up.txt", b"up"), ("/abs.txt", b"abs"), ("C:/drive.txt", b"d"),
        ("dir/", b""), ("dir/../dir2/f.txt", b"f"), ("KR\\textres_kor.txt", TEXTRES)]))
    put("zip_extract_fuzz", "stored.zip", zip_of([("s.txt", b"stored" * 10)], zipfile.ZIP_STORED))
    put("bootcfg_fuzz", "nk_toc.nb0", nk_image())
    put("bootcfg_fuzz", "nk_toc_at_end.nb0", nk_image(size=0x300, toc=0x2F4))
    put("bootcfg_fuzz", "nk_toc_outside.nb0", nk_image(size=0x400, toc=0x200)[:0x100])


def frame(command, data):
    body = bytes(data)
    checksum = (-(0x81 + command + sum(body) + 0x82)) & 0xFF
    out = bytearray([0x81, command])
    for v in body + bytes([checksum]):
        if v & 0xF0 == 0x80:
            out += bytes([0x80, v - 0x80])
        else:
            out.append(v)
    out.append(0x82)
    return bytes(out)


def pmc_image(size):
    img = bytearray((i * 7 + 3) & 0xFF for i in range(size))
    struct.pack_into("<I", img, 8, size)
    struct.pack_into("<I", img, 12, zlib.crc32(bytes(img[32:])) & 0xFFFFFFFF)
    return bytes(img)


def pmc():
    switch = b"$KXMT,9*07\r\n"
    img = pmc_image(1500)
    blocks = [img[0:1024], (img[1024:] + b"\xff" * 1024)[:1024]]
    wire = switch + frame(0x10, b"") + frame(0x14, b"") + frame(0x12, blocks[0]) + frame(0x13, blocks[1]) + frame(0x20, b"")
    put("pmc_frame_fuzz", "download.bin", wire)
    put("pmc_frame_fuzz", "sync_version.bin", switch + frame(0x10, b"") + frame(0x14, b""))
    put("pmc_frame_fuzz", "noise_then_switch.bin", b"\x81\x10\x82garbage$KXMT,9*00\r\n" + switch + b"\x80\x83" + frame(0x10, b""))
    put("pmc_image_fuzz", "two_blocks.bin", pmc_image(1500))
    put("pmc_image_fuzz", "one_block.bin", pmc_image(600))
    put("pmc_image_fuzz", "escapes.bin", bytes([0x80 + (i % 16) for i in range(2100)]))


def host_files():
    put("nand_faults_fuzz", "all_faults.txt", b"# every fault\nbad 40 41 300-302\nerase_fail 5\nprogram_fail 0x20\n"
        b"flip 16384 100 3\npower_cut 1000\nbusy 2\nnever_ready\nwrite_protect\n")
    put("nand_faults_fuzz", "bad_line.txt", b"bad 7-\nflip 1 2\n")
    put("pmc_faults_fuzz", "all_faults.txt", b"# every fault\nno_sync\nsilent_syncs 3\nsilent_block 2\n"
        b"wrong_ack 3 N\nslow_ack all 1500\nversion_length 4\n")
    put("pmc_faults_fuzz", "bad_line.txt", b"wrong_ack\nslow_ack 1\nversion_length 99\n")
    put("script_fuzz", "all_commands.txt", b"# a script\ntap 10 20\ndown 1 2\nmove 3 4\nup 5 6\npress 4096\n"
        b"key enter\nkey esc\nwait 100\nuntil \"OS Update done\" 5000\nexpect 8192 \"GPS\" 100\n"
        b"shot \"a b.png\"\nsdcard remove\nsdcard insert\nquit\n")
    put("script_fuzz", "bad_lines.txt", b"tap 1\nuntil \"open\nwait -5\nfly 1 2\n")


def nand_records():
    def rec(row, data):
        return struct.pack("<HH", row, len(data)) + data
    page = bytearray(b"\xff" * 2112)
    cfg = bytearray(2112)
    struct.pack_into("<IIII", cfg, 512 + 28, 0x80001000, 0x80001000, 0x1200000, 0)
    struct.pack_into("<I", cfg, 512 + 44, 63)
    marker = bytearray(b"\xff" * 2112)
    marker[0:12] = b"SylvantM 1st"
    marker[2048 + 5] = 0xF7  # spare status byte: reserved
    checksum = bytearray(b"\xff" * 2112)
    struct.pack_into("<I", checksum, 0, 0x12345678)
    bad = bytearray(b"\xff" * 2048) + bytearray(64)
    put("nand_image_fuzz", "boot_cfg_marker.bin", rec(0, bytes(cfg)) + rec(256 * 64, bytes(marker)) +
        rec(264 * 64, bytes(checksum)) + rec(40 * 64, bytes(bad)) + rec(40 * 64 + 1, bytes(bad)))
    put("nand_image_fuzz", "erased.bin", b"")
    put("nand_image_fuzz", "short_records.bin", rec(1, b"\x00" * 10) + rec(65535, bytes(page[:100])))


packages()
pmc()
host_files()
nand_records()
