#!/usr/bin/env python3
"""Writes the controller downloader's resources: the dialog template IDD_CTLWRIGHT_DIALOG
as a resource compiler lays it out (little-endian words, items on 4-byte boundaries), and
the program icon (32x32, 32-bit): a controller chip with a download arrow.

usage: make_resources.py DIALOG.bin ICON.ico
"""
import struct
import sys

WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU = 0x80000000, 0x10000000, 0x00C00000, 0x00080000
WS_CHILD, WS_BORDER, WS_TABSTOP, WS_GROUP = 0x40000000, 0x00800000, 0x00010000, 0x00020000
DS_MODALFRAME, DS_SETFONT = 0x80, 0x40
WS_EX_CAPTIONOKBTN, WS_EX_APPWINDOW, WS_EX_CLIENTEDGE = 0x80000000, 0x00040000, 0x00000200
BS_PUSHBUTTON, SS_LEFT = 0, 0
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82

PUSH = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
LOG = 0x508108C4  # child, visible, border, tab stop, multi-line, auto scroll both ways, read-only
LABEL = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
VERSION = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_GROUP | SS_LEFT

DIALOG_STYLE = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
DIALOG_EX_STYLE = WS_EX_CAPTIONOKBTN | WS_EX_APPWINDOW

# class, text, x, y, width, height, style, extended style, id
ITEMS = [
    (BUTTON, "GetVersion", 204, 35, 89, 23, PUSH, 0, 1000),
    (BUTTON, "Run", 204, 63, 89, 23, PUSH, 0, 1001),
    (BUTTON, "Enter Download Mode", 204, 7, 89, 23, PUSH, 0, 1002),
    (BUTTON, "Reboot", 204, 92, 89, 23, PUSH, 0, 1003),
    (BUTTON, "Exit", 204, 124, 89, 59, PUSH, 0, 1004),
    (EDIT, "", 7, 31, 186, 152, LOG, 0, 1005),
    (STATIC, "Version", 7, 10, 29, 12, LABEL, 0, 0xFFFF),
    (STATIC, "", 38, 7, 126, 18, VERSION, WS_EX_CLIENTEDGE, 1006),
]


def text(s):
    return s.encode("utf-16-le") + b"\0\0"


def dialog_template():
    out = struct.pack("<IIHhhhh", DIALOG_STYLE, DIALOG_EX_STYLE, len(ITEMS), 0, 0, 300, 190)
    out += struct.pack("<HH", 0, 0)  # no menu, the system's dialog class
    out += text("Ctlwright Ver0.2")
    out += struct.pack("<H", 8) + text("System")
    for atom, title, x, y, cx, cy, style, ex_style, item_id in ITEMS:
        out += b"\0" * (-len(out) % 4)
        out += struct.pack("<IIhhhhH", style, ex_style, x, y, cx, cy, item_id)
        out += struct.pack("<HH", 0xFFFF, atom) + text(title)
        out += struct.pack("<H", 0)  # no creation data
    return out


def icon_pixel(x, y):
    """RGBA of the icon at (x, y), y from the top."""
    body, pin, arrow = (0x2E, 0x3A, 0x46), (0xC8, 0xCC, 0xD0), (0x2E, 0xA0, 0x5A)
    if 8 <= x <= 23 and 6 <= y <= 21:
        if 18 <= y <= 19 and 10 <= x <= 13:
            return (0xF0, 0xC0, 0x30, 255)  # the chip's mark
        return body + (255,)
    if (x in (5, 6) or x in (25, 26)) and 8 <= y <= 19 and y % 3 != 1:
        return pin + (255,)
    # A download arrow below the chip.
    if 14 <= x <= 17 and 22 <= y <= 26:
        return arrow + (255,)
    if 27 <= y <= 30 and abs(x - 15.5) <= 30 - y + 0.5:
        return arrow + (255,)
    return (0, 0, 0, 0)


def icon():
    size = 32
    pixels = bytearray()
    for y in range(size - 1, -1, -1):  # bottom-up
        for x in range(size):
            r, g, b, a = icon_pixel(x, y)
            pixels += bytes((b, g, r, a))
    mask = b"\0" * (size * 4)  # AND mask all opaque: alpha decides
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + bytes(pixels) + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return directory + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(dialog_template())
    with open(sys.argv[2], "wb") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
