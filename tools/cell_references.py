#!/usr/bin/python3
"""Development-time tool: reference figures for cells with oblique axes,
displacement parameters, HOLZ and Kikuchi lines and default bonds.

  tools/cell_references.py diffraction > tests/data/diffraction/oblique_cell_reference.txt
      For the rhombohedral V2O3 and the triclinic fixture of
      tests/data/crystal/cif_fixtures (unit cells expanded by python3-gemmi), the
      number of reflections with 0 < |g| <= gmax, the largest |h|, |k|, |l|
      among them and |V_g| of the reflections with the largest indices
      (gemmi's direct structure-factor sum, Mott-Bethe); then HOLZ lines of
      ZnO along [001] and Kikuchi lines of V2O3 along [111] worked out with
      numpy from the Bragg condition in the pattern frame.

  tools/cell_references.py displacements > tests/data/crystal/cif_fixtures/displacement_expected.txt
      The Debye-Waller B of every site of the displacement fixtures as gemmi
      reads them: 8 pi^2 U_iso, or 8 pi^2 U_eq of the anisotropic tensor
      (the trace of its Cartesian form over 3, formed with numpy from gemmi's
      orthogonalisation matrix).

  tools/cell_references.py bonds > tests/data/crystal/bond_reference.txt
      Nearest-neighbour distances of silicon (Fd-3m, a = 5.431) from
      pymatgen's neighbour search.

Peers run only under /usr/bin/python3 on the development machine; the build
and the tests read only the committed files.
"""
import itertools
import math
import os
import sys

import gemmi
import numpy as np

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
FIXTURES = os.path.join(HERE, "crystal", "cif_fixtures")
EIGHT_PI2 = 8.0 * math.pi ** 2
MOTT_BETHE = 1.0 / (8.0 * math.pi ** 2 * 0.529177210903)


def wavelength(kv):
    """Relativistic electron wavelength in angstroms."""
    h, m0, e, c = 6.62607015e-34, 9.1093837015e-31, 1.602176634e-19, 299792458.0
    v = kv * 1000.0
    return h / math.sqrt(2.0 * m0 * e * v * (1.0 + e * v / (2.0 * m0 * c * c))) * 1e10


def read_structure(name, setting=None, default_b=None):
    small = gemmi.read_small_structure(os.path.join(FIXTURES, name))
    if setting:
        small.spacegroup_hm = setting
    small.setup_cell_images()
    sites = small.get_all_unit_cell_sites()
    if default_b is not None:
        for site in sites:
            site.u_iso = default_b / EIGHT_PI2
    return small, sites


def p1(small, sites):
    """A P1 copy of the unit cell, for gemmi's direct sums."""
    out = gemmi.SmallStructure()
    # A fresh cell: the fixture's carries the images of its space group,
    # which the direct sum would apply to the expanded sites again.
    out.cell = gemmi.UnitCell(*small.cell.parameters)
    out.spacegroup_hm = "P 1"
    for site in sites:
        out.add_site(site)
    return out


def potential(structure, hkl):
    calc = gemmi.StructureFactorCalculatorX(structure.cell)
    calc.addends.subtract_z()
    f = calc.calculate_sf_from_small_structure(structure, hkl)
    return abs(f * calc.mott_bethe_factor()) * 47.874 / structure.cell.volume


def all_reflections(cell, gmax):
    limit = [int(gmax * length) + 1 for length in (cell.a, cell.b, cell.c)]
    rows = []
    for hkl in itertools.product(*(range(-n, n + 1) for n in limit)):
        if hkl == (0, 0, 0):
            continue
        g = 1.0 / cell.calculate_d(hkl)
        rows.append((hkl, g))
    return rows


def write_crystal(name, small, sites):
    cell = small.cell
    print("crystal %s %.9g %.9g %.9g %.9g %.9g %.9g" % (name, cell.a, cell.b, cell.c, cell.alpha, cell.beta,
                                                       cell.gamma))
    for site in sites:
        print("site %d %.9g %.9g %.9g %.9g 1" % (site.element.atomic_number, site.fract.x % 1.0,
                                                  site.fract.y % 1.0, site.fract.z % 1.0, site.u_iso * EIGHT_PI2))


def table_limits(name, small, sites, gmaxes):
    structure = p1(small, sites)
    write_crystal(name, small, sites)
    for gmax in gmaxes:
        rows = all_reflections(small.cell, gmax + 0.01)
        margin = min(abs(g - gmax) for _, g in rows)
        if margin < 1e-4:
            sys.exit("%s: a reflection lies within 1e-4 of g = %g" % (name, gmax))
        inside = [(hkl, g) for hkl, g in rows if g <= gmax]
        most = [max(abs(hkl[k]) for hkl, _ in inside) for k in range(3)]
        print("table %g %d %d %d %d" % (gmax, len(inside), most[0], most[1], most[2]))
        # The reflections with the largest index of each axis, the ones a
        # limit from a*, b*, c* alone leaves out first.
        picks = set()
        for k in range(3):
            best = max(inside, key=lambda row: (abs(row[0][k]), row[0]))
            picks.add(best[0])
        for hkl in sorted(picks):
            print("vg %d %d %d %.9g" % (hkl + (potential(structure, hkl),)))


