"""The drawing helpers shared by the make_*_images.py scripts, which draw the application's pictures into
resources/images with the standard library only.

Shapes are filled from signed distances (which gives smooth edges without supersampling), composited in
straight RGBA, and written as 8-bit RGBA PNG with zlib and struct. A script imports this module by its own
folder, so that it runs from anywhere: python3 tools/images/make_X_images.py [output folder]
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "images"))


class Canvas:
    """A picture in straight RGBA (0..1 floats), filled shape by shape."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, rgb, alpha):
        """Source-over of one straight-alpha colour onto the pixel."""
        if alpha <= 0:
            return
        p = self.px[y * self.width + x]
        da = p[3]
        oa = alpha + da * (1 - alpha)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * alpha + p[i] * da * (1 - alpha)) / oa
        p[3] = oa

    def fill(self, shape, paint):
        """shape(x, y) gives coverage 0..1 at the pixel centre; paint(x, y) gives (rgb, alpha)."""
        for y in range(self.height):
            for x in range(self.width):
                c = shape(x + 0.5, y + 0.5)
                if c <= 0:
                    continue
                rgb, a = paint(x + 0.5, y + 0.5)
                self.blend(x, y, rgb, a * c)

    def png(self):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                p = self.px[y * self.width + x]
                rows.extend(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                + chunk(b"IEND", b""))


def coverage(distance):
    """Coverage of a pixel whose centre lies `distance` outside an edge (negative inside)."""
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_rect(x0, y0, x1, y1, r, corners="tl tr bl br"):
    """Signed distance to a rectangle whose listed corners are rounded with radius r."""
    cs = corners.split()

    def sdf(x, y):
        rx = r if ((x < (x0 + x1) / 2 and ("tl" in cs if y < (y0 + y1) / 2 else "bl" in cs))
                   or (x >= (x0 + x1) / 2 and ("tr" in cs if y < (y0 + y1) / 2 else "br" in cs))) else 0
        cx = min(max(x, x0 + rx), x1 - rx)
        cy = min(max(y, y0 + rx), y1 - rx)
        dx, dy = x - cx, y - cy
        if rx > 0 and (x < x0 + rx or x > x1 - rx) and (y < y0 + rx or y > y1 - rx):
            return math.hypot(dx, dy) - rx
        return max(x0 - x, x - x1, y0 - y, y - y1)

    return sdf


def inside(sdf):
    return lambda x, y: coverage(sdf(x, y))


def ring(sdf, width):
    """The band of the given width just inside the shape's edge."""
    return lambda x, y: min(coverage(sdf(x, y)), coverage(-(sdf(x, y) + width)))


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def vertical(top, bottom, y0, y1, alpha=1.0):
    """A vertical gradient paint between two 0..255 colours."""
    def paint(_x, y):
        t = max(0.0, min(1.0, (y - y0) / max(1e-9, (y1 - y0))))
        return tuple(c / 255.0 for c in mix(top, bottom, t)), alpha
    return paint


def solid(rgb, alpha=1.0):
    c = tuple(v / 255.0 for v in rgb)
    return lambda _x, _y: (c, alpha)


# The application's teal, shared by the page framework and the ring pages.
TEAL_TOP = (36, 186, 210)
TEAL = (4, 150, 176)
TEAL_DARK = (2, 104, 128)


# --- Shapes --------------------------------------------------------------------------------------------------

def circle(cx, cy, r):
    """Coverage of a disc."""
    return lambda x, y: coverage(math.hypot(x - cx, y - cy) - r)


def circle_distance(cx, cy, r):
    """Signed distance to a disc's edge, for inside() and ring()."""
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def annulus(cx, cy, r_out, r_in):
    return lambda x, y: min(coverage(math.hypot(x - cx, y - cy) - r_out),
                            coverage(r_in - math.hypot(x - cx, y - cy)))


def polygon(points):
    """Coverage of a convex polygon given clockwise on the screen (y down)."""
    edges = list(zip(points, points[1:] + points[:1]))

    def shape(x, y):
        d = -1e9
        for (ax, ay), (bx, by) in edges:
            nx, ny = by - ay, ax - bx  # outward normal of a clockwise edge in y-down coordinates
            ln = math.hypot(nx, ny)
            d = max(d, ((x - ax) * nx + (y - ay) * ny) / ln)
        return coverage(d)
    return shape


def stroke(points, width):
    """A polyline of the given width."""
    segs = list(zip(points, points[1:]))

    def shape(x, y):
        return coverage(min(segment_distance(x, y, *a, *b) for a, b in segs) - width / 2)
    return shape


def union(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


# --- Writing -------------------------------------------------------------------------------------------------

def output_folder():
    """The folder named on the command line, or resources/images."""
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(out, exist_ok=True)
    return out


def write_pngs(out, pictures):
    """Writes (name, canvas) pairs as PNG, drawing each as it comes."""
    for name, canvas in pictures:
        with open(os.path.join(out, name), "wb") as f:
            f.write(canvas.png())
        print(f"{name} {canvas.width}x{canvas.height}")


def write_jpegs(out, pictures):
    """Writes (name.jpg, canvas) pairs as JPEG: each is written as PNG first and turned into JPEG by ffmpeg,
    which scripts/setup installs."""
    with tempfile.TemporaryDirectory() as work:
        for name, canvas in pictures:
            png = os.path.join(work, os.path.splitext(name)[0] + ".png")
            with open(png, "wb") as f:
                f.write(canvas.png())
            target = os.path.join(out, name)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", png, "-q:v", "3", target], check=True)
            print(f"{name} {canvas.width}x{canvas.height}")


def run(pictures, jpegs=()):
    """What every script runs: its PNG pictures, then its JPEG ones, into the output folder."""
    out = output_folder()
    write_pngs(out, pictures)
    write_jpegs(out, jpegs)
