#!/usr/bin/python3
"""Development-time tool: reference figures for the first Brillouin zone.

For each cell the zone is the Voronoi cell of the origin among the
reciprocal-lattice points that the lattice centring allows. The centring
translations come from python3-gemmi's space-group tables, the cell itself
from scipy.spatial.Voronoi (Qhull) over a wide block of points:

  tools/brillouin_zone_reference.py > tests/data/diffraction/brillouin_zone_reference.txt

The tests compare the zones the program builds against these lines; they
never need gemmi or scipy.
"""
import itertools
import sys

import gemmi
import numpy as np
import scipy
from scipy.spatial import ConvexHull, Voronoi

# name, space group (number, or a symbol for a second setting), whether the
# program reads it in the group's second setting, a b c alpha beta gamma.
CELLS = [
    ("ZnO", 186, 0, 3.2498, 3.2498, 5.2066, 90, 90, 120),
    ("Cu", 225, 0, 3.615, 3.615, 3.615, 90, 90, 90),
    ("Fe", 229, 0, 2.8665, 2.8665, 2.8665, 90, 90, 90),
    ("garnet", 230, 0, 12.0, 12.0, 12.0, 90, 90, 90),
    ("C2m", 12, 0, 9.0, 5.2, 5.8, 90, 104.5, 90),
    ("C2mLongB", 12, 0, 5.2, 9.0, 5.8, 90, 104.5, 90),
    ("Po", 221, 0, 3.359, 3.359, 3.359, 90, 90, 90),
    ("In", 139, 0, 3.2523, 3.2523, 4.9461, 90, 90, 90),
    ("BiHex", 166, 0, 4.546, 4.546, 11.862, 90, 90, 120),
]


def direct_basis(a, b, c, alpha, beta, gamma):
    al, be, ga = np.radians([alpha, beta, gamma])
    va = np.array([a, 0.0, 0.0])
    vb = np.array([b * np.cos(ga), b * np.sin(ga), 0.0])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    vc = np.array([cx, cy, np.sqrt(c * c - cx * cx - cy * cy)])
    return np.array([va, vb, vc])


def cell_parameters(basis):
    lengths = np.linalg.norm(basis, axis=1)

    def angle(i, j):
        return np.degrees(np.arccos(basis[i] @ basis[j] / (lengths[i] * lengths[j])))

    return (*lengths, angle(1, 2), angle(0, 2), angle(0, 1))


def derived_cells():
    """The rhombohedral lattice of BiHex on its own axes, and a primitive
    orthorhombic lattice given by a very oblique (far from reduced) cell."""
    hexagonal = direct_basis(4.546, 4.546, 11.862, 90, 90, 120)
    # Obverse rhombohedral axes: (2/3, 1/3, 1/3), (-1/3, 1/3, 1/3), (-1/3, -2/3, 1/3).
    to_rhombohedral = np.array([[2, 1, 1], [-1, 1, 1], [-1, -2, 1]]) / 3.0
    rhombohedral = to_rhombohedral @ hexagonal
    box = np.diag([4.0, 5.0, 6.0])
    oblique = np.array([[1, 0, 0], [3, 1, 0], [2, 5, 1]]) @ box
    return [
        ("BiRhomb", 166, 1, *cell_parameters(rhombohedral)),
        ("oblique", 1, 0, *cell_parameters(oblique)),
    ]


def centring(group, alternate):
    if alternate:
        sg = gemmi.find_spacegroup_by_name(gemmi.find_spacegroup_by_number(group).hm + ":R")
    else:
        sg = gemmi.find_spacegroup_by_number(group)
    return [np.array(t) / gemmi.Op.DEN for t in sg.operations().cen_ops]


def polygon_area(points, normal):
    u = np.cross(normal, [1.0, 0.0, 0.0])
    if np.linalg.norm(u) < 0.5:
        u = np.cross(normal, [0.0, 1.0, 0.0])
    u /= np.linalg.norm(u)
    v = np.cross(normal, u)
    flat = np.array([[p @ u, p @ v] for p in points])
    return ConvexHull(flat).volume if len(flat) >= 3 else 0.0


def zone(cell, group, alternate, reach=12):
    direct = direct_basis(*cell)
    volume = np.linalg.det(direct)
    recip = np.array([np.cross(direct[1], direct[2]), np.cross(direct[2], direct[0]),
                      np.cross(direct[0], direct[1])]) / volume
    translations = centring(group, alternate)
    points = [np.zeros(3)]
    for hkl in itertools.product(range(-reach, reach + 1), repeat=3):
        if hkl == (0, 0, 0):
            continue
        # Allowed when h.t is an integer for every centring translation t.
        if all(abs(np.dot(hkl, t) - round(np.dot(hkl, t))) < 1e-9 for t in translations):
            points.append(np.array(hkl, dtype=float) @ recip)
    points = np.array(points)
    # Only points near the origin can bound its cell.
    nearest = np.sort(np.linalg.norm(points[1:], axis=1))[0]
    points = points[np.linalg.norm(points, axis=1) < 40 * nearest]
    diagram = Voronoi(points)
    region = diagram.regions[diagram.point_region[0]]
    if -1 in region:
        raise SystemExit(f"{cell}: the origin's cell is open")
    vertices = diagram.vertices[region]
    scale = nearest * nearest
    distances = []
    for (p, q), ridge in zip(diagram.ridge_points, diagram.ridge_vertices):
        if 0 not in (p, q):
            continue
        g = points[q if p == 0 else p]
        corners = diagram.vertices[ridge]
        if polygon_area(corners, g / np.linalg.norm(g)) > 1e-9 * scale:
            distances.append(np.linalg.norm(g) / 2)
    return sorted(distances), ConvexHull(vertices).volume, len(translations)


def main():
    out = sys.stdout
    out.write(f"# Written by tools/brillouin_zone_reference.py (python3-gemmi {gemmi.__version__}, "
              f"scipy {scipy.__version__} Voronoi).\n")
    out.write("# cell NAME GROUP SECOND_SETTING a b c alpha beta gamma\n")
    out.write("# zone FACES VOLUME (1/A^3) LATTICE_POINTS_PER_CELL; then shell DISTANCE (1/A, |g|/2) COUNT\n")
    for name, group, alternate, *cell in CELLS + derived_cells():
        distances, volume, points = zone(cell, group, alternate)
        out.write(f"cell {name} {group} {alternate} " + " ".join(f"{v:.10g}" for v in cell) + "\n")
        out.write(f"zone {len(distances)} {volume:.9g} {points}\n")
        shells = []
        for d in distances:
            if shells and abs(d - shells[-1][0]) < 1e-7:
                shells[-1][1] += 1
            else:
                shells.append([d, 1])
        for d, count in shells:
            out.write(f"shell {d:.7f} {count}\n")


if __name__ == "__main__":
    main()
