#!/usr/bin/python3
"""Development-time tool for the compiled-in space-group table.

Uses Debian's python3-gemmi (an independent space-group library) as the
reference for the general positions of all 230 groups:

  tools/spacegroups.py reference > tests/data/crystal/spacegroup_reference.txt
      writes every group's general position (and that of its second setting,
      where one exists) as sorted operator texts in one normalised form.

  tools/spacegroups.py encode > resources/Datafiles/spacegroups.txt
      writes the 230 encoded table lines (generator rotation numbers,
      hexadecimal translation codes, setting transformation), keeping the
      hand-written lines in FIXED_LINES as they stand, and checks that every
      line, expanded the way the program expands it, gives the reference set.

  tools/spacegroups.py check resources/Datafiles/spacegroups.txt
      expands an existing table and compares it with the reference.

  tools/spacegroups.py settings > resources/Datafiles/spacegroup_settings.txt
      writes one line per setting the International Tables list (the first
      530 entries of gemmi's table), then the older centred cells that gemmi
      lists under Hermann-Mauguin symbols (C -1, I 1 21 1, F 4/m m m, ...):
      group number, kind (S the first setting of spacegroups.txt, A its
      second setting, O any other), the symbols that name it (full and short
      Hermann-Mauguin symbols, the newer "e" glide symbols, cubic symbols
      without the bar), and its generators encoded like a spacegroups.txt
      line; every line is checked against the reference before it is
      written.

  tools/spacegroups.py hall > tests/data/crystal/hall_symbols.txt
      writes the Hall symbol of every setting of settings-reference, in its
      order, for the test of the Hall-symbol reading.

  tools/spacegroups.py hall-bases > tests/data/crystal/hall_basis_reference.txt
      writes the general position python3-gemmi gives for Hall symbols with a
      change of basis in parentheses, as structure viewers write them for
      cells no table lists ("P 2yb (1/2*x,y,-1/2*x+z)"), for the test of the
      Hall-symbol reading.

  tools/spacegroups.py settings-reference > tests/data/crystal/spacegroup_settings_reference.txt
      writes the general position of every setting, for the test that
      expands the settings table.

The program itself never needs gemmi: the tests read the committed reference.
"""
import re
import sys
from fractions import Fraction as F

import gemmi

# The 64 rotations that generator numbers refer to, as operator texts.
ROTATIONS = """x,y,z -x,-y,z -x,y,-z x,-y,-z z,x,y -z,-x,y z,-x,-y -z,x,-y
y,z,x -y,z,-x -y,-z,x y,-z,-x y,x,-z z,-y,x -x,z,y -y,-x,-z
-z,-y,-x -x,-z,-y -y,x,z z,y,-x x,-z,y y,-x,z -z,y,x x,z,-y
-x,-y,-z x,y,-z x,-y,z -x,y,z -z,-x,-y z,x,-y -z,x,y z,-x,y
-y,-z,-x y,-z,x y,z,-x -y,z,x -y,-x,z -z,y,-x x,-z,-y y,x,z
z,y,x x,z,y y,-x,-z -z,-y,x -x,z,-y -y,x,-z z,-y,-x -x,-z,y
-y,x-y,z -x+y,-x,z x-y,x,z y,-x+y,z x-y,-y,-z -x,-x+y,-z -x+y,y,-z x,x-y,-z
y,-x+y,-z x-y,x,-z -x+y,-x,-z -y,x-y,-z -x+y,y,z x,x-y,z x-y,-y,z -x,-x+y,z""".split()
assert len(ROTATIONS) == 64

# Lines written by hand; they are kept exactly as they stand.
FIXED_LINES = {
    1: "1 0 1 1 0 0",
    2: "2 1 1 1 0 0",
    14: "14 1 1 3 1212 0",
    146: "146 0 2 1 231313 49 0 1 54723 0",
    227: "227 0 7 1 1212 1 120012 2 1212 3 121200 5 0 13 341434 25 141414 1 40201 989898",
}

