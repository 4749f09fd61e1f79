#!/usr/bin/python3
"""Reads the files the program rewrote in place with independent readers.

  QUARVEX_KEEP_SAVED=/tmp/saved ctest -R SaveInPlace     (or the test binary)
  tools/image_save_check.py /tmp/saved

The test opens each fixture of tests/data/imagefiles/data/, flips the rows of the
section it shows (the second one of a stack or volume) and saves in place;
with QUARVEX_KEEP_SAVED set it leaves a copy of each rewritten file there,
named <fixture>_saved.<suffix> (<fixture>_volume.<suffix> when opened as a
volume). This script reads the fixture and the copy with Debian's
python3-tifffile and python3-mrcfile (strict mode) and checks that the copy
holds the fixture's values with that one section flipped, in a sample type of
the same kind and size for TIFF (MRC is written as 32-bit floats).
"""

import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "imagefiles", "data")


def expected_from(original):
    out = np.array(original, copy=True)
    if out.ndim == 3 and out.shape[0] == 1:  # a single image read as a one-section volume
        out = out[0]
    if out.ndim == 3:
        out[1] = out[1][::-1]
    else:
        out = out[::-1]
    return out


def check_tiff(fixture, saved):
    import tifffile
    original = tifffile.imread(fixture)
    data = tifffile.imread(saved)
    with tifffile.TiffFile(saved) as tif:
        assert len(tif.pages) == 1, saved
    assert (data.dtype.kind, data.dtype.itemsize) == (original.dtype.kind, original.dtype.itemsize), \
        (saved, data.dtype, original.dtype)
    expected = expected_from(original)
    assert data.shape == expected.shape, (saved, data.shape, expected.shape)
    assert np.array_equal(data, expected), saved
    return data


def check_mrc(fixture, saved):
    import mrcfile
    with mrcfile.open(fixture, permissive=True) as mrc:
        original = np.array(mrc.data, dtype=np.float32)
    with mrcfile.open(saved) as mrc:  # strict: raises on a header it cannot accept
        data = np.array(mrc.data)
        assert mrc.data.dtype == np.float32, (saved, mrc.data.dtype)
    expected = expected_from(original)
    if data.shape != expected.shape and data.shape == (1,) + expected.shape:
        data = data[0]
    assert data.shape == expected.shape, (saved, data.shape, expected.shape)
    assert np.array_equal(data, expected), saved
    return data


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    names = sorted(os.listdir(folder))
    if not names:
        print("no files in", folder)
        return 1
    for name in names:
        base, suffix = os.path.splitext(name)
        fixture = base.rsplit("_", 1)[0] + suffix
        path = os.path.join(folder, name)
        check = check_tiff if suffix.lower().startswith(".tif") else check_mrc
        data = check(os.path.join(DATA, fixture), path)
        print("%-28s %-22s %-8s %5d values  same as %s with the shown section's rows flipped"
              % (name, "x".join(str(n) for n in data.shape), data.dtype, data.size, fixture))
    print("checked %d files" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
