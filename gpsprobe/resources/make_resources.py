#!/usr/bin/env python3
"""Draws gpsprobe's resources: the 300x20 signal bar (24-bit BMP, a gradient from yellow
0xFFE146 at the left through orange to red 0xFF2900 from x = 180 on) and the program icon
(32x32, 32-bit): a satellite dish in the colours of the bar.

usage: make_resources.py SIGNAL_BAR.bmp ICON.ico
"""
import struct
import sys

BAR_WIDTH, BAR_HEIGHT = 300, 20
YELLOW = (0xFF, 0xE1, 0x46)
ORANGE = (0xFF, 0x8C, 0x1E)
RED = (0xFF, 0x29, 0x00)
RED_FROM = 180


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def bar_colour(x):
    if x >= RED_FROM:
        return RED
    t = x / RED_FROM
    return lerp(YELLOW, ORANGE, t * 2) if t < 0.5 else lerp(ORANGE, RED, (t - 0.5) * 2)


def bmp_24(width, height, pixel):
    row = (width * 3 + 3) & ~3
    body = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        body += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


def bar_pixel(x, y):
    r, g, b = bar_colour(x)
    # A lighter top row and a darker bottom row give the bar some depth.
    if y == 0:
        return lerp((r, g, b), (255, 255, 255), 0.35)
    if y == BAR_HEIGHT - 1:
        return lerp((r, g, b), (0, 0, 0), 0.3)
    return (r, g, b)


def icon_32():
    size = 32
    pixels = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            dx, dy = x - 10, y - 22
            in_dish = dx * dx + dy * dy <= 121 and dx - dy >= -2
            on_waves = any(abs(((x - 10) ** 2 + (y - 22) ** 2) ** 0.5 - r) < 1.2 and x > 12 and y < 20
                           for r in (14, 19))
            if in_dish:
                r, g, b = bar_colour(60)
                a = 255
            elif on_waves:
                r, g, b = bar_colour(200)
                a = 255
            else:
                r, g, b, a = 0, 0, 0, 0
            pixels += bytes((b, g, r, a))
    mask = b"\0" * (size * 4)  # AND mask: 32 rows of 4 bytes, all opaque (alpha decides)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + bytes(pixels) + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return directory + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(bmp_24(BAR_WIDTH, BAR_HEIGHT, bar_pixel))
    with open(sys.argv[2], "wb") as f:
        f.write(icon_32())


if __name__ == "__main__":
    main()
