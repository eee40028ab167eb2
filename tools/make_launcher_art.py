#!/usr/bin/env python3
# Draws the launcher's own pictures into assets/img as 32-bit TGA files (straight alpha, top row
# first): the NES brand mark and the generic one, the controller pictures, the verdict icons, the
# memory card, the default box art, the About picture, the cartridges of the pak ports and the
# empty pak; and the other consoles' brand marks and controller pictures. Plain shapes, each drawn at four samples per pixel side for smooth edges. Standard
# library only; the output is committed, so run it again only to change a picture.
#
#   tools/make_launcher_art.py [OUTPUT_DIR]        (default: assets/img beside this folder)
import math
import os
import struct
import sys

SS = 4  # samples per pixel side

# The NES theme's colours (0xRRGGBB).
RED, RED_DEEP, INK, PANEL, RAISED, BORDER = 0xE53227, 0xA81E17, 0x0D0E10, 0x191B1E, 0x26292E, 0x33373D
TEXT, DIM, OK, WARN = 0xECECEE, 0x8A8E96, 0x46E39B, 0xF5B23C
GREY_LIGHT, GREY_MID, GREY_DARK = 0xC9CBCF, 0x8F9399, 0x2A2C30


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.cov = [[(0.0, 0.0, 0.0, 0.0)] * w for _ in range(h)]  # premultiplied r, g, b, a

    def fill(self, inside, colour, alpha=1.0, box=None):
        """Covers every pixel whose samples fall inside the shape (inside(x, y) in pixel units)."""
        r, g, b = ((colour >> 16) & 255) / 255, ((colour >> 8) & 255) / 255, (colour & 255) / 255
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for py in range(y0, y1):
            row = self.cov[py]
            for px in range(x0, x1):
                n = 0
                for sy in range(SS):
                    fy = py + (sy + 0.5) / SS
                    for sx in range(SS):
                        if inside(px + (sx + 0.5) / SS, fy):
                            n += 1
                if not n:
                    continue
                a = alpha * n / (SS * SS)
                cr, cg, cb, ca = row[px]
                row[px] = (r * a + cr * (1 - a), g * a + cg * (1 - a), b * a + cb * (1 - a), a + ca * (1 - a))

    def rrect(self, x0, y0, x1, y1, radius, colour, alpha=1.0):
        def inside(x, y):
            if x < x0 or x > x1 or y < y0 or y > y1:
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        self.fill(inside, colour, alpha, (x0, y0, x1, y1))

    def circle(self, cx, cy, radius, colour, alpha=1.0):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, colour, alpha,
                  (cx - radius, cy - radius, cx + radius, cy + radius))

    def ring(self, cx, cy, radius, width, colour, alpha=1.0):
        self.fill(lambda x, y: (radius - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, colour, alpha,
                  (cx - radius, cy - radius, cx + radius, cy + radius))

    def polygon(self, pts, colour, alpha=1.0):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(inside, colour, alpha, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, x0, y0, x1, y1, width, colour, alpha=1.0):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour, alpha)
        self.circle(x0, y0, width / 2, colour, alpha)
        self.circle(x1, y1, width / 2, colour, alpha)

    def text(self, x, y, s, cell, colour, alpha=1.0, gap=1):
        """Block capitals from FONT, each dot a cell x cell square."""
        for ch in s:
            rows = FONT.get(ch)
            if rows is None:
                x += 4 * cell
                continue
            for ry, bits in enumerate(rows):
                for rx, bit in enumerate(bits):
                    if bit == "#":
                        self.rrect(x + rx * cell, y + ry * cell, x + (rx + 1) * cell, y + (ry + 1) * cell, cell * 0.18,
                                   colour, alpha)
            x += (len(rows[0]) + gap) * cell
        return x

    def pixels(self):
        """Rows of straight-alpha (r, g, b, a) bytes, top row first."""
        rows = []
        for row in self.cov:
            out = []
            for r, g, b, a in row:
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                out.append((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
            rows.append(out)
        return rows

    def save(self, path):
        # Run-length TGA (type 10), 32 bits, top-left origin; packets never cross a row.
        out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, self.w, self.h, 32, 0x28))
        for row in self.pixels():
            i = 0
            while i < len(row):
                j = i + 1
                while j < len(row) and j - i < 128 and row[j] == row[i]:
                    j += 1
                if j - i > 1:
                    r, g, b, a = row[i]
                    out += bytes((0x80 | (j - i - 1), b, g, r, a))
                    i = j
                    continue
                j = i + 1
                while j < len(row) and j - i < 128 and (j + 1 >= len(row) or row[j] != row[j + 1]):
                    j += 1
                out.append(j - i - 1)
                for r, g, b, a in row[i:j]:
                    out += bytes((b, g, r, a))
                i = j
        with open(path, "wb") as f:
            f.write(out)


