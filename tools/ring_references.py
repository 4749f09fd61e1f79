#!/usr/bin/python3
"""Development-time tool: powder-ring strengths for the ring pattern tests.

  tools/ring_references.py > tests/data/diffraction/ring_strength_reference.txt

For a cubic (Si), a hexagonal (ZnO), a monoclinic and a triclinic crystal,
their unit-cell sites as python3-gemmi expands them, then every shell of
reflections with 0 < |g| <= 1.5 1/A (reflections of equal |g| within 1e-7):
|g|, the sum of |V_g|^2 over the shell (shells with no |V_g| above 0.05 V
left out) (the kinematical powder intensity;
|V_g| from gemmi's direct structure-factor sum, Mott-Bethe, in volts), the
shell's multiplicity and its strongest |V_g|.

Peers run only under /usr/bin/python3 on the development machine; the build
and the tests read only the committed file.
"""
import itertools
import math

import gemmi

EIGHT_PI2 = 8.0 * math.pi ** 2
GMAX = 1.5
B = 0.5


def structure(cell, group, atoms):
    small = gemmi.SmallStructure()
    small.cell = gemmi.UnitCell(*cell)
    small.spacegroup_hm = group
    for symbol, x, y, z in atoms:
        site = gemmi.SmallStructure.Site()
        site.element = gemmi.Element(symbol)
        site.fract = gemmi.Fractional(x, y, z)
        site.occ = 1.0
        site.u_iso = B / EIGHT_PI2
        small.add_site(site)
    small.setup_cell_images()
    sites = small.get_all_unit_cell_sites()
    p1 = gemmi.SmallStructure()
    p1.cell = gemmi.UnitCell(*cell)
    p1.spacegroup_hm = "P 1"
    for site in sites:
        p1.add_site(site)
    return p1, sites


def potential(calc, small, hkl):
    f = calc.calculate_sf_from_small_structure(small, hkl)
    return abs(f * calc.mott_bethe_factor()) * 47.874 / small.cell.volume


def write(name, cell, group, atoms):
    small, sites = structure(cell, group, atoms)
    print("crystal %s %.9g %.9g %.9g %.9g %.9g %.9g" % ((name,) + tuple(cell)))
    for site in sites:
        print("site %d %.9g %.9g %.9g %.9g" % (site.element.atomic_number, site.fract.x % 1.0, site.fract.y % 1.0,
                                                site.fract.z % 1.0, site.u_iso * EIGHT_PI2))
    calc = gemmi.StructureFactorCalculatorX(small.cell)
    calc.addends.subtract_z()
    c = small.cell
    limit = [int(GMAX * length) + 1 for length in (c.a, c.b, c.c)]
    rows = []
    for hkl in itertools.product(*(range(-n, n + 1) for n in limit)):
        if hkl == (0, 0, 0):
            continue
        g = 1.0 / c.calculate_d(hkl)
        if g <= GMAX:
            rows.append((g, potential(calc, small, hkl)))
    rows.sort()
    shells = []
    for g, v in rows:
        if shells and g - shells[-1][0] < 1e-7:
            shells[-1][1].append(v)
        else:
            shells.append((g, [v]))
    # Shells no ring pattern draws (every |V_g| far below its 0.1 V minimum) are left out.
    for g, vs in shells:
        if max(vs) <= 0.05:
            continue
        print("shell %.9g %.9g %d %.9g" % (g, sum(v * v for v in vs), len(vs), max(vs)))


def main():
    print("# Written by tools/ring_references.py (python3-gemmi %s)." % gemmi.__version__)
    print("# crystal NAME a b c alpha beta gamma; site Z x y z B (unit cell, P 1);")
    print("# shell |g| sum|V_g|^2 multiplicity max|V_g| (1/A, V^2, -, V) for 0 < |g| <= %g." % GMAX)
    write("Si", (5.431, 5.431, 5.431, 90, 90, 90), "F d -3 m:1", [("Si", 0, 0, 0)])
    write("ZnO", (3.2495, 3.2495, 5.2069, 90, 90, 120), "P 63 m c", [("Zn", 1 / 3, 2 / 3, 0), ("O", 1 / 3, 2 / 3, 0.382)])
    write("monoclinic", (5.1, 6.3, 7.7, 90, 104.7, 90), "P 1 21/c 1", [("Fe", 0.1, 0.2, 0.3), ("O", 0.35, 0.05, 0.7)])
    write("triclinic", (5.2, 6.1, 7.3, 79, 104, 96), "P -1", [("Fe", 0.12, 0.23, 0.31), ("O", 0.4, 0.1, 0.7)])


if __name__ == "__main__":
    main()