def orthonormal_frame(cell, uvw):
    """Reciprocal vectors to a Cartesian frame whose z runs along [uvw]."""
    a = np.array(cell.orth.mat.tolist())  # fractional -> Cartesian (direct)
    recip = np.linalg.inv(a).T  # columns: a*, b*, c* in Cartesian
    beam = a @ np.array(uvw, dtype=float)
    beam /= np.linalg.norm(beam)
    return recip, beam


def holz_lines(name, small, sites, uvw, kv, gmax, vmin, radius):
    """HOLZ lines across a central disc of radius `radius` (1/A), untilted
    beam: x X + y Y = z K - g^2 / 2 meets the disc when its distance from
    the centre, |z K - g^2/2| / |g_perp|, is below the radius. z is the
    component of g along the zone axis, positive for h u + k v + l w > 0."""
    structure = p1(small, sites)
    recip, beam = orthonormal_frame(small.cell, uvw)
    k = 1.0 / wavelength(kv)
    print("holz %s %d %d %d %g %g %g %g %.9g" % (name, uvw[0], uvw[1], uvw[2], kv, gmax, vmin, radius, k))
    count = 0
    margin = 1e9
    for hkl, g in all_reflections(small.cell, gmax):
        n = hkl[0] * uvw[0] + hkl[1] * uvw[1] + hkl[2] * uvw[2]
        if n == 0 or g >= gmax:
            continue
        v = potential(structure, hkl)
        margin = min(margin, abs(v - vmin) / vmin)
        if v <= vmin:
            continue
        gv = recip @ np.array(hkl, dtype=float)
        z = float(gv @ beam)
        perp = math.sqrt(max(g * g - z * z, 0.0))
        if perp < 1e-6:
            continue  # along the beam: no line
        distance = abs(z * k - g * g / 2.0) / perp
        if distance < radius:
            count += 1
            print("holzline %d %d %d %.9g" % (hkl + (distance,)))
    print("holzcount %d" % count)
    if margin < 1e-3:
        sys.exit("%s: a potential lies within 0.1%% of the smallest drawn" % name)


def kikuchi_lines(name, small, sites, uvw, kv, gmax, vmin, excitation):
    """Kikuchi lines of every reflection near the Ewald sphere, higher Laue
    zones included. A reflection at (x, y, z) of the pattern frame (z along
    the beam towards the source, the sphere through the origin curving to
    +z) meets the sphere when |g_perp^2 lambda / 2 - z| < s; its Bragg lines
    are x X + y Y = z K +- g^2 / 2, at distances (z K +- g^2/2) / g_perp from
    the centre, drawn where they cross the circle of radius gmax. The line
    of the minus sign is the plus line of -g, drawn with -g when -g meets the
    sphere too."""
    structure = p1(small, sites)
    recip, beam = orthonormal_frame(small.cell, uvw)
    lam = wavelength(kv)
    k = 1.0 / lam
    print("kikuchi %s %d %d %d %g %g %g %g %.9g" % (name, uvw[0], uvw[1], uvw[2], kv, gmax, vmin, excitation, k))
    count = 0
    for hkl, g in all_reflections(small.cell, gmax):
        if g >= gmax:
            continue
        gv = recip @ np.array(hkl, dtype=float)
        z = float(gv @ beam)
        perp2 = max(g * g - z * z, 0.0)
        error = abs(perp2 * lam / 2.0 - z)
        if not error < excitation:
            continue
        if abs(error - excitation) < 1e-4:
            sys.exit("%s %s: excitation error too close to the limit" % (name, hkl))
        v = potential(structure, hkl)
        if v <= vmin:
            continue
        if abs(v - vmin) / vmin < 1e-3:
            sys.exit("%s %s: potential too close to the smallest drawn" % (name, hkl))
        opposite = abs(perp2 * lam / 2.0 + z) < excitation
        perp = math.sqrt(perp2)
        distances = [(z * k + g * g / 2.0) / perp]
        if not opposite:
            distances.append((z * k - g * g / 2.0) / perp)
        drawn = [d for d in distances if abs(d) < gmax]
        if not drawn:
            continue
        n = hkl[0] * uvw[0] + hkl[1] * uvw[1] + hkl[2] * uvw[2]
        count += len(drawn)
        print("kikuchiline %d %d %d %d %s" % (hkl + (n, " ".join("%.9g" % abs(d) for d in drawn))))
    print("kikuchicount %d" % count)


