#!/usr/bin/env python3
"""Draws the pictures of the dialogs, the action sheet and the mask behind them into resources/images.

Only the standard library is used: shapes are filled from signed distances (which gives smooth edges
without supersampling), composited in straight RGBA, and written as 8-bit RGBA PNG with zlib and struct.
Run it from anywhere: python3 tools/images/make_dialog_images.py [output folder]
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "images"))


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, rgb, alpha):
        """Source-over of one straight-alpha colour onto the pixel."""
        if alpha <= 0:
            return
        p = self.px[y * self.width + x]
        da = p[3]
        oa = alpha + da * (1 - alpha)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * alpha + p[i] * da * (1 - alpha)) / oa
        p[3] = oa

    def fill(self, shape, paint):
        """shape(x, y) gives coverage 0..1 at the pixel centre; paint(x, y) gives (rgb, alpha)."""
        for y in range(self.height):
            for x in range(self.width):
                c = shape(x + 0.5, y + 0.5)
                if c <= 0:
                    continue
                rgb, a = paint(x + 0.5, y + 0.5)
                self.blend(x, y, rgb, a * c)

    def png(self):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                p = self.px[y * self.width + x]
                rows.extend(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                + chunk(b"IEND", b""))


def coverage(distance):
    """Coverage of a pixel whose centre lies `distance` outside an edge (negative inside)."""
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_rect(x0, y0, x1, y1, r, corners="tl tr bl br"):
    """Signed distance to a rectangle whose listed corners are rounded with radius r."""
    cs = corners.split()

    def sdf(x, y):
        rx = r if ((x < (x0 + x1) / 2 and ("tl" in cs if y < (y0 + y1) / 2 else "bl" in cs))
                   or (x >= (x0 + x1) / 2 and ("tr" in cs if y < (y0 + y1) / 2 else "br" in cs))) else 0
        cx = min(max(x, x0 + rx), x1 - rx)
        cy = min(max(y, y0 + rx), y1 - rx)
        dx, dy = x - cx, y - cy
        if rx > 0 and (x < x0 + rx or x > x1 - rx) and (y < y0 + rx or y > y1 - rx):
            return math.hypot(dx, dy) - rx
        return max(x0 - x, x - x1, y0 - y, y - y1)

    return sdf


def inside(sdf):
    return lambda x, y: coverage(sdf(x, y))


def ring(sdf, width):
    """The band of the given width just inside the shape's edge."""
    return lambda x, y: min(coverage(sdf(x, y)), coverage(-(sdf(x, y) + width)))


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def vertical(top, bottom, y0, y1, alpha=1.0):
    """A vertical gradient paint between two 0..255 colours."""
    def paint(_x, y):
        t = max(0.0, min(1.0, (y - y0) / max(1e-9, (y1 - y0))))
        return tuple(c / 255.0 for c in mix(top, bottom, t)), alpha
    return paint


def solid(rgb, alpha=1.0):
    c = tuple(v / 255.0 for v in rgb)
    return lambda _x, _y: (c, alpha)


# --- The pictures -------------------------------------------------------------------------------------------

def masque_black():
    """The dark veil behind a dialog: darker towards the edges of the screen."""
    w, h = 320, 480
    c = Canvas(w, h)
    cx, cy, reach = w / 2, h / 2, math.hypot(w / 2, h / 2)

    def paint(x, y):
        t = math.hypot(x - cx, y - cy) / reach
        return (0.0, 0.0, 0.0), 0.40 + 0.35 * t * t
    c.fill(lambda x, y: 1.0, paint)
    return c


ALERT_W = 280
ALERT_BLUE_TOP = (44, 68, 128)
ALERT_BLUE = (14, 32, 86)
ALERT_ALPHA = 0.90


def alert_piece(height, corners, gloss):
    """One of the three pieces of the alert's body: a dark blue panel with a light rim. The body runs past
    the picture's edges where the piece joins another, so only its own corners are drawn."""
    c = Canvas(ALERT_W, height)
    y0 = 1 if "tl" in corners else -20
    y1 = height - 1 if "bl" in corners else height + 20
    body = rounded_rect(1, y0, ALERT_W - 1, y1, 10, corners)
    if gloss:
        c.fill(inside(body), vertical(ALERT_BLUE_TOP, ALERT_BLUE, 0, height, ALERT_ALPHA))
    else:
        c.fill(inside(body), solid(ALERT_BLUE, ALERT_ALPHA))
    c.fill(ring(body, 2.0), solid((235, 240, 250), 0.95))
    if gloss:
        shine = rounded_rect(4, 4, ALERT_W - 4, 34, 8, "tl tr")
        c.fill(inside(shine), lambda x, y: ((1.0, 1.0, 1.0), 0.16 * (1 - (y - 4) / 30.0)))
    return c


def alert_button(width, height, fill_top, fill_bottom, alpha, pressed):
    c = Canvas(width, height)
    shape = rounded_rect(0.5, 0.5, width - 0.5, height - 0.5, 6)
    c.fill(inside(shape), vertical(fill_top, fill_bottom, 0, height, alpha))
    c.fill(inside(rounded_rect(2, 2, width - 2, height / 2, 5, "tl tr")),
           solid((255, 255, 255), 0.10 if pressed else 0.22))
    c.fill(ring(shape, 1.2), solid((10, 20, 50), 0.85))
    return c


