#!/usr/bin/python3
"""Development-time tool: MRC files with labels and header fields that
Quarvex reads but does not set itself, for the tests that save such files
again; and the check of what Quarvex wrote, with python3-mrcfile.

  tools/mrc_label_fixtures.py write          # the fixtures, into tests/data/imagefiles/data
  tools/mrc_label_fixtures.py check FILE...  # files Quarvex saved from them

The fixtures (written by mrcfile, little-endian):
  mrc_labelled_map.mrc    6 x 5 x 4 float32, voxel 1.5 x 2.0 x 2.5 A
  mrc_labelled_image.mrc  6 x 5 x 1 float32, pixel 1.5 x 2.0 A
both with two labels (the first as the EMDB heads its maps), space group 19,
cell angles 90, 90, 120, a start index and an origin on each axis, and bytes
of the header's spare room (EXTRA) filled;
  mrc_crystal_map.mrc     a crystallographic map in the shape of EMD-3001:
                          43 x 25 x 73 int8 values on a cell of 17.93 x 4.71
                          x 33.03 A sampled 40 x 12 x 72 (the grid is not
                          the sampling, the voxels are not cubes), space
                          group 4, start -3, 2, -7
  mrc_crystal_map_312.mrc the same kind of map stored in axis order 3, 1, 2
                          (MAPC, MAPR, MAPS), 7 x 5 x 6 values, sampled
                          4 x 10 x 9 on a cell of 3.0 x 8.5 x 6.3 A, with a
                          start and an origin
  mrc_nlabl_negative.mrc  6 x 5 x 2 float32 with one label of text and NLABL -5
and the extended headers a save must keep:
  mrc_symmetry_extended.mrc  a 7 x 5 x 4 int8 map, space group 4, whose
                             extended header (EXTTYP CCP4) holds two 80-byte
                             symmetry records, "X, Y, Z" and "-X, Y+1/2, -Z",
                             160 bytes as EMD-3001's
  mrc_symmetry_extended_312.mrc  the same values and records stored, as
                             EMD-3001 stores them, in axis order 3, 1, 2
                             (MAPC, MAPR, MAPS): 5 x 4 x 7 along x, y, z
  mrc_fei2_movie.mrc         a detector movie of 3 frames of 6 x 5 float32
                             with a negative cell (no calibration) and an
                             FEI2 extended header: one 888-byte metadata
                             record per frame (a real scan's 909,312 bytes
                             are 1,024 such records)
  mrc_fei2_image.mrc         one such frame, with its one record, 1.25 A
                             per pixel
and mrc_extended_expected.txt, what mrcfile reads of their extended
headers (NSYMBT, EXTTYP, the MD5 of extended_header's bytes);
and mrc_kept_fields.txt, what mrcfile reads of them in x, y, z order (the
sampling, the cell, the space group, the start, the origin, the labels that
hold text, and values at a few x, y, z points), against which the tests
check the files Quarvex saves from them.

  tools/mrc_label_fixtures.py check-extended SOURCE SAVED...
                                             # saved files keep SOURCE's
                                             # extended header

`check` reads each file with mrcfile (validate included) and prints its
labels, space group, cell angles, spare bytes, start and origin beside those
of the fixture it was saved from: the fixture whose name begins the saved
file's name, else the labelled map for files of several sections and the
labelled image for others; and its voxel size, sampling and cell: everything
but these three must match. The build and the tests never need mrcfile.
"""
import hashlib
import os
import sys

import mrcfile
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "imagefiles", "data")
LABELS = [b"::::EMDATABANK.org::::EMD-0000::::", b"Quarvex label fixture: two labels, space group 19"]
EXTRA = b"spare bytes a writer left here"


