#!/usr/bin/env python3
"""Draws the picture shown on the configuration dialog's picture button.

A 300 x 134 24-bit PNG: a harbour at dusk with glass towers, a crane and the
production's title. The button shows the centre 290 x 85, so the title sits in
that band. Deterministic: the same file comes out on every run.

    python3 tools/make-dialog-picture.py platform/resources/bitmap104.png
"""

import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 300, 134
HORIZON = 92

# A 5 x 7 pixel font for the title's letters.
GLYPHS = {
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    " ": ["00000"] * 7,
}


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sky(y):
    top, middle, low = (12, 16, 48), (70, 48, 96), (236, 140, 72)
    t = y / HORIZON
    return mix(top, middle, t / 0.6) if t < 0.6 else mix(middle, low, (t - 0.6) / 0.4)


def draw():
    pixels = [[(0.0, 0.0, 0.0)] * WIDTH for _ in range(HEIGHT)]
    sun_x, sun_y = 212.0, HORIZON - 6.0

    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < HORIZON:
                colour = sky(y)
                glow = math.exp(-((x - sun_x) ** 2 + (y - sun_y) ** 2) / 900.0)
                colour = mix(colour, (255, 214, 140), glow)
                if (x - sun_x) ** 2 + (y - sun_y) ** 2 < 81:
                    colour = (255, 232, 176)
            else:
                depth = (y - HORIZON) / (HEIGHT - HORIZON)
                colour = mix((40, 58, 92), (6, 14, 30), depth)
                # The sun's path on the water: broken horizontal glints.
                spread = 10 + 30 * depth
                ripple = math.sin(y * 1.7 + x * 0.21) * math.sin(y * 0.6)
                if abs(x - sun_x) < spread and ripple > 0.35:
                    colour = mix(colour, (250, 180, 100), 0.8 - 0.6 * depth)
            pixels[y][x] = colour

    # Glass towers on the left quay, each reflected in the water.
    towers = [(14, 30, 18), (36, 46, 14), (54, 22, 20), (78, 38, 12), (94, 52, 16)]
    for left, height, width in towers:
        top = HORIZON - height
        for y in range(top, HORIZON):
            for x in range(left, left + width):
                edge = x in (left, left + width - 1) or y == top
                pane = (y - top) % 6 == 0 or (x - left) % 5 == 0
                base = pixels[y][x]
                glass = mix(base, (150, 200, 230), 0.35 if not pane else 0.55)
                pixels[y][x] = (200, 235, 255) if edge else glass
        for y in range(HORIZON, min(HEIGHT, HORIZON + height // 2)):
            for x in range(left, left + width):
                if (y + x) % 3:
                    pixels[y][x] = mix(pixels[y][x], (120, 170, 200), 0.25)

    # A harbour crane on the right.
    for y in range(HORIZON - 44, HORIZON):
        for x in (262, 263):
            pixels[y][x] = (18, 14, 28)
    for x in range(236, 292):
        pixels[HORIZON - 44][x] = (18, 14, 28)
        if (x - 236) % 6 < 3:
            pixels[HORIZON - 43][x] = (18, 14, 28)
    for y in range(HORIZON - 43, HORIZON - 30):
        pixels[y][244] = (40, 36, 50)

    # The title, two pixels per font pixel, with a dark drop shadow.
    title = "GLASS HARBOUR"
    scale = 2
    text_width = len(title) * 6 * scale - scale
    origin_x = (WIDTH - text_width) // 2
    origin_y = 28
    for offset, colour in (((2, 2), (10, 8, 24)), ((0, 0), (250, 248, 240))):
        for index, letter in enumerate(title):
            glyph = GLYPHS[letter]
            for row, bits in enumerate(glyph):
                for column, bit in enumerate(bits):
                    if bit != "1":
                        continue
                    for dy in range(scale):
                        for dx in range(scale):
                            x = origin_x + (index * 6 + column) * scale + dx + offset[0]
                            y = origin_y + row * scale + dy + offset[1]
                            pixels[y][x] = colour

    return pixels


def write_png(path, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((int(round(r)), int(round(g)), int(round(b))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-dialog-picture.py OUTPUT.png")
    write_png(sys.argv[1], draw())