RHOMBOHEDRAL = (146, 148, 155, 160, 161, 166, 167)
TWO_ORIGINS = (48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138,
               141, 142, 201, 203, 222, 224, 227, 228)
HEX_TO_RHOMBOHEDRAL = "x+z,-x+y+z,-y+z"


def parse_rotation(text):
    rows = []
    for comp in text.split(","):
        row = [0, 0, 0]
        sign = 1
        for ch in comp:
            if ch == "-":
                sign = -1
            elif ch == "+":
                sign = 1
            else:
                row["xyz".index(ch)] = sign
                sign = 1
        rows.append(tuple(row))
    return tuple(rows)


ROTATION_ROWS = [parse_rotation(t) for t in ROTATIONS]


def rotation_code(rot):
    """18-bit code: 6 bits per row, x row highest; bits 0-2 set, 3-5 negate."""
    code = 0
    for row in rot:
        bits = 0
        for col, v in enumerate(row):
            bit = 4 >> col
            if v not in (0, 1, -1):
                raise ValueError("rotation entry %s cannot be encoded" % v)
            if v:
                bits |= bit
            if v < 0:
                bits |= bit << 3
        code = (code << 6) | bits
    return code


# --- operators as (3x3 Fraction rotation, 3 Fraction translation) --------------
def op_from_gemmi(op):
    rot = tuple(tuple(F(v, 24) for v in row) for row in op.rot)
    tran = tuple(F(v, 24) for v in op.tran)
    return rot, tran


