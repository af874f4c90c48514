#!/usr/bin/env python3
"""Draws the pictures of the page framework into resources/images: the page background and top bar, the
back button, the ring row's pictures (default covers, kind and count icons, the downloaded and menu marks,
the play and pause buttons, the round play progress), the action menu row's faces, the pull-to-refresh
brand picture and arrow, and the check mark of the completion box.

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_page_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import (  # noqa: E402
    Canvas, TEAL, TEAL_DARK, TEAL_TOP, annulus, circle, coverage, inside, polygon, ring, rounded_rect, run, solid,
    stroke, union, vertical)

GREY_TEXT = (99, 100, 102)


# --- Page --------------------------------------------------------------------------------------------------

def page_background():
    """A light tile with a faint diagonal weave, tiled behind every page."""
    n = 32
    c = Canvas(n, n)
    c.fill(lambda x, y: 1.0, solid((238, 241, 244)))

    def weave(x, y):
        d = min((x + y) % 16, 16 - (x + y) % 16)
        return 0.6 * coverage(d - 0.6)
    c.fill(weave, solid((255, 255, 255), 0.9))
    return c


def top_bar():
    w, h = 320, 50
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, vertical(TEAL_TOP, TEAL, 0, h))
    c.fill(lambda x, y: 1.0 if y < 1 else 0.0, solid((255, 255, 255), 0.35))
    c.fill(lambda x, y: 1.0 if y >= h - 1 else 0.0, solid(TEAL_DARK))
    return c


def back_button(pressed):
    """A button with a point on its left side."""
    w, h = 56, 30
    c = Canvas(w, h)
    body = rounded_rect(9, 0.5, w - 0.5, h - 0.5, 5)
    tip = polygon([(0.8, h / 2), (13, 1), (13, h - 1)])
    shape = lambda x, y: max(coverage(body(x, y)), tip(x, y))  # noqa: E731
    top, bottom = ((2, 110, 134), (1, 80, 100)) if pressed else ((20, 150, 175), (3, 112, 136))
    c.fill(shape, vertical(top, bottom, 0, h))
    c.fill(lambda x, y: ring(body, 1.0)(x, y) if x > 12 else 0.0, solid((1, 70, 90), 0.9))
    return c


def check_mark():
    n = 37
    c = Canvas(n, n)
    c.fill(stroke([(7, 19), (15, 28), (30, 9)], 5.0), solid((255, 255, 255)))
    return c


# --- Ring row ----------------------------------------------------------------------------------------------

def cover(top, bottom, glyph):
    n = 42
    c = Canvas(n, n)
    c.fill(inside(rounded_rect(0, 0, n, n, 5)), vertical(top, bottom, 0, n))
    c.fill(glyph, solid((255, 255, 255), 0.92))
    return c


def note_glyph():
    head = lambda x, y: coverage((math.hypot((x - 17) / 5.5, (y - 29) / 4.2) - 1) * 4.5)  # noqa: E731
    head2 = lambda x, y: coverage((math.hypot((x - 29) / 5.5, (y - 26) / 4.2) - 1) * 4.5)  # noqa: E731
    stems = union(stroke([(21.5, 28), (21.5, 11)], 2.2), stroke([(33.5, 25), (33.5, 8)], 2.2),
                  stroke([(21.5, 11.5), (33.5, 8.5)], 3.2))
    return union(head, head2, stems)


def phone_glyph(cx, cy, s):
    """A handset: a thick upper arc with a round ear and mouth piece at its ends."""
    ox, oy = cx, cy + s * 0.55
    arc = [(ox + s * math.cos(math.radians(a)), oy - s * math.sin(math.radians(a))) for a in range(25, 160, 5)]
    ends = [circle(ox + s * math.cos(math.radians(a)), oy - s * math.sin(math.radians(a)) + s * 0.12, s * 0.36)
            for a in (25, 155)]
    return union(stroke(arc, s * 0.42), *ends)


def bubble_glyph(cx, cy, w, h):
    body = rounded_rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, h / 2.6)
    tail = polygon([(cx - w * 0.25, cy + h * 0.3), (cx - w * 0.05, cy + h * 0.4), (cx - w * 0.38, cy + h * 0.75)])
    return lambda x, y: max(coverage(body(x, y)), tail(x, y))


def small_icon(glyph, colour, n=10):
    c = Canvas(n, n)
    c.fill(glyph, solid(colour))
    return c


def hot_icon():
    """A small flame."""
    def flame(x, y):
        u, v = x - 5, y - 6
        d = math.hypot(u * 1.3, max(0.0, v) * 1.0) - 3.6 if v > 0 else abs(u) * 1.3 - (3.6 + v * 0.9)
        return coverage(d)
    return small_icon(flame, (240, 110, 40))


def listen_icon():
    """Head phones."""
    band = lambda x, y: coverage(abs(math.hypot(x - 5, y - 6) - 3.6) - 0.7) if y < 6.5 else 0.0  # noqa: E731
    cups = union(inside(rounded_rect(0.6, 5.5, 3.2, 9.6, 1)), inside(rounded_rect(6.8, 5.5, 9.4, 9.6, 1)))
    return small_icon(union(band, cups), (70, 140, 210))


def down_mark():
    """On the phone: a green disc with a white tick."""
    n = 16
    c = Canvas(n, n)
    c.fill(circle(8, 8, 7.5), vertical((110, 205, 90), (50, 160, 50), 0, n))
    c.fill(stroke([(4.3, 8.3), (7, 11), (11.8, 5.2)], 2.0), solid((255, 255, 255)))
    return c


def menu_mark():
    """A small point under the ring's picture, towards the menu row below it."""
    c = Canvas(14, 7)
    c.fill(polygon([(0, 7), (7, 0.5), (14, 7)]), solid((58, 62, 70)))
    return c