def fixture(name, nz, voxel):
    z, y, x = np.indices((nz, 5, 6))
    data = (x + 10 * y + 100 * z + 0.5).astype(np.float32)
    path = os.path.join(DATA, name)
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(data)
        m.voxel_size = voxel
        h = m.header
        h.ispg = 19
        h.cellb = (90.0, 90.0, 120.0)
        h.nxstart, h.nystart, h.nzstart = 3, -2, 5
        h.origin = (10.5, -4.0, 7.25)
        h.extra2 = np.frombuffer(EXTRA.ljust(len(h.extra2.tobytes()), b"\0"), dtype=h.extra2.dtype)
        for i, text in enumerate(LABELS):
            h.label[i] = text
        h.nlabl = len(LABELS)
    print("wrote", os.path.normpath(path))


def crystal_map():
    # EMD-3001's shape: values a function of x, y, z, none repeated nearby.
    z, y, x = np.indices((73, 25, 43))
    data = ((3 * x + 7 * y + 11 * z) % 251 - 125).astype(np.int8)
    path = os.path.join(DATA, "mrc_crystal_map.mrc")
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(data)
        h = m.header
        h.mx, h.my, h.mz = 40, 12, 72
        h.cella = (17.93, 4.71, 33.03)
        h.ispg = 4
        h.nxstart, h.nystart, h.nzstart = -3, 2, -7
        h.label[0] = b"Quarvex fixture: a crystallographic map in the shape of EMD-3001"
        h.nlabl = 1
    print("wrote", os.path.normpath(path))


def crystal_map_312():
    # Columns run along z, rows along x, sections along y: the array
    # [section][row][column] holds the value of (x, y, z) = (row, section, column).
    s, r, c = np.indices((6, 5, 7))
    data = (r + 10 * s + 100 * c + 0.5).astype(np.float32)
    path = os.path.join(DATA, "mrc_crystal_map_312.mrc")
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(data)
        h = m.header
        h.mapc, h.mapr, h.maps = 3, 1, 2
        h.mx, h.my, h.mz = 4, 10, 9
        h.cella = (3.0, 8.5, 6.3)
        h.ispg = 4
        h.nxstart, h.nystart, h.nzstart = -2, 1, 3
        h.origin = (1.5, -2.25, 4.0)
        for i, text in enumerate([b"Quarvex fixture: axis order 3, 1, 2", b"second label", b"third label"]):
            h.label[i] = text
        h.nlabl = 3
    print("wrote", os.path.normpath(path))


def negative_label_count():
    z, y, x = np.indices((2, 5, 6))
    path = os.path.join(DATA, "mrc_nlabl_negative.mrc")
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data((x + 10 * y + 100 * z + 0.25).astype(np.float32))
        m.voxel_size = (1.5, 2.0, 2.5)
        m.header.label[0] = b"Quarvex fixture: one label, NLABL -5"
        m.header.nlabl = -5
    print("wrote", os.path.normpath(path))


SYMMETRY = [b"X, Y, Z", b"-X, Y+1/2, -Z"]
EXTENDED = ["mrc_symmetry_extended.mrc", "mrc_symmetry_extended_312.mrc", "mrc_fei2_movie.mrc",
            "mrc_fei2_image.mrc"]


def symmetry_extended():
    z, y, x = np.indices((4, 5, 7))
    path = os.path.join(DATA, "mrc_symmetry_extended.mrc")
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(((3 * x + 7 * y + 11 * z) % 251 - 125).astype(np.int8))
        m.voxel_size = (1.25, 1.5, 1.75)
        records = b"".join(r.ljust(80) for r in SYMMETRY)
        m.set_extended_header(np.frombuffer(records, dtype="V1"))
        m.header.exttyp = b"CCP4"
        m.header.ispg = 4
        m.header.label[0] = b"Quarvex fixture: symmetry records in the extended header"
        m.header.nlabl = 1
    print("wrote", os.path.normpath(path))