def reduce_translation(t):
    return tuple(v - (v.numerator // v.denominator) for v in t)


def multiply(a, b):
    """a . b with the translation reduced into [0, 1), as the program does."""
    ra, ta = a
    rb, tb = b
    rot = tuple(tuple(sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    tran = tuple(sum(ra[i][k] * tb[k] for k in range(3)) + ta[i] for i in range(3))
    return rot, reduce_translation(tran)


IDENTITY = (((F(1), F(0), F(0)), (F(0), F(1), F(0)), (F(0), F(0), F(1))), (F(0), F(0), F(0)))
INVERSION = (((F(-1), F(0), F(0)), (F(0), F(-1), F(0)), (F(0), F(0), F(-1))), (F(0), F(0), F(0)))


def canonical_text(op):
    rot, tran = op
    parts = []
    for i in range(3):
        s = ""
        for j, letter in enumerate("xyz"):
            c = rot[i][j]
            if c == 0:
                continue
            if c.denominator != 1:
                raise ValueError("non-integer rotation")
            c = int(c)
            sign = "-" if c < 0 else "+"
            mag = "" if abs(c) == 1 else str(abs(c))
            s += sign + mag + letter
        t = tran[i] - (tran[i].numerator // tran[i].denominator)
        if t:
            s += "+%d/%d" % (t.numerator, t.denominator)
        if s.startswith("+"):
            s = s[1:]
        parts.append(s)
    return ",".join(parts)


def reference_ops(hm):
    sg = gemmi.find_spacegroup_by_name(hm)
    assert sg is not None, hm
    return sg, sorted(canonical_text(op_from_gemmi(o)) for o in sg.operations())


def settings():
    """(number, setting name, gemmi name) for every group and second setting."""
    out = []
    for n in range(1, 231):
        sg = gemmi.find_spacegroup_by_number(n)
        name = sg.xhm()
        if n in RHOMBOHEDRAL:
            assert name.endswith(":H"), name
            out.append((n, "standard", name))
            out.append((n, "alternate", name[:-2] + ":R"))
        elif n in TWO_ORIGINS:
            assert name.endswith(":1"), name
            out.append((n, "standard", name))
            out.append((n, "alternate", name[:-2] + ":2"))
        else:
            assert ":" not in name, name
            if 3 <= n <= 15:
                assert sg.qualifier.startswith("b"), name
            out.append((n, "standard", name))
    return out


def write_reference():
    print("# General positions of the 230 space groups, standard settings (unique axis b,")
    print("# hexagonal axes, origin choice 1) and second settings (rhombohedral axes,")
    print("# origin choice 2). Written by tools/spacegroups.py reference.")
    print("# Each block: group <number> <standard|alternate> <operator count>, then the")
    print("# operators one per line, sorted, translations reduced into [0, 1).")
    for n, setting, name in settings():
        _, ops = reference_ops(name)
        print("group %d %s %d" % (n, setting, len(ops)))
        for t in ops:
            print(t)


# --- decoding and expanding a table line, as the program does ---------------
def decode_translation(code):
    t = []
    for shift in (20, 12, 4):
        num = (code >> shift) & 0xF
        den = (code >> (shift - 4)) & 0xF
        if num > 8:
            num = 8 - num
        t.append(F(num, den) if den else F(0))
    return tuple(t)


def decode_rotation(code):
    rows = []
    for shift in (12, 6, 0):
        bits = (code >> shift) & 0o77
        row = []
        for col in range(3):
            bit = 4 >> col
            v = 1 if bits & bit else 0
            if bits & (bit << 3):
                v = -v
            row.append(F(v))
        rows.append(tuple(row))
    return tuple(rows)


def invert3(m):
    a = [[m[i][j] for j in range(3)] for i in range(3)]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
           - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    inv = [[None] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r = [k for k in range(3) if k != j]
            c = [k for k in range(3) if k != i]
            minor = a[r[0]][c[0]] * a[r[1]][c[1]] - a[r[0]][c[1]] * a[r[1]][c[0]]
            inv[i][j] = (-1) ** (i + j) * minor / det
    return tuple(tuple(row) for row in inv)


def expand_line(line, alternate):
    tok = line.split()
    centro = int(tok[1])
    n = int(tok[2])
    gens = []
    pos = 3
    for _ in range(n):
        rot = decode_rotation(rotation_code(ROTATION_ROWS[int(tok[pos]) - 1]))
        gens.append((rot, decode_translation(int(tok[pos + 1], 16))))
        pos += 2
    has_alt = int(tok[pos])
    if has_alt and alternate:
        s = (decode_rotation(int(tok[pos + 1], 8)), decode_translation(int(tok[pos + 2], 16)))
        s_inv = (invert3(s[0]), tuple(-v for v in s[1]))
        gens = [multiply(s, multiply(g, s_inv)) for g in gens]
    ops = [IDENTITY]
    for g in gens:
        m = len(ops)
        p = g
        while True:
            for j in range(m):
                t = multiply(p, ops[j])
                if t not in ops:
                    ops.append(t)
            p = multiply(g, p)
            if p == IDENTITY:
                break
    if centro:
        ops += [multiply(INVERSION, o) for o in list(ops)]
    return ops


def check_line(line, number, setting, name):
    ops = expand_line(line, setting == "alternate")
    texts = [canonical_text(o) for o in ops]
    _, ref = reference_ops(name)
    ok = len(texts) == len(set(texts)) and sorted(texts) == ref
    return ok, len(texts), len(ref)


# --- choosing generators -------------------------------------------------------
def translation_code(t):
    code = 0
    for v in t:
        if v == 0:
            num, den = 0, 0
        else:
            num, den = v.numerator, v.denominator
        if num < 0:
            num = 8 - num
        assert 0 <= num <= 15 and 0 <= den <= 15, t
        code = (code << 8) | (num << 4) | den
    return "%x" % code


def encode_group(n):
    return encode_spacegroup(n, gemmi.find_spacegroup_by_number(n))


def encode_spacegroup(n, sg):
    """Generator tokens of any setting of group n, with no setting transformation."""
    all_ops = [op_from_gemmi(o) for o in sg.operations()]
    centrings = [o for o in all_ops if o[0] == IDENTITY[0] and o != IDENTITY]
    cen_order = [reduce_translation(tuple(F(v, 24) for v in c)) for c in sg.operations().cen_ops]
    centrings.sort(key=lambda o: cen_order.index(o[1]))
    centro = INVERSION in all_ops
    candidates = [o for o in all_ops if o[0] != IDENTITY[0]]
    if centro:
        det = lambda r: (r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1])
                         - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0])
                         + r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]))
        candidates = [o for o in candidates if det(o[0]) > 0]
    if n >= 195:
        first = [2, 3, 5, 13]
    elif n >= 143:
        first = [49, 2]
    else:
        first = [2, 19, 3]

    def row_of(o):
        r = tuple(tuple(int(v) for v in row) for row in o[0])
        return ROTATION_ROWS.index(r) + 1

    def key(o):
        row = row_of(o)
        prio = first.index(row) if row in first else len(first) + row
        return (prio, [float(v) for v in o[1]])

    candidates.sort(key=key)
    gens = []
    ops = [IDENTITY]

    def add(g):
        m = len(ops)
        p = g
        while True:
            for j in range(m):
                t = multiply(p, ops[j])
                if t not in ops:
                    ops.append(t)
            p = multiply(g, p)
            if p == IDENTITY:
                break
        gens.append(g)

    for c in centrings + candidates:
        if c not in ops:
            add(c)
    if not gens:
        gens.append(IDENTITY)
    tokens = [str(n), "1" if centro else "0", str(len(gens))]
    for g in gens:
        tokens += [str(row_of(g)), translation_code(g[1])]
    if sg.xhm() != gemmi.find_spacegroup_by_number(n).xhm():
        return " ".join(tokens + ["0"])
    if n in RHOMBOHEDRAL:
        tokens += ["1", "%o" % rotation_code(parse_rotation(HEX_TO_RHOMBOHEDRAL)), "0"]
    elif n in TWO_ORIGINS:
        tokens += ["1", "%o" % rotation_code(ROTATION_ROWS[0]), origin_shift(n, " ".join(tokens + ["0"]))]
    else:
        tokens += ["0"]
    return " ".join(tokens)


