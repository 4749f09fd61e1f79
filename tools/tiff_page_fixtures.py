#!/usr/bin/python3
"""Development-time tool: TIFF files whose pages differ in what they hold,
written with python3-tifffile into tests/data/imagefiles/data:

  tiff_float_alpha.tif    one page of 40 x 30 float32 grey with an
                          unassociated alpha sample (ExtraSamples 2)
  tiff_u8_alpha.tif       the same layout in uint8, and
  tiff_u16_alpha.tif      in uint16
  tiff_preview_data.tif   a microscope's layout: page 1 an RGB preview marked
                          JPEG-compressed (tifffile writes no JPEG without
                          imagecodecs, so the Compression tag of a plain
                          page is set to 7; no reader decodes it), page 2
                          plain uint16 data of 101 x 112 pixels
  tiff_data_zlib.tif      page 1 that data, page 2 a zlib-compressed copy
  tiff_data_tiled.tif     page 1 that data, page 2 a tiled copy
  tiff_rgb_pages.tif      three RGB uint8 pages of 6 x 4 pixels
  tiff_grey_extra.tif     one uint8 grey page of 5 x 3 pixels with two more
                          samples the file calls unspecified (ExtraSamples 0)
  tiff_rgb_extra.tif      one RGB uint8 page of 5 x 3 pixels with an
                          unspecified fourth sample and an alpha fifth
  tiff_mixed_pages.tif    nine pages: four the reader takes, of four sizes
                          (1 uint8 20 x 10, 2 uint16 31 x 17, 4 float32
                          71 x 33, 7 uint16 12 x 45), and five it cannot
                          read (3 and 8 zlib-compressed, 5 and 9 tiled, 6
                          marked JPEG-compressed)
  tiff_ome.ome.tif        one uint16 page of 24 x 16 pixels whose
                          ImageDescription is an OME-XML document

and prints what tifffile reads of them (pages, compression, shape, the
extremes of each sample plane), against which the tests' numbers were
written.

  tools/tiff_page_fixtures.py write
"""
import os
import sys

import numpy as np
import tifffile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "imagefiles", "data")


def path(name):
    return os.path.join(DATA, name)


def grey_and_alpha():
    y, x = np.indices((30, 40))
    grey = (-3.12 + 6.1 * ((x * 7 + y * 13) % 61) / 60.0).astype(np.float32)
    alpha = (0.064 + 4.126 * ((x * 3 + y * 5) % 37) / 36.0).astype(np.float32)
    return grey, alpha


def data_page():
    # Values 5469 ... 11339, as a detector's counts.
    y, x = np.indices((112, 101))
    return (5469 + (x * 53 + y * 31) % 5871).astype(np.uint16)


