#!/usr/bin/env python3
"""Draws the pictures of the login window's image lists into images/login/ (ImgList<k>_<i>.bmp):

  1  the login button (180 x 32): normal, hot, pressed
  2  the settings and offline buttons (70 x 22): normal, hot, pressed of each
  3  the minimise button (26 x 22): normal, hot, pressed
  4  the close button (26 x 22): normal, hot, pressed
  5  the check boxes (14 x 14): unchecked, unchecked hot, checked, checked hot
  6  the edits (180 x 24): normal, hot, disabled, editing

Each picture is the whole face of its control, drawn over the window's ground where the control stands
(the blue band along the top, the light body below it). The files are 8-bit run-length-encoded BMPs.
Run by hand when the pictures change; the files it writes are committed.
Usage: make-login-images.py [folder]   (default: images/login of the sources' root)
"""

import argparse
import os
import struct

# The window's ground: a band from (38,102,138) at the top to (70,150,196) 140 pixels down; the body below.
BAND_TOP = (38, 102, 138)
BAND_BOTTOM = (70, 150, 196)
BAND_HEIGHT = 140
BODY = (244, 248, 251)
WHITE = (255, 255, 255)


def band(y):
    t = (y + 0.5) / BAND_HEIGHT
    return tuple(round(a + (b - a) * t) for a, b in zip(BAND_TOP, BAND_BOTTOM))


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def vertical(top, bottom, y, h):
    return mix(top, bottom, y / max(h - 1, 1))


class Picture:
    def __init__(self, w, h, ground):
        self.w, self.h = w, h
        # ground: a colour, or a function of the row
        self.px = [[ground(y) if callable(ground) else ground for _ in range(w)] for y in range(h)]

    def blend(self, x, y, c, a):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            self.px[y][x] = mix(self.px[y][x], c, min(a, 1.0))

    def rounded(self, x0, y0, x1, y1, r, fill):
        """Fills the rounded rectangle [x0, x1) x [y0, y1); fill(x, y) gives the colour. Edges are
        smoothed by four-by-four sampling."""
        for y in range(max(y0, 0), min(y1, self.h)):
            for x in range(max(x0, 0), min(x1, self.w)):
                inside = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        cx = min(max(px, x0 + r), x1 - r)
                        cy = min(max(py, y0 + r), y1 - r)
                        inside += (px - cx) ** 2 + (py - cy) ** 2 <= r * r
                self.blend(x, y, fill(x, y), inside / 16)

    def line(self, x0, y0, x1, y1, c, width=1.0):
        """A smoothed line of the given width between two points (pixel centres)."""
        for y in range(self.h):
            for x in range(self.w):
                cover = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4 - 0.5, y + (sy + 0.5) / 4 - 0.5
                        dx, dy = x1 - x0, y1 - y0
                        t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
                        qx, qy = x0 + t * dx, y0 + t * dy
                        cover += (px - qx) ** 2 + (py - qy) ** 2 <= (width / 2) ** 2
                self.blend(x, y, c, cover / 16)


def framed(p, x0, y0, x1, y1, r, border, top, bottom):
    """A rounded face with a one-pixel border and a vertical gradient inside."""
    p.rounded(x0, y0, x1, y1, r, lambda x, y: border)
    p.rounded(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(r - 1, 0), lambda x, y: vertical(top, bottom, y - y0 - 1, y1 - y0 - 2))


def login_button(state):
    p = Picture(180, 32, BODY)
    faces = {
        "normal": ((22, 74, 118), (70, 150, 204), (32, 104, 160)),
        "hot": ((22, 74, 118), (96, 176, 228), (44, 124, 184)),
        "down": ((16, 58, 96), (28, 92, 144), (56, 132, 186)),
    }
    border, top, bottom = faces[state]
    framed(p, 0, 0, 180, 32, 5, border, top, bottom)
    if state != "down":
        # A soft light along the upper half.
        for y in range(2, 14):
            for x in range(3, 177):
                p.blend(x, y, WHITE, 0.10 * (14 - y) / 12)
    return p


def top_button(state, at_y=4):
    p = Picture(70, 22, lambda y: band(at_y + y))
    if state == "normal":
        p.rounded(0, 0, 70, 22, 4, lambda x, y: mix(band(at_y + y), WHITE, 0.35))
        p.rounded(1, 1, 69, 21, 3, lambda x, y: mix(band(at_y + y), WHITE, 0.08))
    elif state == "hot":
        p.rounded(0, 0, 70, 22, 4, lambda x, y: mix(band(at_y + y), WHITE, 0.65))
        p.rounded(1, 1, 69, 21, 3, lambda x, y: vertical((104, 180, 226), (64, 140, 194), y - 1, 20))
    else:
        p.rounded(0, 0, 70, 22, 4, lambda x, y: mix(band(at_y + y), WHITE, 0.45))
        p.rounded(1, 1, 69, 21, 3, lambda x, y: vertical((22, 70, 104), (34, 92, 132), y - 1, 20))
    return p


