#!/usr/bin/python3
"""Development-time tool: CIF files that give an item twice, and a block of
many save frames that each give an item of their own.

  tools/repeated_items_fixtures.py write    # the fixtures and repeated_expected.txt
  tools/repeated_items_fixtures.py check    # what gemmi and pymatgen read from them

The fixtures go to tests/data/crystal/real_file_shapes/:

  repeated_alias_diffrn_source.cif  Sr3LiRuO6 in R -3 c as a diffractometer's
      software writes it, with both _diffrn_source (?) and
      _diffrn_radiation_source, which the dictionary lists as aliases of one item;
  repeated_formula_sapphire.cif     sapphire (corundum, R -3 c) with
      _chemical_formula_sum given again, apart and as '';
  repeated_formula_vanadium.cif     vanadium (I m -3 m) with _chemical_formula_sum
      given twice in a row, the second '';
  repeated_cell_length.cif          the same vanadium (its formula once) with
      _cell_length_a given twice: an item the structure is built from, which
      refuses the file;
  frames_distinct_items.cif         1,000 save frames, each naming an item no
      other frame names, in a 4 A P 1 cell, then a one-site loop;
  frames_atom_sites.cif             rock salt (F m -3 m) whose block holds a
      save frame with atom sites of its own (K1, Cl1), which are no sites of
      the block's structure (gemmi's block holds Na1 and Cl1).

repeated_expected.txt lists, per fixture that opens, every atom of the unit
cell (element, x, y, z, occupancy) as python3-gemmi reads it
(make_small_structure_from_block, get_all_unit_cell_sites), or python3-pymatgen
(CifParser, unit cell) where gemmi refuses an item given twice; `check` prints
the counts of both and of python3-ase, and whether gemmi's and pymatgen's
cells agree. The tests carry no peer.
"""
import os
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crystal",
                    "real_file_shapes")

R3C_OPERATORS = [
    "x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z+1/2", "x-y,-y,-z+1/2", "-x,-x+y,-z+1/2", "-x,-y,-z", "y,-x+y,-z",
    "x-y,x,-z", "-y,-x,z+1/2", "-x+y,y,z+1/2", "x,x-y,z+1/2", "x+2/3,y+1/3,z+1/3", "-y+2/3,x-y+1/3,z+1/3",
    "-x+y+2/3,-x+1/3,z+1/3", "y+2/3,x+1/3,-z+5/6", "x-y+2/3,-y+1/3,-z+5/6", "-x+2/3,-x+y+1/3,-z+5/6",
    "-x+2/3,-y+1/3,-z+1/3", "y+2/3,-x+y+1/3,-z+1/3", "x-y+2/3,x+1/3,-z+1/3", "-y+2/3,-x+1/3,z+5/6",
    "-x+y+2/3,y+1/3,z+5/6", "x+2/3,x-y+1/3,z+5/6", "x+1/3,y+2/3,z+2/3", "-y+1/3,x-y+2/3,z+2/3",
    "-x+y+1/3,-x+2/3,z+2/3", "y+1/3,x+2/3,-z+1/6", "x-y+1/3,-y+2/3,-z+1/6", "-x+1/3,-x+y+2/3,-z+1/6",
    "-x+1/3,-y+2/3,-z+2/3", "y+1/3,-x+y+2/3,-z+2/3", "x-y+1/3,x+2/3,-z+2/3", "-y+1/3,-x+2/3,z+1/6",
    "-x+y+1/3,y+2/3,z+1/6", "x+1/3,x-y+2/3,z+1/6",
]