def origin_shift(n, line_without_setting):
    """The origin shift taking origin choice 1 to origin choice 2."""
    name = gemmi.find_spacegroup_by_number(n).xhm()[:-2] + ":2"
    _, ref = reference_ops(name)
    found = []
    steps = [F(k, 8) for k in range(-4, 5)]
    for tx in steps:
        for ty in steps:
            for tz in steps:
                code = translation_code((tx, ty, tz))
                line = line_without_setting[:-1] + "1 40201 " + code
                ops = expand_line(line, True)
                if sorted(canonical_text(o) for o in ops) == ref and len(ops) == len(ref):
                    found.append((abs(tx) + abs(ty) + abs(tz), (tx, ty, tz), code))
    assert found, n
    found.sort(key=lambda f: (f[0], [float(v) for v in f[1]]))
    return found[0][2]


def encode():
    lines = []
    for n in range(1, 231):
        line = FIXED_LINES.get(n) or encode_group(n)
        lines.append(line)
    check(lines)
    for line in lines:
        print(line)


def check(lines):
    bad = 0
    for n, setting, name in settings():
        line = lines[n - 1]
        assert int(line.split()[0]) == n
        ok, got, want = check_line(line, n, setting, name)
        if not ok:
            bad += 1
            print("group %d %s: %d operators, reference %d, sets differ" % (n, setting, got, want),
                  file=sys.stderr)
    if bad:
        sys.exit("%d settings differ" % bad)
    print("all %d settings agree with the reference" % len(settings()), file=sys.stderr)


# --- the table of all settings -----------------------------------------------
# gemmi lists the settings of the International Tables first; what follows
# them are older, non-standard cells. Those named by a Hermann-Mauguin symbol
# (centred triclinic cells such as C -1, F 4/m m m, C 1 1 2) are still written
# in files; the ones CCP4 names after an origin shift ("P 21212(a)") are not.
ITA_SETTINGS = 530
HM_TOKEN = re.compile(r"^(-?[1-6]{1,2}(/[abcdemn])?|[abcdemn])$")


