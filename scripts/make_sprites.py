#!/usr/bin/env python3
"""Draws the interface sprites of content/sprites/ as small PNG files.

Standard library only (zlib for the PNG stream). Run from anywhere:
    python3 scripts/make_sprites.py
The sprites are simple flat drawings (faces, upgrade pictures, gallery cards, stage marks) so
that the whole set stays a few kilobytes; edit the drawing functions and run it again.
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sprites")


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, width, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r - width <= d <= r:
                    self.put(x, y, c)

    def arc(self, cx, cy, r, width, a0, a1, c):
        """An arc of a ring between angles a0 and a1 (degrees, 0 = right, y down)."""
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                d = math.hypot(dx, dy)
                a = math.degrees(math.atan2(dy, dx)) % 360
                if r - width <= d <= r and a0 <= a <= a1:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, width, c):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c)

    def png(self):
        raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def rgb(hex_colour, a=255):
    h = hex_colour.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


INK = rgb("#2a2016")
GOOD = rgb("#3fa34d")
BAD = rgb("#b23a3a")
WHITE = rgb("#ffffff")


def face(mood):
    c = Canvas(64, 64)
    fill = {"sad": rgb("#7fa7e0"), "neutral": rgb("#f2d24b"), "happy": rgb("#ffd23c")}[mood]
    c.disc(32, 32, 30, INK)
    c.disc(32, 32, 28, fill)
    c.disc(23, 25, 4, INK)
    c.disc(41, 25, 4, INK)
    if mood == "happy":
        c.arc(32, 34, 16, 4, 20, 160, INK)
    elif mood == "sad":
        c.arc(32, 54, 14, 4, 200, 340, INK)
    else:
        c.rect(20, 42, 44, 46, INK)
    return c


def upgrade(item, good):
    c = Canvas(96, 96)
    main = GOOD if good else BAD
    dark = rgb("#1e5a27") if good else rgb("#6a1e1e")
    c.disc(48, 48, 46, rgb("#f4efe4"))
    c.ring(48, 48, 46, 4, main)
    if item == "hat":
        c.rect(22, 58, 74, 66, dark)
        c.rect(32, 30, 64, 58, main)
        c.rect(32, 50, 64, 54, dark)
    elif item == "scarf":
        c.rect(24, 36, 72, 48, main)
        c.rect(52, 48, 62, 74, main)
        for x in range(28, 72, 8):
            c.rect(x, 38, x + 3, 46, dark)
    elif item == "belt":
        c.rect(16, 42, 80, 54, main)
        c.rect(40, 38, 56, 58, dark)
        c.rect(44, 42, 52, 54, main)
    else:  # backpack
        c.rect(30, 28, 66, 74, main)
        c.rect(34, 50, 62, 66, dark)
        c.arc(48, 30, 10, 4, 180, 360, dark)
    if not good:  # a crack across the bad variant
        c.line(26, 24, 70, 72, 3, INK)
    return c


def card(good):
    c = Canvas(64, 96)
    c.rect(0, 0, 64, 96, rgb("#f7f1e3") if good else rgb("#4a4450"))
    border = GOOD if good else BAD
    c.rect(0, 0, 64, 4, border)
    c.rect(0, 92, 64, 96, border)
    c.rect(0, 0, 4, 96, border)
    c.rect(60, 0, 64, 96, border)
    return c


def print_sprite(good):
    c = Canvas(48, 48)
    colour = GOOD if good else BAD
    c.ring(24, 24, 22, 5, colour)
    if good:
        c.line(13, 25, 21, 33, 5, colour)
        c.line(21, 33, 35, 15, 5, colour)
    else:
        c.line(15, 15, 33, 33, 5, colour)
        c.line(33, 15, 15, 33, 5, colour)
    return c


def stage_dot():
    c = Canvas(32, 32)
    c.disc(16, 16, 14, WHITE)
    c.disc(16, 16, 10, rgb("#5a6a8a"))
    return c


def stage_check():
    c = Canvas(32, 32)
    c.line(7, 17, 13, 24, 4, GOOD)
    c.line(13, 24, 25, 8, 4, GOOD)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    sprites = {
        "face_sad.png": face("sad"),
        "face_neutral.png": face("neutral"),
        "face_happy.png": face("happy"),
        "card_good.png": card(True),
        "card_bad.png": card(False),
        "print_good.png": print_sprite(True),
        "print_bad.png": print_sprite(False),
        "stage_dot.png": stage_dot(),
        "stage_check.png": stage_check(),
    }
    for item in ("hat", "scarf", "belt", "backpack"):
        sprites[f"upgrade_{item}_good.png"] = upgrade(item, True)
        sprites[f"upgrade_{item}_bad.png"] = upgrade(item, False)
    total = 0
    for name, canvas in sorted(sprites.items()):
        data = canvas.png()
        total += len(data)
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(sprites)} sprites, {total} bytes in {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
