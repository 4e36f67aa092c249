#!/usr/bin/env python3
"""Writes the tube patterns of the rope skins (assets/store/patterns/*.png).

A pattern is a grey picture multiplied with the rope's own colour, so one pattern serves every rope colour of
every environment: white keeps the colour, grey darkens it. The tube wraps x once around the rope and repeats
y along it (the material's TextureScale), so a picture whose value depends on x + y winds round the rope as a
helix. Every picture tiles in both directions.

    python3 tools/store/make_patterns.py [OUT_DIR]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pngfile import write_png  # noqa: E402

SIZE = 64


def picture(value):
    """value(u, v) in 0..1 over the unit square -> grey rows."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Four samples per pixel: soft edges.
            acc = 0.0
            for sx, sy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
                acc += value((x + sx) / SIZE, (y + sy) / SIZE)
            g = max(0, min(255, int(round(acc / 4 * 255))))
            row.append((g, g, g))
        rows.append(row)
    return rows


def frac(x):
    return x - math.floor(x)


def stripes(u, v):
    # Two broad helical bands around the rope: the rope's colour and a pale shade of it.
    return 1.0 if frac(u * 2 + v) < 0.5 else 0.58


def twisted(u, v):
    # Three strands laid round each other, each rounded with a dark groove between them.
    t = frac(u * 3 + v * 2)
    return 0.42 + 0.58 * math.sin(math.pi * t) ** 0.45


def dots(u, v):
    # Two dots per tile, offset by half a tile: an even polka.
    for cx, cy in ((0.25, 0.25), (0.75, 0.75)):
        dx = min(abs(u - cx), 1 - abs(u - cx))
        dy = min(abs(v - cy), 1 - abs(v - cy))
        if dx * dx + dy * dy < 0.16 ** 2:
            return 0.40
    return 1.0


def zigzag(u, v):
    # Chevrons round the rope: a band whose edge zigzags across the tile.
    edge = abs(frac(u * 4) - 0.5) * 0.5
    return 1.0 if frac(v + edge) < 0.5 else 0.50


def fabric(u, v):
    # A fine weave: threads across and along, slightly darker where they cross.
    a = 0.5 + 0.5 * math.cos(2 * math.pi * u * 8)
    b = 0.5 + 0.5 * math.cos(2 * math.pi * v * 8)
    return 0.80 + 0.20 * (a * 0.5 + b * 0.5) - 0.10 * a * b


PATTERNS = {"stripes": stripes, "twisted": twisted, "dots": dots, "zigzag": zigzag, "fabric": fabric}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../assets/store/patterns")
    os.makedirs(out, exist_ok=True)
    for name, f in PATTERNS.items():
        write_png(os.path.join(out, name + ".png"), picture(f))
        print(os.path.join(out, name + ".png"))