def table_settings():
    """The settings of the table: the International Tables', then the older
    centred cells named by Hermann-Mauguin symbols."""
    table = list(gemmi.spacegroup_table())
    older = [sg for sg in table[ITA_SETTINGS:]
             if all(HM_TOKEN.match(t) for t in sg.xhm().split()[1:])]
    return table[:ITA_SETTINGS] + older

# Symbols of the 2002 edition with the "e" glide, by the symbol they stand for.
E_GLIDES = {
    "A b m 2": "A e m 2", "B m a 2": "B m e 2", "B 2 c m": "B 2 e m", "C 2 m b": "C 2 m e",
    "C m 2 a": "C m 2 e", "A c 2 m": "A e 2 m",
    "A b a 2": "A e a 2", "B b a 2": "B b e 2", "B 2 c b": "B 2 e b", "C 2 c b": "C 2 c e",
    "C c 2 a": "C c 2 e", "A c 2 a": "A e 2 a",
    "C m c a": "C m c e", "C c m b": "C c m e", "A b m a": "A e m a", "A c a m": "A e a m",
    "B b c m": "B b e m", "B m a b": "B m e b",
    "C m m a": "C m m e", "A b m m": "A e m m", "B m c m": "B m e m",
    "C c c a": "C c c e", "A b a a": "A e a a", "B b c b": "B b e b",
}


def symbol_key(symbol):
    """The form in which symbols are compared: no blanks or underscores, upper case."""
    return "".join(c for c in symbol if c not in " \t_").upper()


def split_suffix(xhm):
    if ":" in xhm:
        base, suffix = xhm.split(":")
        return base, suffix
    return xhm, ""


def setting_kind(sg):
    name = sg.xhm()
    n = sg.number
    standard = gemmi.find_spacegroup_by_number(n).xhm()
    if name == standard:
        return "S"
    if (n in RHOMBOHEDRAL or n in TWO_ORIGINS) and name == standard[:-2] + (":R" if n in RHOMBOHEDRAL else ":2"):
        return "A"
    return "O"


def setting_symbols(sg):
    base, suffix = split_suffix(sg.xhm())
    names = [base]
    short = sg.short_name()
    if symbol_key(short) != symbol_key(base):
        names.append(short)
    if base in E_GLIDES:
        names.append(E_GLIDES[base])
    if sg.number >= 195 and "-3" in base:
        names.append(base.replace("-3", "3"))
    return names, suffix


def settings_lines():
    table = table_settings()
    owners = {}
    lines = []
    for sg in table:
        names, suffix = setting_symbols(sg)
        for name in names:
            key = (symbol_key(name), suffix)
            if key in owners and owners[key] != sg.xhm():
                # Two settings under one name: the first keeps it.
                continue
            owners[key] = sg.xhm()
        n = sg.number
        kind = setting_kind(sg)
        line = encode_spacegroup(n, sg)
        ops = expand_line(line, False)
        _, ref = reference_ops(sg.xhm())
        texts = sorted(canonical_text(o) for o in ops)
        if texts != ref or len(ops) != len(ref):
            sys.exit("setting %s: the encoded line does not expand to its general position" % sg.xhm())
        symbols = ";".join(n2 + (":" + suffix if suffix else "") for n2 in names
                           if owners.get((symbol_key(n2), suffix)) == sg.xhm())
        lines.append("%d\t%s\t%s\t%s" % (n, kind, symbols, line))
    # A name must never stand for two groups, whatever the suffix.
    groups = {}
    for (key, _), xhm in owners.items():
        n = gemmi.find_spacegroup_by_name(xhm).number
        if groups.setdefault(key, n) != n:
            sys.exit("the symbol %s names groups %d and %d" % (key, groups[key], n))
    return lines


