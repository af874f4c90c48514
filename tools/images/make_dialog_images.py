#!/usr/bin/env python3
"""Draws the pictures of the dialogs, the action sheet and the mask behind them into resources/images.

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_dialog_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import Canvas, coverage, inside, ring, rounded_rect, run, segment_distance, solid, vertical  # noqa: E402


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


if __name__ == "__main__":
    run(pictures())