SR3LIRUO6 = """data_I
_audit_creation_method            'SHELXL-2014/7'
_chemical_name_systematic         ?
_chemical_name_common             ?
_chemical_melting_point           ?
_chemical_formula_moiety          'Li O6 Ru Sr3'
_chemical_formula_sum             'Li O6 Ru Sr3'
_chemical_formula_weight          466.87

loop_
 _atom_type_symbol
 _atom_type_description
 _atom_type_scat_dispersion_real
 _atom_type_scat_dispersion_imag
 _atom_type_scat_source
 'O'  'O'   0.0106   0.0060
 'International Tables Vol C Tables 4.2.6.8 and 6.1.1.4'
 'Li'  'Li'  -0.0003   0.0001
 'International Tables Vol C Tables 4.2.6.8 and 6.1.1.4'
 'Ru'  'Ru'  -1.2594   0.8363
 'International Tables Vol C Tables 4.2.6.8 and 6.1.1.4'
 'Sr'  'Sr'  -1.5307   3.2498
 'International Tables Vol C Tables 4.2.6.8 and 6.1.1.4'

_space_group_crystal_system       trigonal
_space_group_IT_number            167
_space_group_name_H-M_alt         'R -3 c'
_space_group_name_Hall            '-R 3 2"c'

loop_
 _space_group_symop_operation_xyz
{operators}

_cell_length_a                    9.6340(3)
_cell_length_b                    9.6340(3)
_cell_length_c                    11.1150(4)
_cell_angle_alpha                 90
_cell_angle_beta                  90
_cell_angle_gamma                 120
_cell_volume                      893.40(5)
_cell_formula_units_Z             6
_cell_measurement_temperature     293(2)
_cell_measurement_reflns_used     1521
_cell_measurement_theta_min       3.9840
_cell_measurement_theta_max       28.7330

_exptl_crystal_description        prism
_exptl_crystal_colour             black
_exptl_crystal_size_max           0.120
_exptl_crystal_size_mid           0.080
_exptl_crystal_size_min           0.060
_exptl_absorpt_coefficient_mu     30.221
_exptl_absorpt_correction_type    gaussian

_diffrn_ambient_temperature       293(2)
_diffrn_source                    ?
_diffrn_measurement_device_type   'SuperNova, Single source at offset, Eos'
_diffrn_measurement_method        '\\w scans'
_diffrn_detector_area_resol_mean  16.0690
_diffrn_radiation_monochromator   mirror
_diffrn_radiation_source          'SuperNova (Mo) X-ray Source'
_diffrn_radiation_type            MoK\\a
_diffrn_radiation_wavelength      0.71073
_diffrn_reflns_number             2731
_diffrn_reflns_av_R_equivalents   0.0381
_diffrn_reflns_theta_min          3.985
_diffrn_reflns_theta_max          28.796

_refine_ls_structure_factor_coef  Fsqd
_refine_ls_number_reflns          247
_refine_ls_number_parameters      18
_refine_ls_R_factor_gt            0.0205
_refine_ls_wR_factor_ref          0.0479
_refine_ls_goodness_of_fit_ref    1.145

loop_
 _atom_site_label
 _atom_site_type_symbol
 _atom_site_fract_x
 _atom_site_fract_y
 _atom_site_fract_z
 _atom_site_U_iso_or_equiv
 _atom_site_adp_type
 _atom_site_occupancy
 _atom_site_site_symmetry_order
 _atom_site_calc_flag
 _atom_site_refinement_flags_posn
 _atom_site_refinement_flags_adp
 _atom_site_refinement_flags_occupancy
 Sr1 Sr 0.36462(4) 0.0000 0.2500 0.00748(14) Uani 1 2 d S T P
 Ru1 Ru 0.0000 0.0000 0.0000 0.00433(16) Uani 1 6 d S T P
 Li1 Li 0.0000 0.0000 0.2500 0.011(3) Uiso 1 6 d S T P
 O1 O 0.1741(3) 0.0225(3) 0.0957(2) 0.0086(5) Uani 1 1 d . . .
"""

# The atom-site loop of the small fixtures: label, type symbol, x, y, z.
SITE_LOOP = """loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
"""

SAPPHIRE = """data_sapphire
_chemical_name_mineral 'Corundum'
_chemical_formula_sum 'Al2 O3'
_cell_length_a 4.7602
_cell_length_b 4.7602
_cell_length_c 12.9933
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 120
_symmetry_space_group_name_H-M 'R -3 c'
_symmetry_Int_Tables_number 167
_chemical_formula_sum ''
_cell_formula_units_Z 6
{loop}Al1 Al 0.00000 0.00000 0.35216
O1 O 0.30624 0.00000 0.25000
""".replace("{loop}", SITE_LOOP)

VANADIUM = """data_V
_chemical_name_common 'Vanadium'
_chemical_formula_sum 'V'
_chemical_formula_sum ''
_cell_length_a 3.0300
_cell_length_b 3.0300
_cell_length_c 3.0300
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'I m -3 m'
_symmetry_Int_Tables_number 229
{loop}V1 V 0.00000 0.00000 0.00000
""".replace("{loop}", SITE_LOOP)

CELL = ("_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
        "_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n")
SITE = SITE_LOOP + "Cu1 Cu 0.1 0.2 0.3\n"


FRAMES_ATOM_SITES = """# Rock salt whose block holds a save frame with atom sites of its own: the
# frame's sites are no sites of the block's structure
data_NaCl
_cell_length_a 5.6402
_cell_length_b 5.6402
_cell_length_c 5.6402
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'F m -3 m'
_symmetry_Int_Tables_number 225
loop_
 _atom_site_label
 _atom_site_type_symbol
 _atom_site_fract_x
 _atom_site_fract_y
 _atom_site_fract_z
 Na1 Na 0 0 0
 Cl1 Cl 0.5 0.5 0.5
save_potassium
loop_
 _atom_site_label
 _atom_site_type_symbol
 _atom_site_fract_x
 _atom_site_fract_y
 _atom_site_fract_z
 K1 K 0.25 0.25 0.25
 Cl1 Cl 0.5 0.5 0.5
save_
"""