def symmetry_extended_312():
    # Columns run along z, rows along x, sections along y: the array
    # [section][row][column] holds the value of (x, y, z) = (row, section, column).
    s, r, c = np.indices((4, 5, 7))
    path = os.path.join(DATA, "mrc_symmetry_extended_312.mrc")
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(((3 * r + 7 * s + 11 * c) % 251 - 125).astype(np.int8))
        h = m.header
        h.mapc, h.mapr, h.maps = 3, 1, 2
        h.mx, h.my, h.mz = 5, 4, 7
        h.cella = (5 * 1.25, 4 * 1.5, 7 * 1.75)
        records = b"".join(r.ljust(80) for r in SYMMETRY)
        m.set_extended_header(np.frombuffer(records, dtype="V1"))
        h.exttyp = b"CCP4"
        h.ispg = 4
        h.label[0] = b"Quarvex fixture: symmetry records, axis order 3, 1, 2"
        h.nlabl = 1
    print("wrote", os.path.normpath(path))


def fei2(name, frames, cell):
    z, y, x = np.indices((frames, 5, 6))
    path = os.path.join(DATA, name)
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data((x + 10 * y + 100 * z + 0.5).astype(np.float32).reshape((frames, 5, 6) if frames > 1 else (5, 6)))
        records = np.zeros(frames, dtype=mrcfile.dtypes.get_ext_header_dtype(b"FEI2"))
        records["Metadata size"] = records.dtype.itemsize
        records["Metadata version"] = 2
        records["Bitmask 1"] = 0x3F
        records["Timestamp"] = [45000.25 + i for i in range(frames)]
        records["Microscope type"] = b"Quarvex fixture"
        records["HT"] = 300000.0
        records["Pixel size X"] = records["Pixel size Y"] = 1.25e-10
        records["Is dose fraction"] = 1
        records["Fraction number"] = list(range(frames))
        m.set_extended_header(records)
        m.header.exttyp = b"FEI2"
        m.header.cella = cell
    print("wrote", os.path.normpath(path))


def extended_of(path):
    with mrcfile.open(path, permissive=True) as m:
        return int(m.header.nsymbt), m.header.exttyp.tobytes(), m.extended_header.tobytes()


