#!/usr/bin/env python3
"""Draws the pictures of the account side into resources/images: the settings rows' icons, arrow, logout
mark and action button, the help page's dots, the feedback page's send button, and the other-apps rows'
button faces and default icon. The help pictures themselves are the guide's (make_shell_images.py).

It uses the drawing helpers of drawing.py (standard library only).
Run it from anywhere: python3 tools/images/make_account_images.py [output folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from drawing import (  # noqa: E402
    Canvas, annulus, circle, coverage, inside, polygon, ring, rounded_rect, run, solid, stroke, union, vertical)


WHITE = (255, 255, 255)


def icon(top, bottom, glyph):
    """A settings row's icon: a rounded tile of 30 points with a white glyph."""
    n = 30
    c = Canvas(n, n)
    c.fill(inside(rounded_rect(0.5, 0.5, n - 0.5, n - 0.5, 6)), vertical(top, bottom, 0, n))
    c.fill(lambda x, y: 0.18 if y < 13 else 0.0, solid(WHITE))
    c.fill(glyph, solid(WHITE, 0.95))
    return c


def envelope():
    box = rounded_rect(6, 9, 24, 21, 2)
    return union(lambda x, y: ring(box, 1.6)(x, y), stroke([(7, 10), (15, 16.5), (23, 10)], 1.6))


def bubble():
    body = rounded_rect(6, 7, 24, 19, 5)
    tail = polygon([(10, 17), (15, 18), (8, 24)])
    return lambda x, y: max(coverage(body(x, y)), tail(x, y))


def wifi():
    arcs = [lambda x, y, r=r: annulus(15, 22, r + 0.9, r - 0.9)(x, y) * (1.0 if y < 22 - abs(x - 15) * 0.55 else 0.0)
            for r in (5.5, 10, 14.5)]
    return union(circle(15, 22, 2), *arcs)


def weibo():
    """An eye-shaped mark with a pupil: the Weibo row."""
    eye = lambda x, y: coverage((math.hypot((x - 14) / 9.5, (y - 17) / 6.5) - 1) * 6)  # noqa: E731
    pupil = lambda x, y: 1 - coverage((math.hypot(x - 13, y - 17.5) - 2.6))  # noqa: E731
    return union(lambda x, y: eye(x, y) * pupil(x, y), stroke([(19, 7.5), (23, 9), (24, 13)], 1.5))


def folder():
    body = rounded_rect(6, 11, 24, 22, 2)
    tab = rounded_rect(6, 8, 14, 13, 2)
    return lambda x, y: max(coverage(body(x, y)), coverage(tab(x, y)))


def download():
    return union(stroke([(15, 6), (15, 17)], 2.2), polygon([(9.5, 14), (20.5, 14), (15, 20)]),
                 stroke([(7, 20), (7, 23.5), (23, 23.5), (23, 20)], 2.0))


def gear():
    def shape(x, y):
        a = math.atan2(y - 15, x - 15)
        r = 7.5 + 1.6 * (1 if math.cos(a * 8) > 0 else -1) * 0.9
        return coverage(math.hypot(x - 15, y - 15) - r) * (1 - coverage(math.hypot(x - 15, y - 15) - 3))
    return shape


def question():
    hook = [(15 + 4.5 * math.cos(math.radians(a)), 11.5 - 4.5 * math.sin(math.radians(a)))
                             for a in range(180, -91, -15)] + [(15, 19)]
    return union(stroke(hook, 2.3), circle(15, 23, 1.6))


def info():
    return union(circle(15, 8.5, 1.9), stroke([(15, 13), (15, 23)], 2.6), stroke([(12.5, 13), (15, 13)], 2.0),
                 stroke([(12, 23), (18, 23)], 2.0))


def arrow():
    """The row's arrow: a grey chevron."""
    n = 20
    c = Canvas(n, n)
    c.fill(stroke([(7.5, 4.5), (13, 10), (7.5, 15.5)], 2.6), solid((150, 152, 156)))
    return c


def logout():
    """The logout row's mark: a power sign on a white disc."""
    n = 30
    c = Canvas(n, n)
    c.fill(inside(lambda x, y: math.hypot(x - 15, y - 15) - 14), solid(WHITE, 0.95))
    ring_part = lambda x, y: annulus(15, 16, 8.2, 6.2)(x, y) * (0.0 if (y < 14 and abs(x - 15) < 4) else 1.0)  # noqa: E731
    c.fill(union(ring_part, stroke([(15, 6.5), (15, 15)], 2.2)), solid((4, 150, 176)))
    return c


def button(w, h, top, bottom, edge):
    c = Canvas(w, h)
    body = rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 6)
    c.fill(inside(body), vertical(top, bottom, 0, h))
    c.fill(lambda x, y: inside(body)(x, y) * (0.2 if y < h * 0.45 else 0.0), solid(WHITE))
    c.fill(ring(body, 1.0), solid(edge, 0.9))
    return c


def dot(colour, alpha):
    n = 10
    c = Canvas(n, n)
    c.fill(circle(5, 5, 3.6), solid(colour, alpha))
    return c


def app_icon():
    """An app without its own icon yet: a grey tile with a rounded square outline."""
    n = 40
    c = Canvas(n, n)
    c.fill(inside(rounded_rect(0.5, 0.5, n - 0.5, n - 0.5, 8)), vertical((214, 218, 224), (186, 191, 199), 0, n))
    c.fill(ring(rounded_rect(11, 11, 29, 29, 4), 2.2), solid(WHITE, 0.9))
    return c


def pictures():
    yield "more_icon_msg.png", icon((120, 200, 100), (60, 150, 50), bubble())
    yield "more_icon_wifi.png", icon((80, 170, 240), (30, 110, 200), wifi())
    yield "more_icon_wb.png", icon((250, 120, 100), (215, 60, 50), weibo())
    yield "more_icon_fcache.png", icon((250, 190, 80), (225, 140, 30), folder())
    yield "more_icon_dl.png", icon((40, 190, 200), (4, 140, 160), download())
    yield "more_icon_set.png", icon((150, 155, 165), (100, 105, 115), gear())
    yield "more_icon_help.png", icon((160, 120, 230), (110, 70, 190), question())
    yield "more_icon_email.png", icon((90, 150, 240), (40, 90, 200), envelope())
    yield "more_icon_about.png", icon((60, 190, 160), (20, 140, 110), info())
    yield "more_icon_next.png", arrow()
    yield "user_icon_logout.png", logout()
    yield "more_btn_action.png", button(70, 30, (36, 186, 210), (4, 150, 176), (2, 104, 128))
    yield "more_btn_action_cl.png", button(70, 30, (4, 130, 156), (2, 100, 124), (1, 80, 100))
    yield "icon_page.png", dot((120, 124, 130), 0.55)
    yield "icon_page_cl.png", dot((4, 150, 176), 1.0)
    yield "btn_bgnew.png", button(40, 40, (36, 186, 210), (4, 150, 176), (2, 104, 128))
    yield "apps_btn_buy.png", button(64, 28, (120, 200, 90), (60, 150, 50), (40, 110, 30))
    yield "apps_btn_buy_cl.png", button(64, 28, (60, 150, 50), (40, 115, 35), (30, 90, 20))
    yield "apps_btn_open.png", button(64, 28, (255, 170, 80), (235, 120, 30), (180, 80, 10))
    yield "apps_btn_open_cl.png", button(64, 28, (225, 120, 40), (195, 90, 20), (150, 60, 5))
    yield "apps_icon_default.png", app_icon()


if __name__ == "__main__":
    run(pictures())
