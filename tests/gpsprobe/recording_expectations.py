#!/usr/bin/env python3
"""What the GPS test program's sentence rules give for each recording, computed apart from
the program's code: the byte stream a replay sends (every line that starts with '#' left
out), cut into sentences and decoded by the rules, printed as the rows of the table in
recordings_test.cpp.

Usage: recording_expectations.py DIR
"""
import re
import struct
import sys
from pathlib import Path

MAX_SENTENCE = 200
SPACE = b" \t\n\v\f\r"


def replay_stream(data: bytes) -> bytes:
    lines = data.split(b"\n")
    kept = []
    for i, line in enumerate(lines):
        last = i == len(lines) - 1
        if line.startswith(b"#"):
            continue
        kept.append(line if last else line + b"\n")
    return b"".join(kept)


def sentences(stream: bytes):
    state, sentence = 0, b""
    for b in stream:
        c = bytes([b])
        if len(sentence) >= MAX_SENTENCE:
            state = 0
        if state == 0:
            if c == b"$":
                sentence, state = b"$", 1
        elif state == 1:
            sentence += c
            if c == b"*":
                state = 2
        elif state == 2:
            sentence += c
            state = 3
        else:
            sentence += c
            state = 0
            yield sentence


def field_text(sentence: bytes, k: int):
    parts = sentence.split(b",")
    if k >= len(parts):
        return None
    text = parts[k].split(b"\0")[0]  # the C string ends at a NUL byte
    return text.lstrip(SPACE)


def scan_int(sentence, k):
    text = field_text(sentence, k)
    if text is None:
        return None
    m = re.match(rb"[+-]?\d+", text)
    if not m:
        return None
    value = int(m.group(0))
    assert -2**31 <= value < 2**31, (sentence, k)
    return value


def scan_float(sentence, k):
    text = field_text(sentence, k)
    if text is None:
        return None
    # Decimal only: "0x10" is its "0", "nan" and "inf" are no number.
    m = re.match(rb"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", text)
    if not m:
        assert not re.match(rb"[+-]?\.?[eE]?", text).group(0), (sentence, k)
        return None
    rest = text[m.end():]
    assert not re.match(rb"[eE]", rest), (sentence, k)
    return struct.unpack("f", struct.pack("f", float(m.group(0))))[0]


def decode(stream: bytes):
    prn, snr = [0] * 12, [0] * 12
    speed = heading = 0.0
    sensor = [0] * 6
    count = 0
    for s in sentences(stream):
        count += 1
        if len(s) > 1 and s[1:2] == b"K":
            sensor = [scan_int(s, k) or 0 for k in range(2, 8)]
        elif len(s) > 5 and s[4:6] == b"SV":
            message = scan_int(s, 2)
            if message in (1, 2, 3):
                first = (message - 1) * 4
                for j in range(4):
                    if 7 + 4 * j >= len(s.split(b",")):
                        break  # only a complete group is a satellite
                    p, n = scan_int(s, 4 + 4 * j), scan_int(s, 7 + 4 * j)
                    if p is not None:
                        prn[first + j] = p
                    if n is not None:
                        snr[first + j] = n
        elif len(s) > 3 and s[3:4] == b"R":
            v = scan_float(s, 7)
            if v is not None:
                speed = v
            v = scan_float(s, 8)
            if v is not None:
                heading = v
    return count, prn, snr, speed, heading, sensor


def float_literal(v):
    text = f"{v:.9g}"
    return text + ("f" if any(c in text for c in ".e") else ".0f")


def main():
    for path in sorted(Path(sys.argv[1]).glob("*.log")):
        count, prn, snr, speed, heading, sensor = decode(replay_stream(path.read_bytes()))
        ints = lambda v: "{" + ", ".join(str(x) for x in v) + "}"
        print(f'    {{"{path.name}", {count}, {ints(prn)},\n     {ints(snr)}, {float_literal(speed)}, {float_literal(heading)}}},')


if __name__ == "__main__":
    main()