def frames(n):
    # The shape exactly: each frame names an item no other frame names.
    return "data_t\n" + CELL + "".join(f"save_f{i}\n_a.b{i} 1\nsave_\n" for i in range(n)) + SITE


FIXTURES = {
    "repeated_alias_diffrn_source.cif": SR3LIRUO6.replace(
        "{operators}", "\n".join(" '%s'" % op for op in R3C_OPERATORS)),
    "repeated_formula_sapphire.cif": SAPPHIRE,
    "repeated_formula_vanadium.cif": VANADIUM,
    "repeated_cell_length.cif": VANADIUM.replace("_chemical_formula_sum ''\n", "").replace(
        "_cell_length_b", "_cell_length_a 3.0300\n_cell_length_b"),
    "frames_distinct_items.cif": frames(1000),
    "frames_atom_sites.cif": FRAMES_ATOM_SITES,
}
# Files that open, and the peer whose reading is the reference.
OPENED = {
    "repeated_alias_diffrn_source.cif": "gemmi",
    "repeated_formula_sapphire.cif": "pymatgen",
    "repeated_formula_vanadium.cif": "pymatgen",
    "frames_distinct_items.cif": "gemmi",
    "frames_atom_sites.cif": "gemmi",
}


def gemmi_cell(path):
    import gemmi
    block = gemmi.cif.read(path).sole_block()
    structure = gemmi.make_small_structure_from_block(block)
    return sorted((s.element.name, round(s.fract.x % 1, 6), round(s.fract.y % 1, 6), round(s.fract.z % 1, 6),
                   s.occ) for s in structure.get_all_unit_cell_sites())


def pymatgen_cell(path):
    import warnings
    from pymatgen.io.cif import CifParser
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        parser = CifParser(path)
        read = getattr(parser, "parse_structures", None) or parser.get_structures
        structure = read(primitive=False)[0]
    atoms = []
    for site in structure:
        for species, occupancy in site.species.items():
            f = [round(v % 1, 6) % 1 for v in site.frac_coords]
            atoms.append((species.symbol, f[0], f[1], f[2], occupancy))
    return sorted(atoms)


def reading(peer, path):
    try:
        return gemmi_cell(path) if peer == "gemmi" else pymatgen_cell(path)
    except Exception as error:
        return "refused: " + str(error).splitlines()[0]


def same_cell(a, b):
    if isinstance(a, str) or isinstance(b, str) or len(a) != len(b):
        return False
    def near(p, q):
        d = abs(p - q)
        return min(d, 1 - d) < 1e-3
    left = list(b)
    for atom in a:
        match = next((k for k, o in enumerate(left) if o[0] == atom[0] and all(near(atom[i], o[i]) for i in (1, 2, 3))
                      and abs(atom[4] - o[4]) < 1e-6), None)
        if match is None:
            return False
        left.pop(match)
    return True


def write():
    os.makedirs(HERE, exist_ok=True)
    for name, text in FIXTURES.items():
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)
    lines = ["# file element x y z occupancy: every atom of the unit cell (tools/repeated_items_fixtures.py)"]
    for name, peer in OPENED.items():
        cell = reading(peer, os.path.join(HERE, name))
        if isinstance(cell, str):
            sys.exit("%s: %s %s" % (name, peer, cell))
        lines += ["%s %s %.6f %.6f %.6f %.4f" % ((name,) + atom) for atom in cell]
    with open(os.path.join(HERE, "repeated_expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def ase_count(path):
    try:
        import ase.io
        return "%d atoms" % len(ase.io.read(path, format="cif"))
    except Exception as error:
        return "refused: " + str(error).splitlines()[0]


def check():
    for name in FIXTURES:
        path = os.path.join(HERE, name)
        g, p = reading("gemmi", path), reading("pymatgen", path)
        counts = ["%s %s" % (peer, r if isinstance(r, str) else "%d atoms" % len(r)) for peer, r in
                  (("gemmi", g), ("pymatgen", p))] + ["ase " + ase_count(path)]
        print("%s: %s; %s" % (name, ", ".join(counts), "the cells agree" if same_cell(g, p) else "no common cell"))


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("write", "check"):
        sys.exit(__doc__)
    write() if sys.argv[1] == "write" else check()


if __name__ == "__main__":
    main()
