#!/usr/bin/python3
"""Writes tests/data/gl3d/level_set_reference.txt: values of the level-set viewer's
fields and of the unnormalised hydrogen state, computed independently in
double precision with numpy and scipy.special (Debian's python3-numpy and
python3-scipy; run with /usr/bin/python3). The tests compare the program's
single-precision samplers against the file and never need the peers.

Lines:
  psi n l m r theta phi re im
      the hydrogen state (2/n^2) rho^l e^(-r/n) (n+l)! L(n-l-1, 2l+1, rho) Y(l, m)
      with rho = 2r/n, theta polar and phi azimuthal
  field type x y z value
      the level set's field at the cube point (x, y, z)
"""

import math
import pathlib
import sys

import numpy as np
from scipy import special

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "data" / "gl3d" / "level_set_reference.txt"

DODECAHEDRON = np.array([
    [-0.31656784, 0, 0.060459077], [0.31656784, 0, -0.060459077],
    [-0.09782485, -0.3010739, 0.060459077], [-0.09782485, 0.3010739, 0.060459077],
    [0.25610876, -0.18607391, 0.060459077], [0.25610876, 0.18607391, 0.060459077],
    [-0.060459077, -0.18607391, 0.25610876], [-0.060459077, 0.18607391, 0.25610876],
    [-0.15828392, -0.115, -0.25610876], [-0.15828392, 0.115, -0.25610876],
    [0.15828392, -0.115, 0.25610876], [0.15828392, 0.115, 0.25610876],
    [0.19564968, 0, -0.25610876], [-0.25610876, -0.18607391, -0.060459077],
    [-0.25610876, 0.18607391, -0.060459077], [-0.1956497, 0, 0.25610876],
    [0.060459077, -0.18607391, -0.25610876], [0.060459077, 0.18607391, -0.25610876],
    [0.09782485, -0.3010739, -0.060459077], [0.09782485, 0.3010739, -0.060459077],
])


def psi(n, l, m, r, theta, phi):
    # scipy's sph_harm takes (order, degree, azimuth, polar angle).
    y = special.sph_harm(m, l, phi, theta)
    rho = 2.0 * r / n
    radial = (2.0 / n**2) * rho**l * math.exp(-r / n) * math.factorial(n + l) \
        * special.eval_genlaguerre(n - l - 1, 2 * l + 1, rho)
    return radial * y


def scaled(s, x, y, z):
    return s * (0.5 - x), s * (0.5 - y), s * (0.5 - z)


def field(kind, x, y, z):
    if kind == 1:
        d = np.linalg.norm(DODECAHEDRON + 0.5 - np.array([x, y, z]), axis=1)
        return 0.15 * np.sum(1.0 / d)
    if kind == 2:
        X, Y, Z = scaled(7.0, x, y, z)
        return (((math.hypot(X, Y) - 2.5)**2 + Z * Z) * ((math.hypot(Y, Z) - 2.5)**2 + X * X)
                * ((math.hypot(X, Z) - 2.5)**2 + Y * Y))
    if kind == 3:
        X, Y, Z = scaled(2.25, x, y, z)
        return X**8 - 2 * X**6 + X**4 + 2 * X**4 * Y**2 - 2 * X**2 * Y**2 + Y**4 + Z**2
    if kind == 4:
        X, Y, Z = scaled(2.5, x, y, z)
        return 8 * (X**2 + Y**2 + Z**2) - 8 * (X**4 + Y**4 + Z**4)
    if kind == 5:
        X, Y, Z = scaled(2.5, x, y, z)
        return 2 * sum(v * v * (3 - 4 * v * v)**2 for v in (X, Y, Z))
    if kind == 6:
        X, Y, Z = scaled(7.5, x, y, z)
        R = X * X + Y * Y + Z * Z
        Q = R - 2 * Y - 1
        return (R + 2 * Y - 1) * (Q * Q - 8 * Z * Z) + 16 * X * Z * Q
    if kind == 7:
        X, Y, Z = scaled(320.0, x, y, z)
        r = math.sqrt(X * X + Y * Y + Z * Z)
        theta = math.atan2(math.hypot(X, Y), Z)
        phi = math.atan2(Y, X)
        return 12.0 * abs(psi(5, 4, 0, r, theta, phi) + psi(4, 3, 0, r, theta, phi))**2
    if kind == 8:
        X, Y, Z = scaled(7.0, x, y, z)
        a = X * X - Y * Y - Z * Z
        return (a - 2) * (a + 2) * (a - 4) * (a + 4) * a
    raise ValueError(kind)


PSI_CASES = [
    (5, 4, 0, 30.0, 0.7, 0.3),
    (4, 3, 0, 60.0, 2.1, -1.0),
    (5, 4, 0, 130.0, 1.0, 0.0),
    (3, 1, 1, 5.0, 1.0, 0.5),
    (5, 2, -1, 12.0, 1.2, 2.0),
    (2, 0, 0, 1.5, 0.3, 0.2),
    (6, 3, 2, 20.0, 0.4, -2.5),
]

FIELD_POINTS = [(0.31, 0.62, 0.27), (0.45, 0.18, 0.83), (0.5, 0.5, 0.5)]
# The hydrogen state at points where its surface (value 1) passes and
# further in, where the factorial makes it large.
HYDROGEN_POINTS = [(0.25, 0.4, 0.3), (0.5, 0.5, 0.12), (0.8, 0.35, 0.55), (0.42, 0.55, 0.47)]


def main():
    lines = ["# Written by tools/level_set_reference.py (numpy %s, scipy %s); do not edit."
             % (np.__version__, __import__("scipy").__version__)]
    for n, l, m, r, theta, phi in PSI_CASES:
        value = psi(n, l, m, r, theta, phi)
        lines.append("psi %d %d %d %.9g %.9g %.9g %.12g %.12g"
                     % (n, l, m, r, theta, phi, value.real, value.imag))
    for kind in range(1, 9):
        points = FIELD_POINTS + (HYDROGEN_POINTS if kind == 7 else [])
        for x, y, z in points:
            if kind == 7 and (x, y, z) == (0.5, 0.5, 0.5):
                continue  # the centre is checked on its own: theta is 0 there
            lines.append("field %d %.9g %.9g %.9g %.12g" % (kind, x, y, z, field(kind, x, y, z)))
    OUT.write_text("\n".join(lines) + "\n")
    print("wrote", OUT, file=sys.stderr)


if __name__ == "__main__":
    main()
