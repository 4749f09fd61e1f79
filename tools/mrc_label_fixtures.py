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
of the header's spare room (EXTRA) filled.

`check` reads each file with mrcfile (validate included) and prints its
labels, space group, cell angles, spare bytes, start and origin beside those
of the fixture it was saved from (the map for files of several sections,
else the image), and its voxel size: everything but the voxel size must
match. The build and the tests never need mrcfile.
"""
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


def kept_fields(path):
    with mrcfile.open(path, permissive=True, header_only=True) as m:
        h = m.header
        return {
            "labels": [h.label[i].tobytes().rstrip(b"\0") for i in range(int(h.nlabl))],
            "ispg": int(h.ispg),
            "cellb": tuple(float(v) for v in h.cellb.tolist()),
            "extra2": h.extra2.tobytes(),
            "start": (int(h.nxstart), int(h.nystart), int(h.nzstart)),
            "origin": tuple(float(v) for v in h.origin.tolist()),
        }, tuple(float(v) for v in m.voxel_size.tolist()), int(h.nz)


def check(paths):
    faults = 0
    for path in paths:
        ok = mrcfile.validate(path, print_file=open(os.devnull, "w"))
        fields, voxel, nz = kept_fields(path)
        source = os.path.join(DATA, "mrc_labelled_map.mrc" if nz > 1 else "mrc_labelled_image.mrc")
        expected, source_voxel, _ = kept_fields(source)
        print("%s: valid %s, voxel %s (the fixture's %s)" % (path, ok, voxel, source_voxel))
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
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        return check(sys.argv[2:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