def write():
    grey, alpha = grey_and_alpha()
    tifffile.imwrite(path("tiff_float_alpha.tif"), np.stack([grey, alpha], axis=-1), photometric="minisblack",
                     extrasamples=["unassalpha"])
    for dtype, name in ((np.uint8, "tiff_u8_alpha.tif"), (np.uint16, "tiff_u16_alpha.tif")):
        scale = 40 if dtype == np.uint8 else 10000
        g = np.round((grey + 3.12) * scale).astype(dtype)
        a = np.round(alpha * scale).astype(dtype)
        tifffile.imwrite(path(name), np.stack([g, a], axis=-1), photometric="minisblack", extrasamples=["unassalpha"])

    data = data_page()
    y, x = np.indices((16, 24))
    preview = np.stack([x * 10, y * 15, (x + y) * 5], axis=-1).astype(np.uint8)
    with tifffile.TiffWriter(path("tiff_preview_data.tif")) as tif:
        tif.write(preview, photometric="rgb")
        tif.write(data, photometric="minisblack")
    with tifffile.TiffFile(path("tiff_preview_data.tif"), mode="r+b") as tif:
        tag = tif.pages[0].tags["Compression"]
        tif.filehandle.seek(tag.valueoffset)
        tif.filehandle.write(np.array([7], dtype=tif.byteorder + "u2").tobytes())
    with tifffile.TiffWriter(path("tiff_data_zlib.tif")) as tif:
        tif.write(data, photometric="minisblack")
        tif.write(data, photometric="minisblack", compression="zlib")
    with tifffile.TiffWriter(path("tiff_data_tiled.tif")) as tif:
        tif.write(data, photometric="minisblack")
        tif.write(data, photometric="minisblack", tile=(32, 32))

    with tifffile.TiffWriter(path("tiff_rgb_pages.tif")) as tif:
        for k in range(3):
            y, x = np.indices((4, 6))
            tif.write(np.stack([x * 40 + k, y * 60, (x + y) * 20], axis=-1).astype(np.uint8), photometric="rgb")

    y, x = np.indices((3, 5))
    grey = (x * 40 + y * 7).astype(np.uint8)
    tifffile.imwrite(path("tiff_grey_extra.tif"), np.stack([grey, grey + 1, grey + 2], axis=-1),
                     photometric="minisblack", extrasamples=["unspecified", "unspecified"])
    rgb = [x * 40, y * 60, (x + y) * 20, x + 100, y + 200]
    tifffile.imwrite(path("tiff_rgb_extra.tif"), np.stack(rgb, axis=-1).astype(np.uint8), photometric="rgb",
                     planarconfig="contig",
                     extrasamples=["unspecified", "unassalpha"])

    write_mixed_and_ome()

    for name in ("tiff_float_alpha.tif", "tiff_u8_alpha.tif", "tiff_u16_alpha.tif", "tiff_preview_data.tif",
                 "tiff_data_zlib.tif", "tiff_data_tiled.tif", "tiff_rgb_pages.tif", "tiff_grey_extra.tif",
                 "tiff_rgb_extra.tif", "tiff_mixed_pages.tif", "tiff_ome.ome.tif"):
        with tifffile.TiffFile(path(name)) as tif:
            for number, page in enumerate(tif.pages, 1):
                line = "%s page %d compression %d extrasamples %s shape %s %s" % (
                    name, number, page.compression, tuple(page.extrasamples), page.shape, page.dtype)
                if page.compression != 7:
                    values = page.asarray()
                    planes = [values] if values.ndim == 2 else [values[..., s] for s in range(values.shape[-1])]
                    line += " planes " + ", ".join("%.6g ... %.6g" % (p.min(), p.max()) for p in planes)
                print(line)


def write_mixed_and_ome():
    def ramp(height, width, dtype, scale):
        y, x = np.indices((height, width))
        return ((x * 3 + y * 5) % 29 * scale).astype(dtype)

    # No page carries a description (tifffile writes its shape by default).
    with tifffile.TiffWriter(path("tiff_mixed_pages.tif")) as tif:
        tif.write(ramp(10, 20, np.uint8, 7), photometric="minisblack", metadata=None)
        tif.write(ramp(17, 31, np.uint16, 900), photometric="minisblack", metadata=None)
        tif.write(ramp(17, 31, np.uint16, 900), photometric="minisblack", compression="zlib", metadata=None)
        tif.write(ramp(33, 71, np.float32, 0.125) - 1.5, photometric="minisblack", metadata=None)
        tif.write(ramp(32, 32, np.uint16, 900), photometric="minisblack", tile=(16, 16), metadata=None)
        tif.write(ramp(8, 8, np.uint8, 7), photometric="minisblack", metadata=None)
        tif.write(ramp(45, 12, np.uint16, 400), photometric="minisblack", metadata=None)
        tif.write(ramp(10, 20, np.uint8, 7), photometric="minisblack", compression="zlib", metadata=None)
        tif.write(ramp(32, 32, np.uint8, 7), photometric="minisblack", tile=(16, 16), metadata=None)
    # Page 6 is marked JPEG-compressed, as a preview no reader here decodes.
    with tifffile.TiffFile(path("tiff_mixed_pages.tif"), mode="r+b") as tif:
        tag = tif.pages[5].tags["Compression"]
        tif.filehandle.seek(tag.valueoffset)
        tif.filehandle.write(np.array([7], dtype=tif.byteorder + "u2").tobytes())

    tifffile.imwrite(path("tiff_ome.ome.tif"), ramp(16, 24, np.uint16, 1000), ome=True, photometric="minisblack",
                     metadata={"axes": "YX"})


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "write":
        write()
        sys.exit(0)
    print(__doc__)
    sys.exit(2)
