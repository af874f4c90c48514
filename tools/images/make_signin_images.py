#!/usr/bin/env python3
"""Draws the pictures of the sign-in pages into resources/images: the buttons of the user center and of
the login and register pages (uc_btn.png, uc_btn_cl.png) and the close button of the Google sheet
(close.png).

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_signin_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import Canvas, coverage, inside, ring, rounded_rect, run, solid, vertical  # noqa: E402


def button(pressed):
    """A green rounded button, stretched by the pages to their width."""
    width, height = 80, 36
    c = Canvas(width, height)
    shape = rounded_rect(0.5, 0.5, width - 0.5, height - 0.5, 6)
    top, bottom = ((96, 190, 80), (48, 140, 44)) if not pressed else ((48, 140, 44), (30, 104, 30))
    c.fill(inside(shape), vertical(top, bottom, 0, height))
    c.fill(lambda x, y: inside(shape)(x, y) if y < height / 2 else 0.0, solid((255, 255, 255), 0.12))
    c.fill(ring(shape, 1.0), solid((24, 84, 24), 0.9))
    return c


def close():
    """A round dark button with a light cross, as on the sheets of the social clients."""
    size = 29
    c = Canvas(size, size)
    r = size / 2
    disc = lambda x, y: math.hypot(x - r, y - r) - (r - 1.5)
    c.fill(lambda x, y: coverage(disc(x, y)), solid((40, 40, 40), 0.9))
    c.fill(lambda x, y: coverage(abs(disc(x, y)) - 1.0), solid((255, 255, 255)))
    for sign in (1, -1):
        def bar(x, y, s=sign):
            u, v = x - r, y - r
            along = (u + s * v) / math.sqrt(2)
            across = (u - s * v) / math.sqrt(2)
            return coverage(max(abs(across) - 1.2, abs(along) - 5.5))
        c.fill(bar, solid((167, 184, 216)))
    return c


def pictures():
    return [("uc_btn.png", button(False)), ("uc_btn_cl.png", button(True)), ("close.png", close())]


if __name__ == "__main__":
    run(pictures())
