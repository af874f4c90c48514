#!/usr/bin/env python3
"""Draws the pictures of the application shell into resources/images: the top bar and its button, the home
page's tabs and entries, the install-hint picture, and the five pictures of the new-features guide
(help_1.jpg to help_5.jpg, 320 by 480). The page background and the back button are the page framework's
(make_page_images.py).

It uses the drawing helpers of drawing.py (standard library only); the guide's pictures are
drawn as PNG and turned into JPEG by ffmpeg, which scripts/setup installs.
Run it from anywhere: python3 tools/images/make_shell_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import (  # noqa: E402
    Canvas, circle_distance, coverage, inside, ring, rounded_rect, run, segment_distance, solid, vertical)

BLUE_TOP, BLUE_BOTTOM = (70, 150, 225), (24, 96, 180)


def top_bar():
    c = Canvas(320, 44)
    c.fill(lambda x, y: 1.0, vertical(BLUE_TOP, BLUE_BOTTOM, 0, 44))
    c.fill(lambda x, y: 1.0 if y < 1 else 0.0, solid((150, 200, 245)))
    c.fill(lambda x, y: 1.0 if y > 43 else 0.0, solid((12, 60, 120)))
    return c


def bar_button(width, height, pressed=False):
    c = Canvas(width, height)
    shape = rounded_rect(0.5, 0.5, width - 0.5, height - 0.5, 5)
    top, bottom = ((40, 110, 190), (20, 70, 140)) if not pressed else ((20, 70, 140), (12, 50, 110))
    c.fill(inside(shape), vertical(top, bottom, 0, height))
    c.fill(ring(shape, 1.0), solid((10, 45, 95), 0.9))
    return c


def tab(selected):
    c = Canvas(160, 52)
    top, bottom = ((58, 62, 72), (30, 32, 38)) if not selected else ((36, 120, 210), (18, 78, 160))
    c.fill(lambda x, y: 1.0, vertical(top, bottom, 0, 52))
    c.fill(lambda x, y: 1.0 if y < 1 else 0.0, solid((0, 0, 0), 0.6))
    c.fill(lambda x, y: 1.0 if x > 159 else 0.0, solid((0, 0, 0), 0.35))
    return c


def phone_glyph(c, cx, cy, s, rgb):
    """A handset: two rounded ends joined by an arc."""
    c.fill(lambda x, y: coverage(
        abs(math.hypot(x - cx, y - cy + s * 0.1) - s * 0.55) - s * 0.12
        if y < cy + s * 0.05 else 9), solid(rgb))
    for side in (-1, 1):
        c.fill(inside(rounded_rect(cx + side * s * 0.55 - s * 0.2, cy - s * 0.05, cx + side * s * 0.55 + s * 0.2,
                                   cy + s * 0.3, s * 0.1)), solid(rgb))


def envelope_glyph(c, cx, cy, s, rgb):
    box = rounded_rect(cx - s * 0.6, cy - s * 0.4, cx + s * 0.6, cy + s * 0.4, s * 0.08)
    c.fill(ring(box, s * 0.1), solid(rgb))
    c.fill(lambda x, y: coverage(min(segment_distance(x, y, cx - s * 0.55, cy - s * 0.33, cx, cy + s * 0.05),
                                     segment_distance(x, y, cx + s * 0.55, cy - s * 0.33, cx, cy + s * 0.05))
                                 - s * 0.05), solid(rgb))


def entry(glyph, top, bottom):
    c = Canvas(100, 100)
    shape = rounded_rect(2, 2, 98, 98, 18)
    c.fill(inside(rounded_rect(2, 5, 98, 100, 18)), solid((0, 0, 0), 0.25))
    c.fill(inside(shape), vertical(top, bottom, 2, 98))
    c.fill(lambda x, y: inside(shape)(x, y) * (0.18 if y < 45 else 0.0), solid((255, 255, 255)))
    glyph(c, 50, 50, 40, (255, 255, 255))
    return c


def install_hint():
    c = Canvas(100, 100)
    box = rounded_rect(14, 26, 86, 90, 8)
    c.fill(inside(box), vertical((250, 200, 90), (225, 150, 40), 26, 90))
    c.fill(ring(box, 2), solid((150, 90, 20)))
    c.fill(inside(rounded_rect(10, 16, 90, 32, 5)), vertical((255, 220, 120), (235, 170, 60), 16, 32))
    # An arrow into the box.
    c.fill(lambda x, y: coverage(segment_distance(x, y, 50, 4, 50, 64) - 4), solid((30, 110, 200)))
    c.fill(lambda x, y: coverage(min(segment_distance(x, y, 50, 70, 34, 52),
                                     segment_distance(x, y, 50, 70, 66, 52)) - 4), solid((30, 110, 200)))
    return c


GUIDE_COLOURS = [
    ((255, 150, 90), (230, 80, 60)),
    ((90, 180, 240), (40, 110, 210)),
    ((120, 210, 140), (40, 150, 90)),
    ((200, 140, 230), (130, 70, 190)),
    ((255, 200, 90), (240, 140, 40)),
]


def guide(index):
    """One page of the new-features guide: a coloured field, a card with the page's glyph, the page dots."""
    top, bottom = GUIDE_COLOURS[index]
    c = Canvas(320, 480)
    c.fill(lambda x, y: 1.0, vertical(top, bottom, 0, 480))
    for k in range(6):
        cx, cy, r = 40 + 53 * k, 60 + 37 * ((k * 7 + index * 3) % 5), 14 + 6 * ((k + index) % 3)
        c.fill(inside(circle_distance(cx, cy, r)), solid((255, 255, 255), 0.12))
    card = rounded_rect(50, 120, 270, 340, 24)
    c.fill(inside(rounded_rect(50, 126, 270, 346, 24)), solid((0, 0, 0), 0.18))
    c.fill(inside(card), solid((255, 255, 255), 0.95))
    colour = bottom
    if index == 0:  # a note
        c.fill(inside(circle_distance(140, 270, 26)), solid(colour))
        c.fill(lambda x, y: coverage(segment_distance(x, y, 163, 270, 163, 170) - 6), solid(colour))
        c.fill(lambda x, y: coverage(segment_distance(x, y, 163, 172, 200, 196) - 7), solid(colour))
    elif index == 1:
        phone_glyph(c, 160, 235, 110, colour)
    elif index == 2:
        envelope_glyph(c, 160, 230, 110, colour)
    elif index == 3:  # two friends
        for cx in (125, 195):
            c.fill(inside(circle_distance(cx, 200, 26)), solid(colour))
            c.fill(inside(rounded_rect(cx - 40, 235, cx + 40, 300, 30, "tl tr")), solid(colour))
    else:  # a check mark
        c.fill(lambda x, y: coverage(min(segment_distance(x, y, 110, 235, 148, 275),
                                         segment_distance(x, y, 148, 275, 215, 190)) - 12), solid(colour))
    for k in range(5):
        c.fill(inside(circle_distance(120 + 20 * k, 420, 5)), solid((255, 255, 255), 1.0 if k == index else 0.45))
    return c


def pictures():
    yield "top_bar.png", top_bar()
    yield "btn_top.png", bar_button(56, 30)
    yield "home_tab.png", tab(False)
    yield "home_tab_sel.png", tab(True)
    yield "home_entry_call.png", entry(phone_glyph, (255, 150, 80), (230, 90, 40))
    yield "home_entry_sms.png", entry(envelope_glyph, (90, 190, 120), (30, 140, 80))
    yield "install_hint.png", install_hint()


if __name__ == "__main__":
    run(pictures(), ((f"help_{i + 1}.jpg", guide(i)) for i in range(5)))
