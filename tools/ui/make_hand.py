#!/usr/bin/env python3
"""Draws the lessons' pointing hand (assets/ui/hand.png): a cartoon hand pointing down, white with a dark
outline and a light cuff, on a transparent ground. The fingertip sits at the bottom centre of the picture.

Each part is a signed distance field; a part is painted over the ones before it with its own outline, so the
thumb reads behind the palm and the folded fingers in front of it. One sample per pixel, antialiased by the distance.

    python3 tools/ui/make_hand.py [OUT_FILE]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pngfile import write_png  # noqa: E402

SIZE = 256
OUTLINE = 0.026  # of the picture's width
INK = (0x3D, 0x46, 0x60)
SKIN = (0xFF, 0xFF, 0xFF)
CUFF = (0x8F, 0xB4, 0xF0)
SHADOW = (0x1E, 0x24, 0x3A, 0.30)


def capsule(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def rounded_box(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def smooth_union(a, b, k):
    def d(x, y):
        da, db = a(x, y), b(x, y)
        h = max(0.0, min(1.0, 0.5 + 0.5 * (db - da) / k))
        return db + (da - db) * h - k * h * (1 - h)
    return d


def union(*parts):
    return lambda x, y: min(p(x, y) for p in parts)


# The parts, in picture units (0..1, y down), back to front; the picture is shifted by SHIFT_X so the
# index finger is centred.
SHIFT_X = 0.10
palm = rounded_box(0.26, 0.14, 0.78, 0.56, 0.14)
index = capsule(0.40, 0.40, 0.40, 0.875, 0.095)
body = smooth_union(palm, index, 0.05)
cuff = rounded_box(0.27, 0.02, 0.77, 0.19, 0.05)
folded = [capsule(0.50, 0.50, 0.66, 0.50, 0.075),
          capsule(0.53, 0.40, 0.72, 0.40, 0.07),
          capsule(0.56, 0.30, 0.73, 0.30, 0.065)]
thumb = capsule(0.34, 0.30, 0.17, 0.45, 0.08)
LAYERS = [(thumb, SKIN), (cuff, CUFF), (body, SKIN)] + [(f, SKIN) for f in folded]
silhouette = union(cuff, body, thumb, *folded)


def coverage(d, px):
    return max(0.0, min(1.0, 0.5 - d / px))


def over(dst, rgb, a):
    r, g, b, da = dst
    oa = a + da * (1 - a)
    if oa <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, t: (s * a + t * da * (1 - a)) / oa
    return (mix(rgb[0], r), mix(rgb[1], g), mix(rgb[2], b), oa)


def pixel(x, y):
    px = 1.0 / SIZE
    out = (0.0, 0.0, 0.0, 0.0)
    s = coverage(silhouette(x - 0.018, y - 0.026), px * 6)  # a soft shadow below and to the right
    out = over(out, SHADOW[:3], s * SHADOW[3])
    for shape, fill in LAYERS:
        d = shape(x, y)
        ink = coverage(d, px)
        if ink <= 0:
            continue
        out = over(out, INK, ink)
        out = over(out, fill, coverage(d + OUTLINE, px))
    return tuple(int(round(v)) for v in out[:3]) + (int(round(out[3] * 255)),)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "ui", "hand.png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rows = [[pixel((i + 0.5) / SIZE - SHIFT_X, (j + 0.5) / SIZE) for i in range(SIZE)] for j in range(SIZE)]
    write_png(path, rows)


if __name__ == "__main__":
    main()