def play_button():
    c = Canvas(18, 18)
    c.fill(polygon([(5, 3), (15, 9), (5, 15)]), solid((255, 255, 255)))
    return c


def pause_button():
    c = Canvas(18, 18)
    c.fill(union(inside(rounded_rect(4, 3, 7.5, 15, 1)), inside(rounded_rect(10.5, 3, 14, 15, 1))),
           solid((255, 255, 255)))
    return c


def play_ring(bright):
    """The round progress: a plain ring under a bright one that shows the part played."""
    n = 34
    c = Canvas(n, n)
    if bright:
        c.fill(annulus(17, 17, 16.5, 13), vertical((255, 200, 60), (245, 120, 30), 0, n))
    else:
        c.fill(annulus(17, 17, 16.5, 13), solid((255, 255, 255), 0.55))
    return c


# --- Action menu row -----------------------------------------------------------------------------------------

def menu_background():
    c = Canvas(8, 40)
    c.fill(lambda x, y: 1.0, vertical((66, 70, 80), (40, 43, 50), 0, 40))
    c.fill(lambda x, y: 1.0 if y < 1.5 else 0.0, solid((20, 22, 26)))
    return c


def menu_button(pressed):
    """17 points wide: the left and right 8 are the caps, the middle point stretches."""
    w, h = 17, 28
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 6)
    top, bottom = ((2, 110, 134), (1, 82, 102)) if pressed else ((34, 176, 200), (4, 128, 152))
    c.fill(inside(shape), vertical(top, bottom, 0, h))
    c.fill(ring(shape, 1.0), solid((10, 40, 50), 0.8))
    return c


def progress_track():
    w, h = 190, 10
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 4.5)
    c.fill(inside(shape), vertical((18, 20, 24), (60, 64, 72), 0, h))
    return c


def progress_bar():
    w, h = 190, 10
    c = Canvas(w, h)
    shape = rounded_rect(1, 1, w - 1, h - 1, 4)
    c.fill(inside(shape), vertical((120, 230, 250), (10, 160, 190), 1, h - 1))
    return c


