#!/usr/bin/env python3
"""Draws the pictures of the ringtone maker page into resources/images: its two backgrounds (listening and
recording) with the microphone whose window the level bar fills, the level bar and its empty window, the two
glows around the microphone, the play, stop, playback, record and finish buttons, the record-again and help
buttons, the tip bubble, the help view's backdrop, the turning disc and the progress slider's track and
thumb.

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_maker_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import (  # noqa: E402
    Canvas, annulus, circle, coverage, inside, polygon, ring, rounded_rect, run, solid, stroke, union, vertical)

NAVY = (12, 30, 52)
TEAL = (8, 96, 118)
CYAN = (70, 200, 230)
RED = (220, 48, 48)
WHITE = (255, 255, 255)

# Where the page puts the level bar: the microphone's window.
WINDOW = (121, 322, 197, 384)


# --- Backgrounds ---------------------------------------------------------------------------------------------

def background(recording):
    w, h = 320, 460
    c = Canvas(w, h)
    top, bottom = ((70, 16, 24), (24, 8, 16)) if recording else (TEAL, NAVY)
    c.fill(lambda x, y: 1.0, vertical(top, bottom, 50, h))
    # Soft light behind the microphone.
    glow = RED if recording else CYAN

    def halo(x, y):
        d = math.hypot(x - 159, y - 353) / 150
        return max(0.0, 1 - d) ** 2 * 0.35
    c.fill(halo, solid(glow))
    # The panel of the name and the time.
    c.fill(inside(rounded_rect(6, 56, 314, 156, 8)), solid((0, 0, 0), 0.22))
    c.fill(ring(rounded_rect(6, 56, 314, 156, 8), 1.0), solid(WHITE, 0.12))
    # The microphone's head: a capsule around the level window, with a grille.
    x0, y0, x1, y1 = WINDOW
    head = rounded_rect(x0 - 12, y0 - 30, x1 + 12, y1 + 6, 40)
    c.fill(inside(head), vertical((205, 212, 222), (120, 128, 142), y0 - 30, y1 + 6))

    def grille(x, y):
        if y > y0 - 4:
            return 0.0
        return 0.55 * coverage(abs(((x - x0) % 8) - 4) - 1.0) * coverage(head(x, y) + 4)
    c.fill(grille, solid((60, 66, 78)))
    c.fill(ring(head, 2.0), solid((40, 44, 54), 0.9))
    # The yoke that holds it, down to the record button.
    c.fill(stroke([(x0 - 20, y1 - 24), (x0 - 20, y1 + 2), (159, y1 + 16), (x1 + 20, y1 + 2),
                   (x1 + 20, y1 - 24)], 4.0), solid((150, 158, 170), 0.95))
    if recording:
        # A red lamp above the head.
        c.fill(circle(159, y0 - 40, 5), solid(RED))
        c.fill(circle(159, y0 - 40, 10), solid(RED, 0.25))
    return c


def level_window():
    x0, y0, x1, y1 = WINDOW
    w, h = x1 - x0, y1 - y0
    c = Canvas(w, h)
    c.fill(inside(rounded_rect(0, 0, w, h, 6)), vertical((18, 22, 30), (44, 50, 62), 0, h, 0.95))

    def bars(x, y):
        return 0.25 * coverage(abs((y % 6) - 3) - 1.2)
    c.fill(lambda x, y: bars(x, y) * inside(rounded_rect(4, 2, w - 4, h - 2, 4))(x, y), solid(WHITE))
    return c


def level_bar():
    """The full bar; the page shows its lower part, as high as the level."""
    x0, y0, x1, y1 = WINDOW
    w, h = x1 - x0, y1 - y0
    c = Canvas(w, h)

    def paint(_x, y):
        t = 1 - y / h
        if t < 0.55:
            rgb = (60 + 300 * t, 210, 80)
        else:
            rgb = (240, 210 - 300 * (t - 0.55), 60)
        return tuple(max(0, min(255, v)) / 255.0 for v in rgb), 1.0

    def segments(x, y):
        return coverage(abs((y % 6) - 3) - 1.6) * inside(rounded_rect(4, 1, w - 4, h - 1, 4))(x, y)
    c.fill(segments, paint)
    return c


def glow(size, rgb, strength):
    c = Canvas(size, size)
    r = size / 2

    def shade(x, y):
        d = math.hypot(x - r, y - r) / r
        return max(0.0, 1 - d) ** 1.6 * strength
    c.fill(shade, solid(rgb))
    return c


def disc():
    n = 80
    c = Canvas(n, n)
    c.fill(circle(40, 40, 39), vertical((40, 40, 46), (14, 14, 18), 0, n))

    def grooves(x, y):
        d = math.hypot(x - 40, y - 40)
        return 0.25 * coverage(abs((d % 4) - 2) - 0.6) if 14 < d < 37 else 0.0
    c.fill(grooves, solid(WHITE))
    c.fill(circle(40, 40, 12), solid(CYAN))
    c.fill(circle(40, 40, 2.5), solid(NAVY))
    # A mark that shows the turn.
    c.fill(stroke([(40, 6), (40, 14)], 2.5), solid(WHITE, 0.8))
    return c


# --- Buttons ---------------------------------------------------------------------------------------------------

def round_button(w, h, glyph, face, pressed, disabled=False):
    c = Canvas(w, h)
    r = min(w, h) / 2 - 2
    cx, cy = w / 2, h / 2
    top, bottom = face
    if pressed:
        top, bottom = tuple(v * 0.7 for v in top), tuple(v * 0.7 for v in bottom)
    alpha = 0.45 if disabled else 1.0
    c.fill(circle(cx, cy, r), vertical(top, bottom, cy - r, cy + r, alpha))
    c.fill(annulus(cx, cy, r, r - 2), solid(WHITE, 0.55 * alpha))
    if glyph:
        c.fill(glyph(cx, cy, r), solid(WHITE, 0.95 * alpha))
    return c


def play_glyph(cx, cy, r):
    s = r * 0.45
    return polygon([(cx - s * 0.6, cy - s), (cx + s, cy), (cx - s * 0.6, cy + s)])


def stop_glyph(cx, cy, r):
    s = r * 0.36
    return inside(rounded_rect(cx - s, cy - s, cx + s, cy + s, 2))


def playback_glyph(cx, cy, r):
    s = r * 0.5
    arc = [(cx + s * math.cos(math.radians(a)), cy - s * math.sin(math.radians(a))) for a in range(40, 330, 10)]
    end = arc[-1]
    head = polygon([(end[0] - 5, end[1] - 4), (end[0] + 6, end[1] - 1), (end[0] - 1, end[1] + 7)])
    return union(stroke(arc, 3.0), head, play_glyph(cx + 1, cy, r * 0.55))


def check_glyph(cx, cy, r):
    s = r * 0.5
    return stroke([(cx - s, cy), (cx - s * 0.25, cy + s * 0.7), (cx + s, cy - s * 0.7)], 4.0)


def record_button(state):
    w, h = 80, 64
    c = Canvas(w, h)
    cx, cy, r = w / 2, h / 2, 29
    c.fill(circle(cx, cy, r), vertical((235, 238, 244), (150, 156, 170), cy - r, cy + r))
    c.fill(annulus(cx, cy, r, r - 1.5), solid((60, 64, 76)))
    inner = {"normal": (RED, 1.0), "pressed": ((150, 30, 30), 1.0), "selected": (RED, 1.0),
             "disabled": ((170, 120, 120), 0.55)}[state]
    if state == "selected":
        # Recording: the dot becomes a square with a ring of light around it.
        c.fill(annulus(cx, cy, r - 4, r - 8), solid(RED, 0.6))
        c.fill(inside(rounded_rect(cx - 10, cy - 10, cx + 10, cy + 10, 3)), solid(*inner))
    else:
        c.fill(circle(cx, cy, 18), solid(*inner))
    return c


def pill(w, h, face, pressed):
    c = Canvas(w, h)
    top, bottom = face
    if pressed:
        top, bottom = tuple(v * 0.7 for v in top), tuple(v * 0.7 for v in bottom)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, h / 2 - 1)
    c.fill(inside(shape), vertical(top, bottom, 0, h))
    c.fill(ring(shape, 1.2), solid(WHITE, 0.45))
    return c


def help_button(pressed):
    w, h = 40, 30
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    c.fill(circle(cx, cy, 12), solid(WHITE, 0.22 if pressed else 0.12))
    c.fill(annulus(cx, cy, 12, 10.6), solid(WHITE, 0.9))
    hook = [(cx - 4, cy - 3.5)] + [(cx + 4.2 * math.cos(math.radians(a)), cy - 4 - 4.2 * math.sin(math.radians(a)))
                                   for a in range(160, -100, -20)] + [(cx, cy + 2.5)]
    c.fill(stroke(hook, 2.2), solid(WHITE))
    c.fill(circle(cx, cy + 6.5, 1.5), solid(WHITE))
    return c


def tip_bubble():
    """A yellow note, stretched in the middle; its pointer sits under its middle."""
    w, h = 24, 18
    c = Canvas(w, h)
    c.fill(inside(rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 7)), vertical((255, 240, 150), (250, 205, 70), 0, h))
    c.fill(ring(rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 7), 1.0), solid((160, 120, 20), 0.8))
    return c


def help_backdrop():
    n = 32
    c = Canvas(n, n)
    c.fill(lambda x, y: 1.0, solid((6, 16, 28), 0.88))
    return c


def track(rgb, h=8):
    w = 20
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, h / 2 - 0.5)
    c.fill(inside(shape), vertical(tuple(min(255, v + 40) for v in rgb), rgb, 0, h))
    return c


def thumb():
    n = 22
    c = Canvas(n, n)
    c.fill(circle(11, 11, 10), vertical((255, 255, 255), (190, 198, 210), 1, 21))
    c.fill(annulus(11, 11, 10, 9), solid((60, 70, 90), 0.8))
    c.fill(circle(11, 11, 3.5), solid(CYAN))
    return c


GREY_FACE = ((90, 108, 130), (40, 54, 72))
TEAL_FACE = ((40, 190, 215), (4, 120, 150))
GREEN_FACE = ((90, 210, 120), (20, 140, 60))
ORANGE_FACE = ((250, 170, 70), (210, 110, 20))


def pictures():
    yield "record_bg.png", background(False)
    yield "record_bg2.png", background(True)
    yield "record_level_bg.png", level_window()
    yield "record_level.png", level_bar()
    yield "record_light.png", glow(192, CYAN, 0.55)
    yield "record_light_front.png", glow(132, (200, 245, 255), 0.8)
    yield "record_rotate.png", disc()
    for name, glyph, face in (("play", play_glyph, TEAL_FACE), ("stop", stop_glyph, GREY_FACE),
                              ("playback", playback_glyph, TEAL_FACE)):
        yield "record_btn_%s.png" % name, round_button(64, 56, glyph, face, False)
        yield "record_btn_%s_cl.png" % name, round_button(64, 56, glyph, face, True)
    yield "record_btn_done.png", round_button(64, 56, check_glyph, GREEN_FACE, False)
    yield "record_btn_done_cl.png", round_button(64, 56, check_glyph, GREEN_FACE, True)
    yield "record_btn_done_dis.png", round_button(64, 56, check_glyph, GREY_FACE, False, disabled=True)
    yield "record_btn_rec.png", record_button("normal")
    yield "record_btn_rec_cl.png", record_button("pressed")
    yield "record_btn_rec_sel.png", record_button("selected")
    yield "record_btn_rec_dis.png", record_button("disabled")
    yield "record_btn_redo.png", pill(64, 30, ORANGE_FACE, False)
    yield "record_btn_redo_cl.png", pill(64, 30, ORANGE_FACE, True)
    yield "record_btn_help.png", help_button(False)
    yield "record_btn_help_cl.png", help_button(True)
    yield "record_tips.png", tip_bubble()
    yield "record_help_bg.png", help_backdrop()
    yield "recording_bg.png", track((70, 80, 96))
    yield "recording_bg_cl.png", track((20, 170, 205))
    yield "recording_btn.png", thumb()


if __name__ == "__main__":
    run(pictures())
