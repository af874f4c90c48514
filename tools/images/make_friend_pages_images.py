#!/usr/bin/env python3
"""Draws the pictures of the people pages into resources/images: the contact row's default picture and
selection mark, the friends grid's default picture, frame and delete button, the chips' delete button, the
contact picker's search bar, the friend detail page's card and buttons, and the thirty built-in avatars
(1.jpg to 30.jpg, 75 by 75), which are drawn as PNG and turned into JPEG by ffmpeg (scripts/setup installs it).

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_friend_pages_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import (  # noqa: E402
    Canvas, circle_distance, coverage, inside, ring, rounded_rect, run, segment_distance, solid, vertical)


def cross(c, cx, cy, half, width, rgb):
    """An x of two strokes through (cx, cy)."""
    def shape(x, y):
        d = min(segment_distance(x, y, cx - half, cy - half, cx + half, cy + half),
                segment_distance(x, y, cx - half, cy + half, cx + half, cy - half))
        return coverage(d - width / 2)
    c.fill(shape, solid(rgb))


def head_and_shoulders(c, cx, top, scale, rgb, alpha=0.95):
    c.fill(lambda x, y: coverage(math.hypot(x - cx, y - (top + 13 * scale)) - 12 * scale), solid(rgb, alpha))

    def shoulders(x, y):
        d = math.hypot((x - cx) / (24.0 * scale), (y - (top + 50 * scale)) / (20.0 * scale)) - 1.0
        return coverage(d * 20.0 * scale) if y < top + 52 * scale else 0.0
    c.fill(shoulders, solid(rgb, alpha))


# --- Rows and grid ------------------------------------------------------------------------------------------

def phone_default():
    c = Canvas(64, 64)
    tile = rounded_rect(0.5, 0.5, 63.5, 63.5, 8)
    c.fill(inside(tile), vertical((214, 220, 228), (178, 186, 198), 0, 64))
    head_and_shoulders(c, 32, 8, 0.95, (255, 255, 255))
    c.fill(ring(tile, 1.0), solid((150, 158, 170), 0.6))
    return c


def contact_sel():
    c = Canvas(22, 22)
    disc = circle_distance(11, 11, 10)
    c.fill(inside(disc), vertical((120, 200, 70), (60, 150, 30), 1, 21))
    c.fill(ring(disc, 1.0), solid((40, 110, 20), 0.8))

    def tick(x, y):
        d = min(segment_distance(x, y, 6, 11.5, 9.5, 15), segment_distance(x, y, 9.5, 15, 16, 7.5))
        return coverage(d - 1.3)
    c.fill(tick, solid((255, 255, 255)))
    return c


def default_pic_p():
    c = Canvas(80, 80)
    tile = rounded_rect(0.5, 0.5, 79.5, 79.5, 12)
    c.fill(inside(tile), vertical((200, 208, 220), (150, 160, 176), 0, 80))
    head_and_shoulders(c, 40, 14, 1.1, (255, 255, 255))
    return c


def default_icon_new():
    """The frame over a grid picture: the picture shows through a rounded hole at (5, 3, 60, 60)."""
    c = Canvas(70, 70)
    hole = rounded_rect(5, 3, 65, 63, 10)

    def shadow(x, y):
        # Outside the hole only, fading over 3 points below its edge.
        return max(0.0, 1.0 - abs(hole(x, y - 1.5)) / 3.0) if hole(x, y) > 0 else 0.0

    def rim(x, y):
        return min(coverage(-hole(x, y)), coverage(hole(x, y) - 2.5))
    c.fill(shadow, solid((0, 0, 0), 0.25))
    c.fill(rim, solid((255, 255, 255), 0.95))
    return c


def uer_btn_delete():
    c = Canvas(27, 27)
    disc = circle_distance(13.5, 13.5, 11.5)
    c.fill(inside(disc), vertical((240, 80, 70), (200, 30, 30), 2, 25))
    c.fill(ring(disc, 2.0), solid((255, 255, 255)))
    cross(c, 13.5, 13.5, 4.2, 2.4, (255, 255, 255))
    return c


def phone_dlt():
    c = Canvas(14, 14)
    c.fill(inside(circle_distance(7, 7, 6.5)), solid((120, 128, 140)))
    cross(c, 7, 7, 2.6, 1.5, (255, 255, 255))
    return c


# --- Search bar ---------------------------------------------------------------------------------------------

# The bar and the field's three parts are the online library's (make_library_images.py).


def search_clear():
    c = Canvas(19, 19)
    c.fill(inside(circle_distance(9.5, 9.5, 8.5)), solid((170, 176, 186)))
    cross(c, 9.5, 9.5, 3.2, 1.8, (255, 255, 255))
    return c


# --- Friend detail --------------------------------------------------------------------------------------------

def friend_line_bg():
    c = Canvas(40, 40)
    card = rounded_rect(6.5, 2.5, 33.5, 37.5, 8)
    c.fill(inside(card), vertical((255, 255, 255), (244, 246, 250), 2, 38))
    c.fill(ring(card, 1.0), solid((196, 202, 212)))
    return c


def friend_btn_set(pressed):
    c = Canvas(64, 30)
    body = rounded_rect(0.5, 0.5, 63.5, 29.5, 6)
    top, bottom = ((250, 150, 60), (225, 100, 20)) if not pressed else ((215, 110, 30), (190, 80, 10))
    c.fill(inside(body), vertical(top, bottom, 0, 30))
    c.fill(ring(body, 1.0), solid((170, 70, 10), 0.8))
    return c


def friend_btn_play(playing):
    c = Canvas(30, 30)
    disc = circle_distance(15, 15, 13.5)
    c.fill(inside(disc), vertical((110, 170, 230), (50, 110, 190), 1, 29))
    c.fill(ring(disc, 1.0), solid((40, 80, 150), 0.8))
    if playing:
        c.fill(lambda x, y: 1.0 if 10 <= x <= 13.5 and 9 <= y <= 21 else 0.0, solid((255, 255, 255)))
        c.fill(lambda x, y: 1.0 if 16.5 <= x <= 20 and 9 <= y <= 21 else 0.0, solid((255, 255, 255)))
    else:
        def triangle(x, y):
            return 1.0 if 11.5 <= x <= 21.5 and abs(y - 15) <= (21.5 - x) * 0.6 else 0.0
        c.fill(triangle, solid((255, 255, 255)))
    return c


def friend_btn_edit():
    c = Canvas(30, 30)
    body = rounded_rect(0.5, 0.5, 29.5, 29.5, 6)
    c.fill(inside(body), vertical((252, 252, 252), (222, 226, 232), 0, 30))
    c.fill(ring(body, 1.0), solid((150, 156, 168)))
    # A pencil from the lower left to the upper right.
    c.fill(lambda x, y: coverage(segment_distance(x, y, 9, 21, 20, 10) - 2.4), solid((90, 110, 140)))
    c.fill(lambda x, y: coverage(segment_distance(x, y, 7.5, 22.5, 9, 21) - 1.2), solid((60, 60, 60)))
    return c


# --- The built-in avatars -------------------------------------------------------------------------------------

BACKGROUNDS = [
    ((255, 196, 120), (240, 140, 60)), ((140, 200, 255), (70, 140, 230)), ((170, 230, 160), (90, 180, 90)),
    ((250, 170, 200), (220, 100, 150)), ((210, 180, 250), (150, 110, 220)), ((255, 230, 130), (230, 190, 50)),
]
SKINS = [(255, 224, 196), (240, 200, 160), (210, 160, 120), (250, 214, 180), (190, 140, 100)]
HAIRS = [(60, 40, 30), (20, 20, 24), (150, 90, 40), (230, 190, 90), (120, 60, 40), (90, 90, 100)]


def avatar(i):
    size = 75
    c = Canvas(size, size)
    top, bottom = BACKGROUNDS[i % len(BACKGROUNDS)]
    c.fill(lambda x, y: 1.0, vertical(top, bottom, 0, size))
    skin = SKINS[i % len(SKINS)]
    hair = HAIRS[(i * 7) % len(HAIRS)]
    shirt = BACKGROUNDS[(i + 3) % len(BACKGROUNDS)][1]
    cx, cy = 37.5, 33.0
    # Shoulders, then the face, the hair (three styles) and the eyes and smile.
    c.fill(lambda x, y: coverage((math.hypot((x - cx) / 30.0, (y - 82) / 26.0) - 1.0) * 26.0),
           solid(shirt))
    face = circle_distance(cx, cy, 17)
    c.fill(inside(face), solid(skin))
    style = i % 3
    if style == 0:
        c.fill(lambda x, y: coverage(face(x, y + 3)) if y < cy - 4 else 0.0, solid(hair))
    elif style == 1:
        # Long hair around the face, which is drawn again over it.
        c.fill(lambda x, y: coverage(circle_distance(cx, cy - 4, 19)(x, y)) if y < cy + 10 else 0.0, solid(hair))
        c.fill(lambda x, y: coverage(face(x, y)) if y >= cy - 6 and abs(x - cx) <= 14 else 0.0, solid(skin))
    else:
        c.fill(lambda x, y: coverage(circle_distance(cx, cy - 14, 9)(x, y)), solid(hair))
        c.fill(lambda x, y: coverage(face(x, y + 2)) if y < cy - 6 else 0.0, solid(hair))
    for ex in (cx - 6, cx + 6):
        c.fill(inside(circle_distance(ex, cy + 1, 1.9)), solid((40, 30, 30)))

    def smile(x, y):
        d = abs(math.hypot(x - cx, y - (cy + 2)) - 8.0)
        return coverage(d - 0.9) if y > cy + 6 else 0.0
    c.fill(smile, solid((170, 60, 60)))
    return c


def pictures():
    yield "phone_default.png", phone_default()
    yield "contact_sel.png", contact_sel()
    yield "default_pic_p.png", default_pic_p()
    yield "default_icon_new.png", default_icon_new()
    yield "uer_btn_delete.png", uer_btn_delete()
    yield "phone_dlt.png", phone_dlt()
    yield "search_clear.png", search_clear()
    yield "friend_line_bg.png", friend_line_bg()
    yield "friend_btn_set.png", friend_btn_set(False)
    yield "friend_btn_set_cl.png", friend_btn_set(True)
    yield "friend_btn_play.png", friend_btn_play(False)
    yield "friend_btn_stop.png", friend_btn_play(True)
    yield "friend_btn_edit.png", friend_btn_edit()


if __name__ == "__main__":
    run(pictures(), ((f"{i + 1}.jpg", avatar(i)) for i in range(30)))