def extended_expected():
    lines = ["# written by tools/mrc_label_fixtures.py write from mrcfile's reading:",
             "# name nsymbt exttyp md5(extended_header)"]
    for name in EXTENDED:
        nsymbt, exttyp, data = extended_of(os.path.join(DATA, name))
        assert len(data) == nsymbt
        lines.append("%s %d %s %s" % (name, nsymbt, exttyp.decode("latin-1"), hashlib.md5(data).hexdigest()))
    path = os.path.join(DATA, "mrc_extended_expected.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.normpath(path))


def check_extended(source, saved):
    faults = 0
    want = extended_of(source)
    for path in saved:
        got = extended_of(path)
        same = got == want
        faults += not same
        with mrcfile.open(path, permissive=True, header_only=True) as m:
            voxel = m.voxel_size
        print("%s: nsymbt %d exttyp %s, extended header %s the source's; voxel size %s" %
              (path, got[0], got[1], "equal to" if same else "NOT equal to", voxel))
    print("%d fault(s)" % faults)
    return 1 if faults else 0


KEPT = ["mrc_crystal_map.mrc", "mrc_crystal_map_312.mrc", "mrc_nlabl_negative.mrc"]


def xyz_view(path):
    """The header's sampling, cell, start and data in x, y, z order."""
    with mrcfile.open(path, permissive=True) as m:
        h = m.header
        order = [int(h.mapc) - 1, int(h.mapr) - 1, int(h.maps) - 1]  # axis of columns, rows, sections
        crs = np.transpose(m.data, (2, 1, 0))  # [column][row][section]
        xyz = np.transpose(crs, np.argsort(order))
        start_crs = [int(h.nxstart), int(h.nystart), int(h.nzstart)]
        start = [0, 0, 0]
        for k in range(3):
            start[order[k]] = start_crs[k]
        labels = [bytes(h.label[i]).rstrip(b"\0") for i in range(10)]
        return {
            "sizes": list(xyz.shape),
            "sampling": [int(h.mx), int(h.my), int(h.mz)],
            "cell": [float(v) for v in (h.cella.x, h.cella.y, h.cella.z)],
            "ispg": int(h.ispg),
            "start": start,
            "origin": [float(v) for v in (h.origin.x, h.origin.y, h.origin.z)],
            "labels": [t for t in labels if t.strip()],
        }, xyz


def kept_expected():
    lines = ["# written by tools/mrc_label_fixtures.py write from mrcfile's reading, in x, y, z order:",
             "# name sizes(3) sampling(3) cell(3) ispg start(3) origin(3) labels; then value name x y z v"]
    for name in KEPT:
        view, xyz = xyz_view(os.path.join(DATA, name))
        fields = view["sizes"] + view["sampling"] + ["%.9g" % v for v in view["cell"]] + [view["ispg"]]
        fields += view["start"] + ["%.9g" % v for v in view["origin"]] + [len(view["labels"])]
        lines.append(" ".join([name] + [str(f) for f in fields]))
        n = view["sizes"]
        for p in [(0, 0, 0), (n[0] - 1, 0, 0), (0, n[1] - 1, 0), (0, 0, n[2] - 1), (n[0] // 2, n[1] // 3, n[2] - 2)]:
            lines.append("value %s %d %d %d %.9g" % (name, p[0], p[1], p[2], float(xyz[p])))
    path = os.path.join(DATA, "mrc_kept_fields.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.normpath(path))


def kept_fields(path):
    with mrcfile.open(path, permissive=True, header_only=True) as m:
        h = m.header
        return {
            # Those that hold text, whatever NLABL says (validate checks it).
            "labels": [t for t in (h.label[i].tobytes().rstrip(b"\0") for i in range(10)) if t.strip()],
            "ispg": int(h.ispg),
            "cellb": tuple(float(v) for v in h.cellb.tolist()),
            "extra2": h.extra2.tobytes(),
            "start": (int(h.nxstart), int(h.nystart), int(h.nzstart)),
            "origin": tuple(float(v) for v in h.origin.tolist()),
        }, tuple(float(v) for v in m.voxel_size.tolist()), int(h.nz)


def source_of(path, nz):
    base = os.path.basename(path)
    named = [k for k in KEPT + ["mrc_labelled_map.mrc", "mrc_labelled_image.mrc"] if base.startswith(k[:-4])]
    if named:
        return os.path.join(DATA, max(named, key=len))
    return os.path.join(DATA, "mrc_labelled_map.mrc" if nz > 1 else "mrc_labelled_image.mrc")


def check(paths):
    faults = 0
    for path in paths:
        ok = mrcfile.validate(path, print_file=sys.stdout)
        fields, voxel, nz = kept_fields(path)
        source = source_of(path, nz)
        expected, source_voxel, _ = kept_fields(source)
        view, _ = xyz_view(path)
        source_view, _ = xyz_view(source)
        print("%s (from %s): valid %s, voxel %s (the fixture's %s)" % (path, os.path.basename(source), ok, voxel,
                                                                     source_voxel))
        print("  sampling %s cell %s (the fixture's %s, %s)" % (view["sampling"], view["cell"],
                                                               source_view["sampling"], source_view["cell"]))
        # Written in x, y, z order: the start along each axis is the fixture's.
        fields["start"] = tuple(view["start"])
        expected["start"] = tuple(source_view["start"])
        for key, value in fields.items():
            same = value == expected[key]
            faults += not same
            print("  %-7s %s%s" % (key, value, "" if same else "   <- the fixture has %s" % (expected[key],)))
        faults += not ok
    print("%d fault(s)" % faults)
    return 1 if faults else 0


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "write":
        fixture("mrc_labelled_map.mrc", 4, (1.5, 2.0, 2.5))
        fixture("mrc_labelled_image.mrc", 1, (1.5, 2.0, 2.5))
        crystal_map()
        crystal_map_312()
        negative_label_count()
        kept_expected()
        symmetry_extended()
        symmetry_extended_312()
        fei2("mrc_fei2_movie.mrc", 3, (-1.0, -1.0, -1.0))
        fei2("mrc_fei2_image.mrc", 1, (7.5, 6.25, 1.25))
        extended_expected()
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] == "check-extended":
        return check_extended(sys.argv[2], sys.argv[3:])
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        return check(sys.argv[2:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
