#!/usr/bin/python3
"""Development-time tool for the line-trace reference data.

Runs with Debian's /usr/bin/python3 and python3-numpy (development machine
only; the build and the tests read only the committed files).

  tools/line_trace_reference.py
      writes into tests/data/image/
        trace_768x32.ser   a SER image of 768 x 32 unsigned 16-bit counts in
                           pixels of 0.01 nm (rows stored bottom first)
        trace_171.dm3      a DM3 image of 171 x 171 unsigned 16-bit counts in
                           pixels of 0.25 nm
        line_trace_reference.txt
      The counts are random, so that a trace reading a neighbour of the
      right pixel shows. Each case of the reference is one line:
          case <name> <file> <zoom> <px1> <py1> <px2> <py2> <x1> <y1> <x2> <y2> <n> <spacing>
      then one line "values v0 v1 ... v(n-1)". px/py are the image pixels the
      mouse presses on and is released over (beyond the image where the drag
      leaves it), x/y the trace's ends in the image after they are held to
      it and ordered by x, n the number of samples, spacing the calibrated
      distance between two samples, and v the samples: sample j lies j
      pixels from the first end along the trace and reads the pixel nearest
      that point (numpy, rounded half away from zero).
"""

import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from image_references import dm3_bytes, ser_bytes  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "image")

# name, file, zoom, pressed pixel, released pixel
CASES = [
    ("ser-row-zoom-0.5", "ser", 0.5, (0, 12), (770, 12)),
    ("ser-row-zoom-1", "ser", 1.0, (0, 12), (770, 12)),
    ("ser-row-zoom-2", "ser", 2.0, (0, 12), (770, 12)),
    ("ser-row-zoom-3.7", "ser", 3.7, (0, 12), (770, 12)),
    ("ser-column-zoom-2", "ser", 2.0, (400, 0), (400, 31)),
    ("ser-oblique-zoom-3.7", "ser", 3.7, (5, 3), (700, 29)),
    ("ser-oblique-leftwards-zoom-1", "ser", 1.0, (600, 2), (100, 30)),
    ("dm3-row-zoom-1", "dm3", 1.0, (0, 40), (175, 40)),
    ("dm3-row-zoom-3.7", "dm3", 3.7, (0, 40), (175, 40)),
    ("dm3-row-91-zoom-2", "dm3", 2.0, (10, 57), (101, 57)),
    ("dm3-row-90-zoom-0.5", "dm3", 0.5, (10, 58), (100, 58)),
    ("dm3-column-zoom-1.5", "dm3", 1.5, (7, 0), (7, 170)),
    ("dm3-column-91-zoom-3.7", "dm3", 3.7, (30, 96), (30, 5)),
    ("dm3-oblique-zoom-2", "dm3", 2.0, (3, 7), (150, 120)),
    ("dm3-steep-zoom-3.7", "dm3", 3.7, (60, 4), (20, 160)),
]


def counts(h, w, seed):
    return np.random.default_rng(seed).integers(0, 60000, size=(h, w), dtype=np.uint16)


def profile(image, press, release):
    h, w = image.shape
    (x1, y1), (x2, y2) = press, release
    if x2 < x1:
        (x1, y1), (x2, y2) = (x2, y2), (x1, y1)
    x1, x2 = (min(max(v, 0), w - 1) for v in (x1, x2))
    y1, y2 = (min(max(v, 0), h - 1) for v in (y1, y2))
    dx, dy = x2 - x1, y2 - y1
    length = np.hypot(dx, dy)
    n = int(np.floor(length + 0.5))
    j = np.arange(n)
    px = np.floor(x1 + j * dx / length + 0.5).astype(int)
    py = np.floor(y1 + j * dy / length + 0.5).astype(int)
    return (x1, y1, x2, y2), image[py, px]


def main():
    os.makedirs(OUT, exist_ok=True)
    ser = counts(32, 768, 768)
    dm3 = counts(171, 171, 171)
    element = dict(dtype=2, values=ser[::-1].copy(), x=(0.0, 1e-11, 0), y=(0.0, 1e-11, 0))
    with open(os.path.join(OUT, "trace_768x32.ser"), "wb") as f:
        f.write(ser_bytes([element]))
    with open(os.path.join(OUT, "trace_171.dm3"), "wb") as f:
        f.write(dm3_bytes([dict(type=10, element=4, dims=[171, 171], scale=0.25, units=b"nm",
                                data=dm3.astype("<u2").tobytes())]))
    images = {"ser": ("trace_768x32.ser", ser, 0.01), "dm3": ("trace_171.dm3", dm3, 0.25)}
    lines = []
    for name, kind, zoom, press, release in CASES:
        path, image, pixel = images[kind]
        ends, values = profile(image, press, release)
        spacing = pixel  # square pixels: one pixel along the trace in any direction
        lines.append("case %s %s %g %d %d %d %d %d %d %d %d %d %g" %
                     ((name, path, zoom) + press + release + ends + (len(values), spacing)))
        lines.append("values " + " ".join(str(int(v)) for v in values))
    with open(os.path.join(OUT, "line_trace_reference.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %d cases" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
