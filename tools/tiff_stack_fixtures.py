#!/usr/bin/python3
"""Development-time tool: TIFF files of several pages and an ImageJ image
without a scale, written with python3-tifffile into tests/data/imagefiles/data:

  tiff_imagej_stack.tif     an ImageJ stack of 2 x 68 x 68 uint16 (slices=2)
  tiff_dm_stack.tif         a stack of 2 x 68 x 68 float32, one page each, as
                            DigitalMicrograph exports a stack
  tiff_imagej_unscaled.tif  one ImageJ page of 68 x 68 uint16 without a scale
                            (no unit, resolution 1): an uncalibrated image

and prints what tifffile reads of them (pages, shape, the first page's first
values), against which the tests' numbers were written.

  tools/tiff_stack_fixtures.py write
"""
import os
import sys

import numpy as np
import tifffile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "imagefiles", "data")


def write():
    z, y, x = np.indices((2, 68, 68))
    u16 = (x + 100 * y + 10000 * z).astype(np.uint16)
    tifffile.imwrite(os.path.join(DATA, "tiff_imagej_stack.tif"), u16, imagej=True, metadata={"axes": "ZYX"})
    with tifffile.TiffWriter(os.path.join(DATA, "tiff_dm_stack.tif")) as tif:
        for page in (u16 * 0.5 + 0.25).astype(np.float32):
            tif.write(page, photometric="minisblack")
    tifffile.imwrite(os.path.join(DATA, "tiff_imagej_unscaled.tif"), u16[0], imagej=True)
    for name in ("tiff_imagej_stack.tif", "tiff_dm_stack.tif", "tiff_imagej_unscaled.tif"):
        with tifffile.TiffFile(os.path.join(DATA, name)) as tif:
            first = tif.pages[0].asarray()
            print(name, "pages", len(tif.pages), "shape", first.shape, first.dtype, "first values",
                  first[0, :3].tolist(), "imagej", tif.imagej_metadata)


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "write":
        write()
        sys.exit(0)
    print(__doc__)
    sys.exit(2)