def write_diffraction():
    print("# Written by tools/cell_references.py diffraction (python3-gemmi %s, numpy %s)." % (
        gemmi.__version__, np.__version__))
    print("# crystal NAME a b c alpha beta gamma, then its unit-cell sites: site Z x y z B occupancy.")
    print("# table GMAX COUNT HMAX KMAX LMAX: reflections with 0 < |g| <= GMAX, largest indices among them;")
    print("#   vg h k l |V_g| (volts) of the reflections with the largest indices.")
    print("# holz NAME u v w kV GMAX VMIN RADIUS K, holzline h k l distance: HOLZ lines crossing the central")
    print("#   disc, distance of the line from the disc centre (1/A); holzcount N.")
    print("# kikuchi NAME u v w kV GMAX VMIN S K, kikuchiline h k l n distances: the Bragg lines of each")
    print("#   reflection near the sphere (n = hu + kv + lw), distances from the centre (1/A); kikuchicount N.")
    small, sites = read_structure("corundum_rhombohedral_axes.cif", "R -3 c:R", default_b=0.5)
    table_limits("V2O3", small, sites, (1.5, 2.0))
    kikuchi_lines("V2O3", small, sites, (1, 1, 1), 200.0, 3.0, 0.1, 0.025)
    small, sites = read_structure("triclinic_oblique.cif")
    table_limits("oblique", small, sites, (1.8,))
    zno = gemmi.SmallStructure()
    zno.cell = gemmi.UnitCell(3.2495, 3.2495, 5.2069, 90, 90, 120)
    zno.spacegroup_hm = "P 1"
    for symbol, x, y, z, b in (("Zn", 1 / 3, 2 / 3, 0.0, 0.3), ("Zn", 2 / 3, 1 / 3, 0.5, 0.3),
                               ("O", 1 / 3, 2 / 3, 0.382, 0.5), ("O", 2 / 3, 1 / 3, 0.882, 0.5)):
        site = gemmi.SmallStructure.Site()
        site.element = gemmi.Element(symbol)
        site.fract = gemmi.Fractional(x, y, z)
        site.occ = 1.0
        site.u_iso = b / EIGHT_PI2
        zno.add_site(site)
    zno.setup_cell_images()
    sites = list(zno.sites)
    write_crystal("ZnO", zno, sites)
    holz_lines("ZnO", zno, sites, (0, 0, 1), 120.0, 4.0, 0.05, 0.1)


def write_displacements():
    print("# Written by tools/cell_references.py displacements (python3-gemmi %s, numpy %s)." % (
        gemmi.__version__, np.__version__))
    print("# file label Z x y z B: the Debye-Waller B (A^2) of each site, 8 pi^2 U_iso or 8 pi^2 U_eq;")
    print("#   B 'default' where the file gives none.")
    for name in ("displacement_u_iso.cif", "displacement_b_iso.cif", "displacement_aniso_u.cif"):
        small = gemmi.read_small_structure(os.path.join(FIXTURES, name))
        block = gemmi.cif.read(os.path.join(FIXTURES, name)).sole_block()
        given = block.find_values("_atom_site_U_iso_or_equiv") or block.find_values("_atom_site_B_iso_or_equiv")
        a = np.array(small.cell.orth.mat.tolist())
        reciprocal = small.cell.reciprocal()
        n = np.diag([reciprocal.a, reciprocal.b, reciprocal.c])
        for row, site in enumerate(small.sites):
            if site.aniso.nonzero():
                u = site.aniso
                tensor = np.array([[u.u11, u.u12, u.u13], [u.u12, u.u22, u.u23], [u.u13, u.u23, u.u33]])
                cartesian = a @ n @ tensor @ n @ a.T
                u_eq = np.trace(cartesian) / 3.0
                if abs(u_eq - small.cell.calculate_u_eq(site.aniso)) > 1e-7:
                    sys.exit("%s %s: U_eq differs from gemmi's" % (name, site.label))
                b = "%.9g" % (EIGHT_PI2 * u_eq)
            elif given and gemmi.cif.is_null(given[row]):
                b = "default"
            else:
                b = "%.9g" % (EIGHT_PI2 * site.u_iso)
            print("%s %s %d %.9g %.9g %.9g %s" % (name, site.label, site.element.atomic_number, site.fract.x,
                                                 site.fract.y, site.fract.z, b))


def write_bonds():
    from pymatgen.core import Lattice, Structure

    import pymatgen

    silicon = Structure.from_spacegroup("Fd-3m", Lattice.cubic(5.431), ["Si"], [[0, 0, 0]])
    distances = sorted({round(float(nb.nn_distance), 6) for site in silicon.get_all_neighbors(4.5)
                        for nb in site})
    print("# Written by tools/cell_references.py bonds (pymatgen %s): the shortest neighbour" %
          getattr(pymatgen.core, "__version__", "?"))
    print("# distances (A) of silicon, Fd-3m, a = 5.431, within 4.5 A.")
    print("silicon %s" % " ".join("%.6f" % d for d in distances))


if __name__ == "__main__":
    commands = {"diffraction": write_diffraction, "displacements": write_displacements, "bonds": write_bonds}
    if len(sys.argv) != 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]]()