def window_button(glyph, state, at_y=4):
    p = Picture(26, 22, lambda y: band(at_y + y))
    if state == "hot":
        face = (200, 44, 44) if glyph == "close" else None
        p.rounded(0, 0, 26, 22, 3, (lambda x, y: face) if face else (lambda x, y: mix(band(at_y + y), WHITE, 0.25)))
    elif state == "down":
        face = (150, 26, 26) if glyph == "close" else None
        p.rounded(0, 0, 26, 22, 3, (lambda x, y: face) if face else (lambda x, y: mix(band(at_y + y), (0, 0, 0), 0.25)))
    if glyph == "minimise":
        for y in (14, 15):
            for x in range(8, 18):
                p.blend(x, y, WHITE, 1.0)
    else:
        p.line(8.5, 6.5, 17.5, 15.5, WHITE, 1.8)
        p.line(17.5, 6.5, 8.5, 15.5, WHITE, 1.8)
    return p


def check_box(checked, hot):
    p = Picture(14, 14, BODY)
    if checked:
        face = (60, 140, 190) if hot else (38, 102, 138)
        p.rounded(0, 0, 14, 14, 3, lambda x, y: face)
        p.line(3.5, 7.0, 5.8, 9.6, WHITE, 1.7)
        p.line(5.8, 9.6, 10.5, 4.0, WHITE, 1.7)
    else:
        border = (38, 102, 138) if hot else (128, 154, 172)
        p.rounded(0, 0, 14, 14, 3, lambda x, y: border)
        p.rounded(1, 1, 13, 13, 2, lambda x, y: (226, 240, 250) if hot else WHITE)
        if hot:
            p.rounded(3, 3, 11, 11, 1, lambda x, y: WHITE)
    return p


def edit(state):
    p = Picture(180, 24, BODY)
    looks = {
        "normal": ((168, 188, 204), WHITE, None),
        "hot": ((92, 150, 198), WHITE, None),
        "disabled": ((202, 210, 216), (236, 240, 243), None),
        "editing": ((38, 102, 138), WHITE, (204, 228, 244)),
    }
    border, inside, ring = looks[state]
    p.rounded(0, 0, 180, 24, 3, lambda x, y: border)
    if ring:
        p.rounded(1, 1, 179, 23, 2, lambda x, y: ring)
        p.rounded(2, 2, 178, 22, 1, lambda x, y: inside)
    else:
        p.rounded(1, 1, 179, 23, 2, lambda x, y: inside)
    return p


def rle8_bmp(p):
    """The picture as an 8-bit run-length-encoded BMP; its colours, at most 256, make the palette."""
    colours = sorted({c for row in p.px for c in row})
    if len(colours) > 256:
        raise SystemExit("more than 256 colours in a picture")
    index = {c: i for i, c in enumerate(colours)}
    data = bytearray()
    for y in reversed(range(p.h)):  # bottom-up
        row = [index[c] for c in p.px[y]]
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            data += bytes((run, row[x]))
            x += run
        data += b"\x00\x00"  # end of line
    data += b"\x00\x01"  # end of picture
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, p.w, p.h, 1, 8, 1, len(data), 2835, 2835, len(colours), 0)
    return header + info + palette + bytes(data)


def main():
    root = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Draws the pictures of the login window's image lists.")
    parser.add_argument("folder", nargs="?", default=os.path.join(root, "..", "images", "login"),
                        help="where the pictures go (default: images/login of the sources' root)")
    folder = parser.parse_args().folder
    os.makedirs(folder, exist_ok=True)
    lists = {
        1: [login_button(s) for s in ("normal", "hot", "down")],
        2: [top_button(s) for s in ("normal", "hot", "down")] * 2,
        3: [window_button("minimise", s) for s in ("normal", "hot", "down")],
        4: [window_button("close", s) for s in ("normal", "hot", "down")],
        5: [check_box(False, False), check_box(False, True), check_box(True, False), check_box(True, True)],
        6: [edit(s) for s in ("normal", "hot", "disabled", "editing")],
    }
    for k, pictures in lists.items():
        for i, picture in enumerate(pictures):
            with open(os.path.join(folder, "ImgList%d_%d.bmp" % (k, i)), "wb") as f:
                f.write(rle8_bmp(picture))


if __name__ == "__main__":
    main()
