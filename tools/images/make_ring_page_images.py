#!/usr/bin/env python3
"""Draws the pictures of the ring pages into resources/images: the ring list's sort tab (its strip and the
"最热" / "最新" segments, each plain and selected), and the local library's tab strip, its selection bar and
its clear-all button.

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_ring_page_images.py [output folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import Canvas, TEAL, TEAL_DARK, TEAL_TOP, inside, ring, rounded_rect, run, solid, vertical  # noqa: E402


# --- The ring list's sort tab --------------------------------------------------------------------------------

def sort_strip():
    """The strip behind the two segments, 320 x 40, with a line under it."""
    w, h = 320, 40
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, vertical((250, 251, 252), (228, 231, 235), 0, h))
    c.fill(lambda x, y: 1.0 if y >= h - 1 else 0.0, solid((196, 200, 206)))
    return c


def sort_segment(left, selected):
    """One half of the segmented control (115 x 40; the segment itself 30 high, centred): the left half
    rounds its left corners, the right half its right ones."""
    w, h = 115, 40
    c = Canvas(w, h)
    corners = "tl bl" if left else "tr br"
    shape = rounded_rect(0.5, 5.5, w - 0.5, h - 5.5, 6, corners)
    if selected:
        c.fill(inside(shape), vertical(TEAL_TOP, TEAL, 5, h - 5))
    else:
        c.fill(inside(shape), vertical((255, 255, 255), (236, 238, 241), 5, h - 5))
    c.fill(ring(shape, 1.0), solid(TEAL_DARK if selected else (170, 176, 184)))
    return c


# --- The local library ---------------------------------------------------------------------------------------

def tab_strip():
    """Behind the two tabs, 320 x 44: the tabs' face with a divider between them."""
    w, h = 320, 44
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, vertical((252, 252, 253), (232, 235, 238), 0, h))
    c.fill(lambda x, y: 1.0 if 159.5 <= x < 160.5 and 8 <= y < 32 else 0.0, solid((196, 200, 206)))
    c.fill(lambda x, y: 1.0 if y >= h - 1 else 0.0, solid((196, 200, 206)))
    return c


def tab_mask():
    """The selection bar under the shown tab, 160 x 4."""
    w, h = 160, 4
    c = Canvas(w, h)
    c.fill(lambda x, y: 1.0, vertical(TEAL_TOP, TEAL_DARK, 0, h))
    return c


def clear_button(pressed):
    w, h = 300, 34
    c = Canvas(w, h)
    shape = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 7)
    top, bottom = ((190, 60, 52), (150, 36, 30)) if pressed else ((236, 98, 86), (200, 56, 46))
    c.fill(inside(shape), vertical(top, bottom, 0, h))
    c.fill(ring(shape, 1.0), solid((120, 30, 24), 0.8))
    return c


def pictures():
    yield "hot_table_bg.png", sort_strip()
    yield "hot_table_btn1_cr.png", sort_segment(True, False)
    yield "hot_table_btn1.png", sort_segment(True, True)
    yield "hot_table_btn2_cr.png", sort_segment(False, False)
    yield "hot_table_btn2.png", sort_segment(False, True)
    yield "local_tab_bg.png", tab_strip()
    yield "local_tab_mask.png", tab_mask()
    yield "btn_clear_all.png", clear_button(False)
    yield "btn_clear_all_cl.png", clear_button(True)


if __name__ == "__main__":
    run(pictures())