def text_width(s, cell, gap=1):
    return sum(((len(FONT[c][0]) if c in FONT else 3) + gap) * cell for c in s) - gap * cell


# 5 x 7 block capitals (only the letters the pictures use).
FONT = {
    "C": [".####", "#....", "#....", "#....", "#....", "#....", ".####"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "G": [".####", "#....", "#....", "#.###", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
}


def brand_nes():
    # A pill in the accent red holding "NES", then "8-BIT" in the dim grey: 12 : 1 like the header's
    # 240 x 20 place, drawn at twice that.
    c = Canvas(480, 40)
    c.rrect(1, 1, 139, 39, 8, RED)
    c.text(70 - text_width("NES", 4) / 2, 6, "NES", 4, 0xFFFFFF)
    c.text(156, 6, "8-BIT", 4, DIM)
    return c


def brand_mark():
    c = Canvas(480, 40)
    c.rrect(1, 1, 39, 39, 8, RED)
    c.circle(20, 20, 9, 0xFFFFFF)
    c.text(54, 6, "STRATOVANE", 4, TEXT)
    return c


def pad_nes():
    c = Canvas(480, 208)
    c.rrect(0, 0, 480, 208, 10, GREY_LIGHT)
    c.rrect(14, 54, 466, 194, 8, GREY_DARK)
    c.rrect(24, 10, 456, 44, 4, GREY_MID, 0.6)
    # D-pad
    c.rrect(62, 104, 142, 132, 4, INK)
    c.rrect(88, 78, 116, 158, 4, INK)
    c.circle(102, 118, 6, GREY_DARK)
    # Select and Start
    for x in (196, 262):
        c.rrect(x - 4, 108, x + 50, 140, 12, GREY_MID)
        c.rrect(x + 6, 116, x + 40, 132, 8, INK)
    # B and A
    for x in (360, 424):
        c.rrect(x - 30, 88, x + 30, 148, 8, GREY_LIGHT)
        c.circle(x, 118, 22, RED)
        c.circle(x - 5, 112, 8, 0xFF7A6E, 0.35)
    return c


# Each other console's accent colour, as its theme has it.
ACCENT = {"psx": 0x2E7DFF, "gba": 0x766DF1, "gbc": 0xDB3D9D, "gb": 0x8BAC0F, "genesis": 0x17A2E6, "n64": 0xE03A2F,
          "nds": 0x14C9E2}


def brand_pill(accent, name, tag):
    # The NES mark's layout for another console: its name in a pill of its accent, a tag beside it.
    c = Canvas(480, 40)
    w = text_width(name, 4) + 40
    c.rrect(1, 1, w - 1, 39, 8, accent)
    c.text(w / 2 - text_width(name, 4) / 2, 6, name, 4, 0xFFFFFF)
    c.text(w + 16, 6, tag, 4, DIM)
    return c


def dpad(c, cx, cy, arm, thick, colour):
    c.rrect(cx - arm, cy - thick / 2, cx + arm, cy + thick / 2, 4, colour)
    c.rrect(cx - thick / 2, cy - arm, cx + thick / 2, cy + arm, 4, colour)


def pad_psx(analog):
    # A grip pad: two handles, a d-pad, four face buttons, shoulder bumps; the analog one adds sticks.
    c = Canvas(480, 260)
    accent = ACCENT["psx"]
    c.rrect(70, 18, 170, 40, 8, GREY_MID)
    c.rrect(310, 18, 410, 40, 8, GREY_MID)
    c.circle(110, 120, 92, RAISED)
    c.circle(370, 120, 92, RAISED)
    c.polygon([(40, 150), (110, 250), (170, 150)], RAISED)
    c.polygon([(310, 150), (370, 250), (440, 150)], RAISED)
    c.rrect(100, 36, 380, 214, 50, RAISED)
    dpad(c, 110, 112, 38, 24, INK)
    for (x, y) in ((370, 74), (332, 112), (408, 112), (370, 150)):
        c.circle(x, y, 17, accent)
    c.rrect(196, 104, 226, 118, 7, GREY_MID)
    c.rrect(254, 104, 284, 118, 7, GREY_MID)
    if analog:
        for x in (186, 294):
            c.circle(x, 178, 30, INK)
            c.circle(x, 178, 20, GREY_DARK)
        c.circle(240, 150, 6, RED)
    return c


def pad_genesis():
    # A rounded pad: the d-pad on a disc, three face buttons on a slant, start between them.
    c = Canvas(480, 240)
    accent = ACCENT["genesis"]
    c.circle(130, 130, 105, RAISED)
    c.circle(350, 130, 105, RAISED)
    c.rrect(130, 40, 350, 220, 40, RAISED)
    c.circle(130, 124, 60, GREY_DARK)
    dpad(c, 130, 124, 42, 26, INK)
    for i, (x, y) in enumerate(((300, 150), (350, 128), (400, 106))):
        c.circle(x, y, 22, accent)
    c.rrect(218, 92, 262, 108, 8, INK)
    return c


def pad_n64():
    # Three prongs: d-pad left, stick in the middle, A, B and four small buttons right.
    c = Canvas(480, 300)
    accent = ACCENT["n64"]
    c.rrect(40, 40, 440, 150, 50, RAISED)
    c.polygon([(60, 120), (90, 280), (150, 280), (170, 130)], RAISED)
    c.polygon([(200, 130), (220, 290), (260, 290), (280, 130)], RAISED)
    c.polygon([(310, 130), (330, 280), (390, 280), (420, 120)], RAISED)
    dpad(c, 115, 95, 36, 22, INK)
    c.circle(240, 150, 30, INK)
    c.circle(240, 150, 20, GREY_MID)
    c.circle(340, 112, 18, 0x2D7CFF)
    c.circle(312, 82, 16, OK)
    for (x, y) in ((385, 60), (360, 84), (410, 84), (385, 108)):
        c.circle(x, y, 11, WARN)
    c.rrect(226, 74, 254, 90, 7, accent)
    return c


def pad_handheld(kind):
    # An upright handheld: the screen above, the d-pad and A, B below, select and start at the foot.
    c = Canvas(200, 300)
    accent = ACCENT[kind]
    body = GREY_LIGHT if kind == "gb" else RAISED
    c.rrect(10, 6, 190, 294, 16, body)
    c.rrect(26, 20, 174, 140, 8, GREY_DARK)
    c.rrect(46, 32, 154, 126, 3, 0x9BBC0F if kind == "gb" else accent, 0.85 if kind == "gb" else 0.35)
    dpad(c, 60, 196, 26, 17, INK)
    c.circle(124, 206, 15, accent if kind == "gb" else 0x2D7CFF)
    c.circle(158, 186, 15, accent if kind == "gb" else RED)
    c.rrect(70, 254, 96, 264, 5, GREY_MID)
    c.rrect(106, 254, 132, 264, 5, GREY_MID)
    return c


def pad_gba():
    # A wide handheld: the screen in the middle, d-pad left, A and B right, shoulder buttons on top.
    c = Canvas(480, 220)
    accent = ACCENT["gba"]
    c.rrect(40, 6, 130, 30, 8, GREY_MID)
    c.rrect(350, 6, 440, 30, 8, GREY_MID)
    c.circle(100, 120, 96, RAISED)
    c.circle(380, 120, 96, RAISED)
    c.rrect(100, 20, 380, 210, 24, RAISED)
    c.rrect(140, 44, 340, 186, 8, GREY_DARK)
    c.rrect(158, 58, 322, 172, 3, accent, 0.35)
    dpad(c, 80, 110, 28, 18, INK)
    c.circle(376, 124, 16, accent)
    c.circle(414, 100, 16, accent)
    c.rrect(60, 168, 82, 176, 4, GREY_MID)
    c.rrect(60, 184, 82, 192, 4, GREY_MID)
    return c


def pad_nds():
    # Two screens in a folding case: the upper one alone, the lower one with the buttons beside it.
    c = Canvas(300, 320)
    accent = ACCENT["nds"]
    c.rrect(10, 6, 290, 150, 14, RAISED)
    c.rrect(60, 24, 240, 136, 4, GREY_DARK)
    c.rrect(70, 32, 230, 128, 2, accent, 0.35)
    c.rrect(10, 160, 290, 314, 14, RAISED)
    c.rrect(84, 174, 216, 300, 4, GREY_DARK)
    c.rrect(92, 182, 208, 292, 2, accent, 0.2)
    dpad(c, 46, 222, 24, 15, INK)
    for (x, y) in ((254, 206), (234, 226), (274, 226), (254, 246)):
        c.circle(x, y, 10, accent)
    return c


def pad_generic():
    c = Canvas(480, 260)
    body = RAISED
    c.circle(120, 140, 110, body)
    c.circle(360, 140, 110, body)
    c.rrect(110, 40, 370, 220, 60, body)
    c.rrect(70, 110, 150, 140, 5, INK)
    c.rrect(95, 85, 125, 165, 5, INK)
    for (x, y) in ((360, 90), (320, 130), (400, 130), (360, 170)):
        c.circle(x, y, 18, RED)
    c.rrect(205, 120, 235, 134, 7, GREY_MID)
    c.rrect(245, 120, 275, 134, 7, GREY_MID)
    return c


def verdict(kind):
    c = Canvas(96, 96)
    if kind == "ok":
        c.circle(48, 48, 44, OK)
        c.line(28, 50, 42, 64, 9, INK)
        c.line(42, 64, 70, 34, 9, INK)
    elif kind == "bad":
        c.circle(48, 48, 44, RED)
        c.line(32, 32, 64, 64, 9, 0xFFFFFF)
        c.line(64, 32, 32, 64, 9, 0xFFFFFF)
    elif kind == "warn":
        c.polygon([(48, 6), (92, 86), (4, 86)], WARN)
        c.rrect(43, 32, 53, 64, 4, INK)
        c.circle(48, 74, 6, INK)
    else:
        c.ring(48, 48, 44, 6, DIM)
        c.rrect(28, 44, 68, 52, 4, DIM)
    return c


def memcard():
    c = Canvas(96, 128)
    c.polygon([(8, 4), (70, 4), (88, 22), (88, 124), (8, 124)], GREY_MID)
    c.rrect(18, 14, 62, 60, 4, PANEL)
    for i in range(6):
        c.rrect(20 + i * 11, 104, 27 + i * 11, 122, 1.5, 0xD9B45A)
    return c


def mountains(c, x0, y0, x1, y1):
    w, h = x1 - x0, y1 - y0
    c.rrect(x0, y0, x1, y1, 6, 0x10243A)
    for i in range(12):
        c.rrect(x0, y0 + h * 0.42 + i * h * 0.045, x1, y0 + h * 0.42 + (i + 1) * h * 0.045, 0,
                0xE53227 if i % 2 == 0 else 0xF5B23C, 0.18 - i * 0.012)
    c.circle(x0 + w * 0.7, y0 + h * 0.42, h * 0.18, 0xF5B23C, 0.9)
    c.polygon([(x0, y1), (x0 + w * 0.28, y0 + h * 0.45), (x0 + w * 0.5, y0 + h * 0.7), (x0 + w * 0.72, y0 + h * 0.38),
               (x1, y0 + h * 0.74), (x1, y1)], 0x1B1D22)
    c.polygon([(x0 + w * 0.2, y1), (x0 + w * 0.42, y0 + h * 0.62), (x0 + w * 0.62, y1)], 0x26292E)


def boxart():
    # A cartridge label: the vane over a dusk range, the title under it.
    c = Canvas(176, 132)
    c.rrect(0, 0, 176, 132, 8, PANEL)
    mountains(c, 8, 8, 168, 96)
    c.polygon([(88, 18), (96, 40), (88, 36), (80, 40)], 0xFFFFFF)
    c.text(88 - text_width("STRATOVANE", 2) / 2, 100, "STRATOVANE", 2, TEXT)
    c.text(88 - text_width("II", 2) / 2, 116, "II", 2, RED)
    return c


def about():
    c = Canvas(480, 168)
    mountains(c, 0, 0, 480, 168)
    c.text(24, 120, "STRATOVANE", 4, 0xFFFFFF)
    c.text(24 + text_width("STRATOVANE", 4) + 14, 120, "II", 4, RED)
    return c


def cart(colour):
    c = Canvas(120, 132)
    c.polygon([(4, 4), (116, 4), (116, 128), (96, 128), (96, 118), (24, 118), (24, 128), (4, 128)], GREY_MID)
    if colour is not None:
        c.rrect(16, 16, 104, 96, 6, colour)
        c.rrect(24, 24, 96, 44, 3, 0xFFFFFF, 0.85)
    else:
        c.rrect(16, 16, 104, 96, 6, GREY_DARK)
    for i in range(8):
        c.rrect(30 + i * 8, 104, 34 + i * 8, 116, 1, 0xD9B45A)
    return c


def tpak_empty():
    c = Canvas(160, 120)
    c.rrect(4, 20, 156, 116, 10, GREY_DARK)
    c.rrect(20, 4, 140, 40, 6, GREY_MID)
    c.rrect(34, 50, 126, 100, 6, INK)
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "img")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "brand_nes.tga": brand_nes(), "brand_mark.tga": brand_mark(), "pad_nes.tga": pad_nes(),
        "pad.tga": pad_generic(), "verdict_ok.tga": verdict("ok"), "verdict_warn.tga": verdict("warn"),
        "verdict_bad.tga": verdict("bad"), "verdict_none.tga": verdict("none"), "memcard.tga": memcard(),
        "boxart.tga": boxart(), "about.tga": about(), "cart_empty.tga": cart(None), "cart_red.tga": cart(RED),
        "cart_blue.tga": cart(0x2D7CFF), "cart_yellow.tga": cart(WARN), "cart_green.tga": cart(OK),
        "tpak_empty.tga": tpak_empty(),
        # The other consoles' profiles.
        "brand_psx.tga": brand_pill(ACCENT["psx"], "PSX", "32-BIT"),
        "brand_genesis.tga": brand_pill(ACCENT["genesis"], "GENESIS", "16-BIT"),
        "brand_gb.tga": brand_pill(ACCENT["gb"], "GB", "8-BIT"),
        "brand_gbc.tga": brand_pill(ACCENT["gbc"], "GBC", "8-BIT"),
        "brand_nds.tga": brand_pill(ACCENT["nds"], "NDS", "DS"),
        "pad_analog.tga": pad_psx(True), "pad_digital.tga": pad_psx(False), "pad_genesis.tga": pad_genesis(),
        "pad_n64.tga": pad_n64(), "pad_gb.tga": pad_handheld("gb"), "pad_gbc.tga": pad_handheld("gbc"),
        "pad_gba.tga": pad_gba(), "pad_nds.tga": pad_nds(),
    }
    for name, canvas in pictures.items():
        canvas.save(os.path.join(out, name))
        print(f"{name}: {canvas.w} x {canvas.h}")


if __name__ == "__main__":
    main()