def sheet_background(width, height):
    """The action sheet's panel: a dark, slightly translucent gradient."""
    c = Canvas(width, height)
    c.fill(lambda x, y: 1.0, vertical((62, 66, 78), (18, 20, 26), 0, height, 0.94))
    c.fill(lambda x, y: 1.0 if y < 1 else 0.0, solid((150, 155, 170), 1.0))
    return c


def sheet_mask(width, height):
    """The light sheen over the top of the sheet."""
    c = Canvas(width, height)
    c.fill(lambda x, y: 1.0, lambda x, y: ((1.0, 1.0, 1.0), 0.22 * (1 - y / height) ** 1.5))
    return c


def sheet_button(top, bottom, border, pressed_shine):
    w, h = 300, 45
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 9)
    c.fill(inside(shape), vertical(top, bottom, 0, h))
    c.fill(inside(rounded_rect(2, 2, w - 2, h / 2, 8, "tl tr")), solid((255, 255, 255), pressed_shine))
    c.fill(ring(shape, 1.5), solid(border, 1.0))
    return c


def progress_track():
    w, h = 240, 14
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 6.5)
    c.fill(inside(shape), vertical((20, 26, 40), (70, 78, 96), 0, h))
    c.fill(ring(shape, 1.0), solid((230, 235, 245), 0.9))
    return c


def progress_fill():
    w, h = 240, 14
    c = Canvas(w, h)
    shape = rounded_rect(1.5, 1.5, w - 1.5, h - 1.5, 5.5)
    c.fill(inside(shape), vertical((160, 215, 255), (30, 120, 230), 1, h - 1))
    return c


def input_background():
    w, h = 260, 31
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 5)
    c.fill(inside(shape), vertical((222, 222, 222), (255, 255, 255), 0, 8))
    c.fill(ring(shape, 1.0), solid((60, 60, 70), 1.0))
    return c


def check_box(checked):
    w = h = 30
    c = Canvas(w, h)
    shape = rounded_rect(3, 3, w - 3, h - 3, 4)
    c.fill(inside(shape), vertical((255, 255, 255), (215, 220, 228), 3, h - 3))
    c.fill(ring(shape, 1.5), solid((40, 50, 70), 1.0))
    if checked:
        pts = [(8.0, 15.5), (13.0, 21.0), (23.0, 8.5)]

        def tick(x, y):
            d = min(segment_distance(x, y, *pts[0], *pts[1]), segment_distance(x, y, *pts[1], *pts[2]))
            return coverage(d - 1.9)
        c.fill(tick, solid((30, 150, 60), 1.0))
    return c


def pictures():
    yield "masque_black.png", masque_black()
    # The alert's body in three pieces: the top and bottom keep their corners, the middle stretches.
    yield "alert_top.png", alert_piece(40, "tl tr", True)
    yield "alert_middle.png", alert_piece(20, "", False)
    yield "alert_bottom.png", alert_piece(20, "bl br", False)
    yield "alert_btn_cancel.png", alert_button(120, 40, (100, 112, 140), (46, 56, 88), 0.95, False)
    yield "alert_btn_cancel_cl.png", alert_button(120, 40, (50, 58, 80), (24, 30, 52), 0.95, True)
    yield "alert_btn_ok.png", alert_button(120, 40, (120, 140, 190), (58, 78, 138), 0.95, False)
    yield "alert_btn_ok_cl.png", alert_button(120, 40, (50, 70, 130), (26, 40, 90), 0.95, True)
    yield "alert_btn_only.png", alert_button(250, 40, (120, 140, 190), (58, 78, 138), 0.95, False)
    yield "alert_btn_only_cl.png", alert_button(250, 40, (50, 70, 130), (26, 40, 90), 0.95, True)
    yield "progress_bg.png", progress_track()
    yield "progress_fill.png", progress_fill()
    yield "input_bg.png", input_background()
    yield "btn_select.png", check_box(False)
    yield "btn_select_cl.png", check_box(True)
    # The action sheet.
    yield "alert_bg2.png", sheet_background(320, 213)
    yield "alert_bg2_mask.png", sheet_mask(320, 23)
    yield "btn_bg_1.png", sheet_button((252, 252, 252), (206, 208, 214), (70, 72, 80), 0.35)
    yield "btn_bg_1_cl.png", sheet_button((72, 150, 245), (10, 90, 220), (20, 40, 90), 0.20)
    yield "btn_bg_2.png", sheet_button((92, 94, 102), (38, 40, 46), (8, 8, 10), 0.14)
    yield "btn_bg_2_cl.png", sheet_button((44, 46, 52), (16, 17, 20), (0, 0, 0), 0.08)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(out, exist_ok=True)
    for name, canvas in pictures():
        with open(os.path.join(out, name), "wb") as f:
            f.write(canvas.png())
        print(f"{name} {canvas.width}x{canvas.height}")


if __name__ == "__main__":
    main()