def cancel_button():
    n = 20
    c = Canvas(n, n)
    c.fill(circle(10, 10, 9.5), solid((230, 80, 70)))
    c.fill(union(stroke([(6.5, 6.5), (13.5, 13.5)], 2.2), stroke([(13.5, 6.5), (6.5, 13.5)], 2.2)),
           solid((255, 255, 255)))
    return c


# --- Pull to refresh -----------------------------------------------------------------------------------------

def brand_picture():
    """The emblem above a list being pulled: a bell between sound waves, in the page's greys and teal."""
    w, h = 180, 110
    c = Canvas(w, h)
    cx, cy = 90, 52
    bell = lambda x, y: coverage(max(abs(x - cx) - (10 + (y - (cy - 22)) * 0.42), (cy - 22) - y, y - (cy + 14)))  # noqa: E731
    dome = circle(cx, cy - 20, 10.5)
    rim = inside(rounded_rect(cx - 27, cy + 12, cx + 27, cy + 18, 3))
    clapper = circle(cx, cy + 22, 5)
    c.fill(union(bell, dome, rim), vertical(TEAL_TOP, TEAL_DARK, cy - 32, cy + 18, 0.85))
    c.fill(clapper, solid(TEAL_DARK, 0.85))
    for i, r in enumerate((42, 56, 70)):
        alpha = 0.55 - 0.15 * i

        def wave(x, y, r=r):
            a = math.atan2(y - cy, x - cx)
            side = abs(math.cos(a)) > 0.78
            return coverage(abs(math.hypot(x - cx, y - cy) - r) - 1.6) if side else 0.0
        c.fill(wave, solid(GREY_TEXT, alpha))
    return c


def refresh_arrow():
    """The arrow beside the pull text: down at rest, turned round when releasing would reload."""
    n = 22
    c = Canvas(n, n)
    c.fill(union(stroke([(11, 2.5), (11, 16)], 3.0), polygon([(4.5, 12.5), (17.5, 12.5), (11, 20.5)])),
           solid(GREY_TEXT))
    return c


def pictures():
    yield "bg.png", page_background()
    yield "top_bg.png", top_bar()
    yield "btn_back.png", back_button(False)
    yield "btn_back_cl.png", back_button(True)
    yield "37x-Checkmark.png", check_mark()
    # The ring row.
    yield "default_pic_3.png", cover((90, 160, 240), (30, 100, 200), phone_glyph(22, 20, 8.5))
    yield "default_pic_4.png", cover((110, 210, 120), (40, 150, 70), bubble_glyph(21, 19, 24, 17))
    yield "default_pic_b.png", cover((180, 130, 230), (110, 70, 180), note_glyph())
    yield "list_icon_phone.png", small_icon(phone_glyph(5.5, 4.5, 2.6), (60, 120, 210))
    yield "list_icon_msg.png", small_icon(bubble_glyph(5, 4.5, 9, 6.5), (50, 160, 80))
    yield "list_icon_hot.png", hot_icon()
    yield "list_icon_listen.png", listen_icon()
    yield "list_icon_down.png", down_mark()
    yield "list_menu_mark.png", menu_mark()
    yield "list_btn_play.png", play_button()
    yield "list_btn_pause.png", pause_button()
    yield "list_play_bg.png", play_ring(False)
    yield "list_play_bg_cl.png", play_ring(True)
    # The action menu row.
    yield "menu_bg.png", menu_background()
    yield "menu_btn.png", menu_button(False)
    yield "menu_btn_cl.png", menu_button(True)
    yield "menu_pro_max.png", progress_track()
    yield "menu_pro_min.png", progress_bar()
    yield "menu_btn_cancel.png", cancel_button()
    # Pull to refresh.
    yield "icon_yembra.png", brand_picture()
    yield "icon_f5_1.png", refresh_arrow()


if __name__ == "__main__":
    run(pictures())
