#!/usr/bin/python3
"""Development-time tool for the compiled-in scattering-factor table and the
structure-factor reference the diffraction tests compare against.

  tools/scattering_factors.py table > resources/Datafiles/ScatteringFactors.txt
      writes one line per element, H (Z = 1) to Cf (Z = 98): "Z(SYM)" with the
      upper-case symbol, then a1 b1 a2 b2 a3 b3 a4 b4 c, the nine-parameter
      X-ray form-factor coefficients of the neutral atoms (International
      Tables Vol. C, Table 6.1.1.4) as python3-gemmi carries them. Every row
      is checked against python3-cctbx's cctbx.eltbx.xray_scattering.it1992;
      the tool stops on the first difference.

  tools/scattering_factors.py reference > tests/data/diffraction/structure_factor_reference.txt
      writes electron scattering factors of a few elements and |V_g| (volts)
      of a few crystals given by their P1 sites, computed by gemmi's direct
      structure-factor sum with the Mott-Bethe formula.

Both peers run only under /usr/bin/python3 on the development machine; the
build and the tests read only the committed files.
"""
import itertools
import math
import sys

import gemmi

LAST_ELEMENT = 98  # Cf


def coefficient_rows():
    """(Z, SYMBOL, [a1, b1, a2, b2, a3, b3, a4, b4, c]) for H to Cf."""
    rows = []
    for z in range(1, LAST_ELEMENT + 1):
        element = gemmi.Element(z)
        coefs = element.it92.get_coefs()  # a1 a2 a3 a4 b1 b2 b3 b4 c
        a, b, c = coefs[0:4], coefs[4:8], coefs[8]
        interleaved = [a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], c]
        rows.append((z, element.name.upper(), interleaved))
    return rows


def check_against_cctbx(rows):
    from cctbx.eltbx.xray_scattering import it1992

    for z, symbol, values in rows:
        label = symbol[0] + symbol[1:].lower()
        gaussian = it1992(label, True).fetch()
        a, b, c = gaussian.array_of_a(), gaussian.array_of_b(), gaussian.c()
        expected = [a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], c]
        for mine, theirs in zip(values, expected):
            if abs(mine - theirs) > 1e-5 * max(1.0, abs(theirs)):
                sys.exit("coefficient of %s differs: gemmi %r, cctbx %r" % (label, mine, theirs))


def write_table():
    rows = coefficient_rows()
    check_against_cctbx(rows)
    for z, symbol, values in rows:
        print("%d(%s) %s" % (z, symbol, " ".join(repr(v) for v in values)))


# --- structure-factor reference -------------------------------------------------------

MOTT_BETHE = 1.0 / (8.0 * math.pi ** 2 * 0.529177210903)  # 1 / (8 pi^2 a0), angstrom


def electron_factor(symbol, s):
    stol2 = s * s
    fx = gemmi.Element(symbol).it92.calculate_sf(stol2)
    return MOTT_BETHE * (gemmi.Element(symbol).atomic_number - fx) / stol2


# name, cell (a b c alpha beta gamma), sites (symbol, x, y, z, B, occupancy)
FCC = [(0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5)]
DIAMOND = FCC + [(x + 0.25, y + 0.25, z + 0.25) for x, y, z in FCC]
CRYSTALS = [
    ("Cu", (3.615, 3.615, 3.615, 90, 90, 90), [("Cu",) + p + (0.0, 1.0) for p in FCC]),
    ("Si", (5.431, 5.431, 5.431, 90, 90, 90), [("Si",) + p + (0.0, 1.0) for p in DIAMOND]),
    ("NaCl", (5.64, 5.64, 5.64, 90, 90, 90),
     [("Na",) + p + (0.8, 1.0) for p in FCC]
     + [("Cl", (x + 0.5) % 1.0, y, z, 0.6, 1.0) for x, y, z in FCC]),
    ("ZnO", (3.2495, 3.2495, 5.2069, 90, 90, 120),
     [("Zn", 1 / 3, 2 / 3, 0.0, 0.3, 1.0), ("Zn", 2 / 3, 1 / 3, 0.5, 0.3, 1.0),
      ("O", 1 / 3, 2 / 3, 0.382, 0.5, 1.0), ("O", 2 / 3, 1 / 3, 0.882, 0.5, 1.0)]),
    ("monoclinic", (5.1, 6.2, 7.3, 90, 103.5, 90),
     [("Fe", 0.1, 0.2, 0.3, 0.8, 0.7), ("Fe", 0.9, 0.7, 0.7, 0.8, 0.7),
      ("Mn", 0.1, 0.2, 0.3, 0.9, 0.3), ("O", 0.4, 0.15, 0.6, 1.2, 1.0),
      ("O", 0.6, 0.65, 0.4, 1.2, 1.0), ("Li", 0.25, 0.5, 0.05, 2.0, 0.5)]),
]


def reflections():
    """|h|, |k|, |l| <= 2, then a few of higher order, (000) left out."""
    low = [hkl for hkl in itertools.product(range(-2, 3), repeat=3) if hkl != (0, 0, 0)]
    return low + [(3, 1, 1), (4, 0, 0), (3, 3, 1), (4, 2, 0), (-5, 1, 3), (6, 2, 2)]


def write_reference():
    print("# Written by tools/scattering_factors.py reference (python3-gemmi %s)." % gemmi.__version__)
    print("# fe SYMBOL s f: electron scattering factor (angstrom) at s = sin(theta)/lambda (1/angstrom),")
    print("#   f = (Z - fx(s)) / (8 pi^2 a0 s^2) with the IT92 X-ray factor fx.")
    print("# crystal NAME a b c alpha beta gamma, then its P1 sites: site Z x y z B occupancy,")
    print("#   then vg h k l |V_g| in volts = 47.874 / V |F| (gemmi's direct sum, Mott-Bethe, no symmetry images).")
    for symbol in ("H", "O", "Si", "Cu", "U"):
        for s in (0.1, 0.5, 1.0, 2.0):
            print("fe %s %g %.9g" % (symbol, s, electron_factor(symbol, s)))
    for name, cell, sites in CRYSTALS:
        small = gemmi.SmallStructure()
        small.cell = gemmi.UnitCell(*cell)
        small.spacegroup_hm = "P 1"
        for symbol, x, y, z, b, occupancy in sites:
            site = gemmi.SmallStructure.Site()
            site.element = gemmi.Element(symbol)
            site.fract = gemmi.Fractional(x, y, z)
            site.occ = occupancy
            site.u_iso = b / (8.0 * math.pi ** 2)
            small.add_site(site)
        calc = gemmi.StructureFactorCalculatorX(small.cell)
        calc.addends.subtract_z()
        print("crystal %s %s" % (name, " ".join("%.9g" % v for v in cell)))
        for symbol, x, y, z, b, occupancy in sites:
            print("site %d %.9g %.9g %.9g %.9g %.9g" % (gemmi.Element(symbol).atomic_number, x, y, z, b, occupancy))
        for hkl in reflections():
            f = calc.calculate_sf_from_small_structure(small, hkl)
            potential = abs(f * calc.mott_bethe_factor()) * 47.874 / small.cell.volume
            print("vg %d %d %d %.9g" % (hkl + (potential,)))


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in ("table", "reference"):
        sys.exit(__doc__)
    write_table() if sys.argv[1] == "table" else write_reference()
