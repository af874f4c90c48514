#!/usr/bin/env python3
"""Draws the pictures of the friends grid's person slots into resources/images: one icon per relation
(icon_0.png to icon_6.png: me, partner, father, mother, boss, friend A, friend B) and the add slot
(default_pic_add.png).

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_people_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import Canvas, coverage, inside, ring, rounded_rect, run, solid, vertical  # noqa: E402


SIZE = 80

# One colour per relation, top and bottom of the tile.
RELATIONS = [
    ((255, 170, 60), (235, 120, 20)),   # me
    ((250, 120, 160), (220, 60, 110)),  # partner
    ((90, 150, 230), (40, 90, 190)),    # father
    ((200, 120, 220), (150, 60, 180)),  # mother
    ((110, 120, 140), (60, 68, 84)),    # boss
    ((90, 200, 150), (30, 150, 100)),   # friend A
    ((100, 200, 220), (30, 140, 170)),  # friend B
]


def person(colours):
    c = Canvas(SIZE, SIZE)
    tile = rounded_rect(0.5, 0.5, SIZE - 0.5, SIZE - 0.5, 12)
    c.fill(inside(tile), vertical(colours[0], colours[1], 0, SIZE))
    # A head and shoulders in white.
    c.fill(lambda x, y: coverage(math.hypot(x - 40, y - 30) - 13), solid((255, 255, 255), 0.95))

    def shoulders(x, y):
        d = math.hypot((x - 40) / 25.0, (y - 70) / 22.0) - 1.0
        return coverage(d * 22.0) if y < 72 else 0.0
    c.fill(shoulders, solid((255, 255, 255), 0.95))
    c.fill(ring(tile, 1.0), solid((255, 255, 255), 0.5))
    return c


def add_slot():
    c = Canvas(SIZE, SIZE)
    tile = rounded_rect(0.5, 0.5, SIZE - 0.5, SIZE - 0.5, 12)
    c.fill(inside(tile), vertical((244, 244, 246), (220, 222, 228), 0, SIZE))
    c.fill(ring(tile, 1.5), solid((170, 174, 184), 1.0))
    bar = 3.5
    c.fill(lambda x, y: min(coverage(abs(x - 40) - bar), coverage(abs(y - 40) - 20)), solid((150, 154, 164), 1.0))
    c.fill(lambda x, y: min(coverage(abs(y - 40) - bar), coverage(abs(x - 40) - 20)), solid((150, 154, 164), 1.0))
    return c


def pictures():
    for i, colours in enumerate(RELATIONS):
        yield f"icon_{i}.png", person(colours)
    yield "default_pic_add.png", add_slot()


if __name__ == "__main__":
    run(pictures())
