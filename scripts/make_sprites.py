#!/usr/bin/env python3
"""Draws the interface sprites of content/sprites/ as PNG files.

Standard library only (zlib for the PNG stream). Run from anywhere:
    python3 scripts/make_sprites.py
Each sprite is drawn in small design units (a face is 64 units across) and rendered at about the
pixel size the interface shows it at on the 720x1280 canvas, so the window neither blurs it up
nor shimmers it down. Edges are anti-aliased: every pixel is SS x SS samples box-filtered down.
The drawings are flat shapes, so the whole set still packs into a few tens of kilobytes; edit the
drawing functions and run it again.
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sprites")
# The browser page's home-screen icons (its web app manifest names them).
ICONS_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "web", "site", "icons")
# The desktop's icons, installed into the hicolor theme (cmake/install.cmake), one per size.
DESKTOP_ICONS_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dist", "icons")
DESKTOP_ICON_PX = (16, 24, 32, 48, 64, 128, 256, 512)
SS = 4  # samples per pixel along each axis


class Canvas:
    """A drawing in design units (w x h), rendered to px_w x px_h pixels.

    Shapes are painted opaque, later over earlier, into a grid of palette indices at SS samples
    per pixel (index 0 is transparent); png() averages each pixel's samples.
    """

    def __init__(self, w, h, px_w, px_h):
        self.w, self.h = w, h
        self.px_w, self.px_h = px_w, px_h
        self.sw, self.sh = px_w * SS, px_h * SS
        self.kx, self.ky = self.sw / w, self.sh / h  # samples per design unit
        self.palette = [(0, 0, 0, 0)]
        self.index = {}
        self.samples = [bytearray(self.sw) for _ in range(self.sh)]

    def _colour(self, c):
        if c not in self.index:
            self.index[c] = len(self.palette)
            self.palette.append(c)
        return self.index[c]

    def _rows(self, y0, y1):
        """Sample rows whose centres lie in [y0, y1) design units, with each centre's y."""
        first = max(0, math.ceil(y0 * self.ky - 0.5))
        last = min(self.sh, math.ceil(y1 * self.ky - 0.5))
        for sy in range(first, last):
            yield sy, (sy + 0.5) / self.ky

    def _span(self, sy, x0, x1, i):
        """Fills the samples of row sy whose centres lie in [x0, x1] design units."""
        a = max(0, math.ceil(x0 * self.kx - 0.5))
        b = min(self.sw, math.floor(x1 * self.kx - 0.5) + 1)
        if b > a:
            self.samples[sy][a:b] = bytes([i]) * (b - a)

    def _each(self, x0, y0, x1, y1, inside, c):
        """Fills the samples in a box whose centres pass inside(x, y) (design units)."""
        i = self._colour(c)
        a = max(0, math.floor(x0 * self.kx))
        b = min(self.sw, math.ceil(x1 * self.kx))
        for sy, y in self._rows(y0, y1):
            row = self.samples[sy]
            for sx in range(a, b):
                if inside((sx + 0.5) / self.kx, y):
                    row[sx] = i

    def rect(self, x0, y0, x1, y1, c):
        i = self._colour(c)
        for sy, _ in self._rows(y0, y1):
            self._span(sy, x0, x1 - 1e-9, i)

    def disc(self, cx, cy, r, c):
        i = self._colour(c)
        for sy, y in self._rows(cy - r, cy + r):
            half = math.sqrt(max(0.0, r * r - (y - cy) ** 2))
            self._span(sy, cx - half, cx + half, i)

    def ring(self, cx, cy, r, width, c):
        inner = r - width

        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            return inner <= d <= r

        self._each(cx - r, cy - r, cx + r, cy + r, inside, c)

    def arc(self, cx, cy, r, width, a0, a1, c):
        """An arc of a ring between angles a0 and a1 (degrees, 0 = right, y down)."""
        inner = r - width

        def inside(x, y):
            dx, dy = x - cx, y - cy
            if not inner <= math.hypot(dx, dy) <= r:
                return False
            return a0 <= math.degrees(math.atan2(dy, dx)) % 360 <= a1

        self._each(cx - r, cy - r, cx + r, cy + r, inside, c)

    def ellipse(self, cx, cy, rx, ry, c):
        i = self._colour(c)
        for sy, y in self._rows(cy - ry, cy + ry):
            half = rx * math.sqrt(max(0.0, 1.0 - ((y - cy) / ry) ** 2))
            self._span(sy, cx - half, cx + half, i)

    def line(self, x0, y0, x1, y1, width, c):
        """A stroke with round ends."""
        r = width / 2
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-12

        def inside(x, y):
            t = min(1.0, max(0.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return (x - x0 - dx * t) ** 2 + (y - y0 - dy * t) ** 2 <= r * r

        self._each(min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r, inside, c)

    def pixels(self):
        """Rows of straight-alpha RGBA bytes, each pixel the mean of its samples."""
        premultiplied = [(r * a, g * a, b * a, a) for r, g, b, a in self.palette]
        cache = {}
        rows = []
        for py in range(self.px_h):
            block_rows = self.samples[py * SS:(py + 1) * SS]
            out = bytearray()
            for px in range(self.px_w):
                key = b"".join(row[px * SS:(px + 1) * SS] for row in block_rows)
                pixel = cache.get(key)
                if pixel is None:
                    r = g = b = a = 0
                    for i in key:
                        pr, pg, pb, pa = premultiplied[i]
                        r, g, b, a = r + pr, g + pg, b + pb, a + pa
                    if a == 0:
                        pixel = bytes(4)
                    else:
                        pixel = bytes((round(r / a), round(g / a), round(b / a), round(a / len(key))))
                    cache[key] = pixel
                out += pixel
            rows.append(bytes(out))
        return rows

    def png(self):
        # Each row is filtered with "Sub" (difference from the pixel to the left): flat fills
        # then become runs of zeros, which deflate packs tightly.
        raw = bytearray()
        for row in self.pixels():
            raw += b"\x01"
            raw += row[:4]
            raw += bytes((row[i] - row[i - 4]) & 0xFF for i in range(4, len(row)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.px_w, self.px_h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def rgb(hex_colour, a=255):
    h = hex_colour.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


INK = rgb("#2a2016")
GOOD = rgb("#3fa34d")
BAD = rgb("#b23a3a")
WHITE = rgb("#ffffff")

# Pixel sizes, from the largest each sprite is shown at (canvas units): faces 90, upgrade
# pictures 230, gallery cards 290x400, badges on the cards 88, stage marks 50.
FACE_PX = 128
UPGRADE_PX = 256
CARD_PX = (256, 384)
PRINT_PX = 128
STAGE_PX = 100


def face(mood):
    c = Canvas(64, 64, FACE_PX, FACE_PX)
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
    """The item the player's model wears, in its colours: the good one whole and bright, the bad
    one a worse thing of the same kind (battered, frayed, patched), never an empty slot."""
    c = Canvas(96, 96, UPGRADE_PX, UPGRADE_PX)
    c.disc(48, 48, 46, rgb("#f4efe4"))
    c.ring(48, 48, 46, 4, GOOD if good else BAD)
    if item == "hat" and good:
        gold, band = rgb("#e0b030"), rgb("#3fa34d")
        c.ellipse(48, 64, 30, 6, rgb("#b88a20"))
        c.ellipse(48, 62, 30, 6, gold)
        c.rect(32, 32, 64, 60, gold)
        c.ellipse(48, 32, 16, 4, rgb("#f0c850"))
        c.rect(32, 50, 64, 57, band)
    elif item == "hat":
        drab, dent, patch = rgb("#8a7a68"), rgb("#6a5c4c"), rgb("#b8a27a")
        c.rect(35, 38, 61, 62, drab)  # a squashed crown, dented on top
        c.line(34, 38, 62, 44, 5, dent)
        c.line(18, 62, 78, 68, 7, drab)  # a brim that droops to one side
        c.rect(38, 47, 48, 56, patch)
        c.line(39, 48, 47, 55, 1.2, dent)
        c.line(56, 44, 59, 56, 1.5, dent)  # a crease
    elif item == "scarf" and good:
        green, stripe = rgb("#3fa34d"), rgb("#f1faee")
        c.ellipse(48, 40, 26, 9, rgb("#2e7f3a"))
        c.ellipse(48, 38, 26, 8, green)
        c.rect(52, 42, 64, 76, green)
        c.rect(52, 64, 64, 69, stripe)
        c.rect(52, 72, 64, 76, stripe)
    elif item == "scarf":
        brown, hole = rgb("#8a6a4a"), rgb("#3a2a20")
        c.ellipse(48, 40, 24, 7, brown)
        c.disc(40, 40, 2.5, hole)
        c.disc(55, 39, 2, hole)
        c.rect(52, 44, 61, 62, brown)
        for x, length in ((53, 70), (56, 66), (59, 72)):
            c.line(x, 62, x + 1, length, 2, brown)  # frayed ends
    elif item == "belt" and good:
        c.rect(12, 42, 84, 54, rgb("#7a4a20"))
        for x in range(18, 80, 8):
            c.disc(x, 48, 1.2, rgb("#4e2e12"))
        c.rect(40, 37, 56, 59, rgb("#ffd23c"))
        c.rect(44, 41, 52, 55, rgb("#7a4a20"))
    elif item == "belt":
        rope, knot = rgb("#c2a878"), rgb("#a88e60")
        c.line(12, 47, 84, 50, 5, rope)
        for x in range(16, 82, 7):
            c.line(x, 45, x + 3, 51, 1.2, knot)  # the twist of the rope
        c.disc(52, 49, 7, knot)
        c.line(52, 52, 56, 72, 4, rope)
    elif good:  # backpack
        orange, pocket, strap = rgb("#e07020"), rgb("#ffb060"), rgb("#b85a18")
        c.arc(48, 32, 11, 4, 180, 360, strap)
        c.rect(28, 30, 68, 76, orange)
        c.rect(34, 54, 62, 70, pocket)
        c.rect(34, 54, 62, 57, strap)
        c.rect(30, 34, 35, 74, strap)
        c.rect(61, 34, 66, 74, strap)
    else:  # a patched sack
        sack, tie, patch = rgb("#8a7a5a"), rgb("#5a4a30"), rgb("#b8a070")
        c.ellipse(48, 58, 22, 20, sack)
        c.ellipse(48, 36, 9, 7, sack)
        c.rect(40, 36, 56, 41, tie)
        c.rect(52, 56, 63, 67, patch)
        c.line(53, 57, 62, 66, 1.2, tie)
        c.line(30, 40, 26, 74, 3, rgb("#c2a878"))
    return c


def card(good):
    c = Canvas(64, 96, *CARD_PX)
    c.rect(0, 0, 64, 96, rgb("#f7f1e3") if good else rgb("#4a4450"))
    border = GOOD if good else BAD
    c.rect(0, 0, 64, 4, border)
    c.rect(0, 92, 64, 96, border)
    c.rect(0, 0, 4, 96, border)
    c.rect(60, 0, 64, 96, border)
    return c


def card_locked():
    # A card before its character is played: plain, with a quiet frame.
    c = Canvas(64, 96, *CARD_PX)
    c.rect(0, 0, 64, 96, rgb("#6c6874"))
    c.rect(0, 0, 64, 2, rgb("#8a8590"))
    c.rect(0, 94, 64, 96, rgb("#8a8590"))
    c.rect(0, 0, 2, 96, rgb("#8a8590"))
    c.rect(62, 0, 64, 96, rgb("#8a8590"))
    return c


def print_sprite(good):
    # The verdict as a badge on the card's corner: a white mark on a filled disc.
    c = Canvas(48, 48, PRINT_PX, PRINT_PX)
    c.disc(24, 24, 23, WHITE)
    c.disc(24, 24, 20, GOOD if good else BAD)
    if good:
        c.line(14, 25, 21, 32, 5, WHITE)
        c.line(21, 32, 34, 16, 5, WHITE)
    else:
        c.line(16, 16, 32, 32, 5, WHITE)
        c.line(32, 16, 16, 32, 5, WHITE)
    return c


def stage_dot():
    c = Canvas(32, 32, STAGE_PX, STAGE_PX)
    c.disc(16, 16, 14, WHITE)
    c.disc(16, 16, 10, rgb("#5a6a8a"))
    return c


def stage_check():
    # Opaque over the whole dot: a finished stage shows its check instead of its number.
    c = Canvas(32, 32, STAGE_PX, STAGE_PX)
    c.disc(16, 16, 14, WHITE)
    c.disc(16, 16, 11, GOOD)
    c.line(9.5, 16.5, 14, 21, 3, WHITE)
    c.line(14, 21, 22.5, 11, 3, WHITE)
    return c
THEME = rgb("#1f2d4a")  # the page's theme colour, also in its manifest and index.html
ICON_PX = (192, 512)


def icon(px, maskable=False):
    """A fork in the road, its two ends the good and the bad answer, on the theme's colour to
    every edge. The plain icon keeps the drawing within the middle four fifths, so a launcher
    that rounds its corners keeps it; a maskable one may be cut to any shape, so its drawing is
    shrunk about the centre into the safe zone, the circle of 40% of the size around it (the
    fork's farthest point lies 27.5 units from the centre, 22 once shrunk, within 25.6)."""
    k = 0.8 if maskable else 1.0

    def at(v):
        return 32 + (v - 32) * k

    c = Canvas(64, 64, px, px)
    c.rect(0, 0, 64, 64, THEME)
    road = rgb("#d7dde6")
    c.line(at(32), at(55), at(32), at(36), 9 * k, road)
    c.line(at(32), at(37), at(19), at(19), 9 * k, road)
    c.line(at(32), at(37), at(45), at(19), 9 * k, road)
    for x, colour in ((19, GOOD), (45, BAD)):
        c.disc(at(x), at(18), 7 * k, WHITE)
        c.disc(at(x), at(18), 5 * k, colour)
    return c


def main():
    os.makedirs(ICONS_OUT, exist_ok=True)
    for px in ICON_PX:
        with open(os.path.join(ICONS_OUT, f"icon-{px}.png"), "wb") as f:
            f.write(icon(px).png())
        with open(os.path.join(ICONS_OUT, f"icon-maskable-{px}.png"), "wb") as f:
            f.write(icon(px, maskable=True).png())
    os.makedirs(DESKTOP_ICONS_OUT, exist_ok=True)
    for px in DESKTOP_ICON_PX:
        with open(os.path.join(DESKTOP_ICONS_OUT, f"{px}.png"), "wb") as f:
            f.write(icon(px).png())
    os.makedirs(OUT, exist_ok=True)
    sprites = {
        "face_sad.png": face("sad"),
        "face_neutral.png": face("neutral"),
        "face_happy.png": face("happy"),
        "card_good.png": card(True),
        "card_bad.png": card(False),
        "card_locked.png": card_locked(),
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