def write_settings():
    lines = settings_lines()
    print("# Every setting of the 230 space groups listed in the International Tables, then")
    print("# the older centred cells named by Hermann-Mauguin symbols (C -1, F 4/m m m, ...),")
    print("# written by tools/spacegroups.py settings from python3-gemmi's tables.")
    print("# Fields (tab-separated): group number; S the first setting of spacegroups.txt,")
    print("# A its second setting, O another setting; the symbols that name it, separated")
    print("# by ';', with ':1', ':2', ':H' or ':R' where the group has two origins or axes;")
    print("# the generators, encoded like a line of spacegroups.txt (no second setting).")
    for line in lines:
        print(line)
    print("%d settings" % len(lines), file=sys.stderr)


def write_settings_reference():
    print("# General positions of every setting in spacegroup_settings.txt, in its order.")
    print("# Written by tools/spacegroups.py settings-reference. Each block: setting")
    print("# <symbol> <operator count>, then the operators sorted, translations in [0, 1).")
    for sg in table_settings():
        _, ops = reference_ops(sg.xhm())
        print("setting %s %d" % (sg.xhm().replace(" ", "_"), len(ops)))
        for t in ops:
            print(t)


def write_hall_symbols():
    print("# The Hall symbol of every setting in spacegroup_settings_reference.txt, in its")
    print("# order, written by tools/spacegroups.py hall from python3-gemmi's tables: the")
    print("# setting's symbol (blanks as underscores), a tab, its Hall symbol. Hall symbols")
    print("# generate the general positions listed there.")
    for sg in table_settings():
        print("%s\t%s" % (sg.xhm().replace(" ", "_"), sg.hall.strip()))


# Hall symbols with a change of basis: cells larger than the symbol's (the
# symbol's lattice then centres them), of the same size, and smaller ones
# (on which some of the symbol's translations become whole cells).
HALL_BASES = [
    "P 2yb (1/2*x,y,-1/2*x+z)",
    "-P 1 (1/2*x+1/2*y,1/2*x-1/2*y,-z)",
    "-P 2ybc (x-z,y,z)",
    "C 2y (x,y,-x+z)",
    "-C 2yc (x+z,y,z)",
    "-C 2yc (-x+z,y,-x)",
    "-P 2ac 2n (z,x,y)",
    "-P 2ybc (1/2*x+1/2*z,y,-1/2*x+1/2*z)",
    "P 2ac 2ab (1/2*x,y,z)",
    "-P 2yc (1/2*x,y,1/2*z)",
    "-I 4 (1/2*x+1/2*y,-1/2*x+1/2*y,z)",
    "P 4 (x-y,x+y,z)",
    "P 2c (x+y,-x+y,z)",
    "-R 3 (-y+z,x+z,-x+y+z)",
    "P 1 (1/2*x,1/2*y,1/2*z)",
]


def write_hall_bases():
    print("# General positions of Hall symbols with a change of basis, written by")
    print("# tools/spacegroups.py hall-bases from python3-gemmi (symops_from_hall). Each")
    print("# block: hall<TAB><symbol><TAB><operator count>, then the operators sorted,")
    print("# translations in [0, 1).")
    for hall in HALL_BASES:
        ops = set()
        for op in gemmi.symops_from_hall(hall):
            ops.add(canonical_text(op_from_gemmi(op)))
        print("hall\t%s\t%d" % (hall, len(ops)))
        for t in sorted(ops):
            print(t)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == "reference":
        write_reference()
    elif sys.argv[1] == "encode":
        encode()
    elif sys.argv[1] == "settings":
        write_settings()
    elif sys.argv[1] == "settings-reference":
        write_settings_reference()
    elif sys.argv[1] == "hall":
        write_hall_symbols()
    elif sys.argv[1] == "hall-bases":
        write_hall_bases()
    elif sys.argv[1] == "check" and len(sys.argv) == 3:
        with open(sys.argv[2]) as f:
            check([l.strip() for l in f if l.strip()])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
