#!/usr/bin/env python3
"""Draws the pictures of the online library into resources/images: the carousel tile without its picture
yet, the search bar (its background, the field's three pieces, the clear and the cancel button), and the
category row's arrow and separator line. The carousel's page dots are the help pages'
(make_account_images.py).

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_library_images.py [output folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import (  # noqa: E402
    Canvas, TEAL, TEAL_TOP, annulus, circle, inside, ring, rounded_rect, run, solid, stroke, vertical)


FIELD_BORDER = (168, 176, 184)


# --- Carousel ----------------------------------------------------------------------------------------------

def default_tile():
    """A tile whose picture has not come yet: a soft gradient with a large note."""
    w, h = 152, 102
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, vertical((120, 200, 220), (40, 130, 170), 0, h))
    cx, cy = w / 2 - 6, h / 2 - 6
    head = circle(cx - 8, cy + 16, 9)
    stem = stroke([(cx, cy + 16), (cx, cy - 20)], 3.5)
    flag = stroke([(cx, cy - 20), (cx + 16, cy - 12), (cx + 16, cy - 4)], 3.5)
    c.fill(lambda x, y: max(head(x, y), stem(x, y), flag(x, y)), solid((255, 255, 255), 0.85))
    return c


# --- Search bar --------------------------------------------------------------------------------------------

def search_bar_background():
    w, h = 320, 50
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, vertical((226, 231, 235), (200, 208, 214), 0, h))
    c.fill(lambda x, y: 1.0 if y < 1 else 0.0, solid((255, 255, 255), 0.7))
    c.fill(lambda x, y: 1.0 if y >= h - 1 else 0.0, solid((160, 168, 176)))
    return c


def field_left():
    """The field's left end, rounded, with a magnifier."""
    w, h = 30, 30
    c = Canvas(w, h)
    body = rounded_rect(0.5, 0.5, w + 20, h - 0.5, 14.5)
    c.fill(inside(body), solid((255, 255, 255)))
    c.fill(lambda x, y: ring(body, 1.0)(x, y), solid(FIELD_BORDER))
    c.fill(annulus(14, 13.5, 6.0, 4.2), solid((130, 136, 142)))
    c.fill(stroke([(18.3, 17.8), (22.5, 22)], 2.4), solid((130, 136, 142)))
    return c


def field_middle():
    w, h = 4, 30
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, solid((255, 255, 255)))
    c.fill(lambda x, y: 1.0 if y < 1 or y >= h - 1 else 0.0, solid(FIELD_BORDER))
    return c


def field_right():
    w, h = 10, 30
    c = Canvas(w, h)
    body = rounded_rect(-20, 0.5, w - 0.5, h - 0.5, 9.5)
    c.fill(inside(body), solid((255, 255, 255)))
    c.fill(lambda x, y: ring(body, 1.0)(x, y), solid(FIELD_BORDER))
    return c


def clear_button():
    n = 24
    c = Canvas(n, n)
    c.fill(circle(n / 2, n / 2, 8), solid((160, 166, 172)))
    d = 3.2
    cross = lambda x, y: max(stroke([(12 - d, 12 - d), (12 + d, 12 + d)], 1.8)(x, y),  # noqa: E731
                             stroke([(12 - d, 12 + d), (12 + d, 12 - d)], 1.8)(x, y))
    c.fill(cross, solid((255, 255, 255)))
    return c


def cancel_button(pressed):
    w, h = 50, 30
    c = Canvas(w, h)
    body = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 5)
    top, bottom = ((2, 110, 134), (1, 80, 100)) if pressed else (TEAL_TOP, TEAL)
    c.fill(inside(body), vertical(top, bottom, 0, h))
    c.fill(lambda x, y: ring(body, 1.0)(x, y), solid((1, 70, 90), 0.9))
    return c


# --- Category row ------------------------------------------------------------------------------------------

def row_arrow():
    w, h = 8, 14
    c = Canvas(w, h)
    c.fill(stroke([(1.5, 1.5), (6, 7), (1.5, 12.5)], 2.0), solid((150, 156, 162)))
    return c


def row_line():
    w, h = 320, 1
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, solid((214, 218, 222)))
    return c


def pictures():
    yield "default_rcmd.png", default_tile()
    yield "search_bar_bg.png", search_bar_background()
    yield "search_input_l.png", field_left()
    yield "search_input_m.png", field_middle()
    yield "search_input_r.png", field_right()
    yield "btn_search_clear.png", clear_button()
    yield "btn_search_cancel.png", cancel_button(False)
    yield "btn_search_cancel_cl.png", cancel_button(True)
    yield "list_icon_arrow.png", row_arrow()
    yield "list_line.png", row_line()


if __name__ == "__main__":
    run(pictures())
