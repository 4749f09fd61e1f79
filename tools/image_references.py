#!/usr/bin/python3
"""Development-time tool for the image-file reference data.

Runs with Debian's /usr/bin/python3 and python3-mrcfile, python3-tifffile
and python3-numpy (development machine only; the build and the tests read
only the committed files).

  tools/image_references.py mrc
      writes the MRC reference files into tests/data/imagefiles/data/ with
      mrcfile (modes 0, 1, 2, 4, 6 and 12, a three-section volume, a stack
      of unsigned 16-bit frames, a map in axis order 3, 1, 2 whose cell is
      sampled by MX, MY, MZ other than its sizes, an extended header of
      1024 bytes, a five-section STEM series with its three labels and cell
      Z 40), a mode 3 file packed by hand (mrcfile does not write mode 3),
      big-endian twins (header and data byte-swapped with numpy, stamp
      0x11 0x11, read back with mrcfile before they are kept), the stamps
      older writers used (little-endian data stamped 0x11 0x11, big-endian
      data stamped 0x44 0x41) and malformed and hostile files made by
      explicit byte edits; then mrc_expected.txt, one line per file:
          name nx ny nz complex voxelx voxely voxelz datakind count sum first last
      (sizes, mrcfile's voxel sizes and the values in x, y, z order) or
      "name none reason" for a file that must give no data, only the
      message "<file>: reason".

  tools/image_references.py tiff
      writes the TIFF fixtures into tests/data/imagefiles/data/ with tifffile
      (uint8 in several strips, uint16 in both byte orders, int16, float32,
      three pages, min-is-white 8-bit, 16-bit signed and 32-bit, RGB, a
      palette file, CMYK, deflate, 16-bit RGBA, grey of four samples and of
      two planes, float RGB), files packed by hand with struct (a 1-bit
      file, two SHORT strips stored inline and out of order, 16-bit RGBA
      with one SampleFormat for its four samples, RGB of two samples,
      12-bit, complex in two planes, and malformed ones), raw twins written with numpy tofile and .ebn files
      packed by hand (no public tool writes them); then tiff_expected.txt:
          name ok page width height complex palette floats sum first last
      (page: the page asked for, 0 for a one-page file) or
          name fail message|message...
      the messages the reader must show, in order; the expected values are
      what tifffile reads, turned by the reader's rules (min-is-white 8 and
      16-bit inverted, RGB weighted to grey, palette indexes as values).
      raw_expected.txt holds "name width height type offset swap floats sum
      first last" for the raw twins and .ebn files, or "name fail message".

  tools/image_references.py dm3
      writes DM3 fixtures packed by hand from the public layout (no Debian
      tool writes DM3), in the tree shape of files from acquisition
      software, loads each with python3-hyperspy (hs.load) and
      python3-fabio, and writes dm3_expected.txt: "peer" lines with what
      each independent reader gave (or why it refused the file), and
      "name ok width height depth complex floats sum first last pixelsize
      unitcode xorigin" or "name none" lines for what opening the file in
      the program must give (derived from hyperspy's reading; the file
      holding "Mac%%%%" has big-endian pixels, which hyperspy reads as
      little-endian, so its values are byte-swapped back). A damaged file
      that still opens also has "message name text" lines: the one message
      it must show ({path} the file, \\n a line break).
      dm3_image_and_plot.dm3 holds two signals after its thumbnail, a
      64 x 64 image and a 64-point plot; the image, the larger, must open.

  tools/image_references.py ser
      the same for SER series (versions 0x0210 and 0x0220, spectra,
      complex elements, malformed files) into ser_expected.txt; hyperspy
      shows image rows bottom row first, the program top row first, so the
      expected first value is hyperspy's first value of the last row. Three
      diffraction series store their steps in 1/m, in the shapes of acquired
      files: ser_diffraction_acquire_1.ser (one 64 x 64 pattern) with
      ser_diffraction_acquire.emi beside it (TEM diffraction mode, a
      camera), ser_diffraction_preview_1.ser (five patterns, no EMI file)
      and ser_line_profile_2.ser (the patterns of a five-point STEM line
      profile, a dimension record in metres) beside its EDS spectra
      ser_line_profile_1.ser and ser_line_profile.emi (STEM mode; the
      scan's block first, without a camera). Their expected steps are what
      hyperspy reads through the EMI file, in 1/nm; the preview's through an
      EMI file like the acquisition's, written beside a copy of it in a
      temporary folder.

  tools/image_references.py hdf5
      writes the HDF5 inspector fixtures with python3-h5py: hdf_inspector.h5
      (EMD-style data groups with dim1..dim4 vectors carrying "name" and
      "units", a complex data group, the sizes of the inspector's examples
      as chunked data sets whose chunks are never written, attributes of
      every rank and class the dump distinguishes, fixed and variable-length
      strings, a compound, an enum, a scalar, 64-bit integers, rank 9, an
      LZF-compressed data set, a path longer than 300 bytes and an external
      link to a missing file), a truncated copy and a text file named .h5;
      then hdf_expected.txt: "text <path> <description>" lines (escaped \n
      and \t) built from what h5py reports of each object by the
      description formats, and "value <path> <index> <value>" lines.

  tools/image_references.py emd
      writes emd_lattice.emd with python3-h5py: an EMD 1.0 file (root
      attributes version_major 1, version_minor 0) whose group data/lattice
      holds a 24 x 32 image with dim1 (24 rows, 0.5 nm apart, "[n_m]") and
      dim2 (32 columns, 0.25 nm apart), and whose group data/mixed holds
      one with its rows in angstroms (2 A) and its columns in nanometres
      (1 nm); then reads both back with h5py to confirm the steps and units.

  tools/image_references.py check
      reads what the program's writers wrote (tests/data/imagefiles/data/written/,
      made by the tests) with mrcfile in its default strict mode and with
      tifffile, and checks shapes, types, calibration and values against the
      inputs the tests use.

  tools/image_references.py micrograph [SIZE FOLDER]
      writes a high-resolution micrograph as a microscope records it, for
      the display of its power spectrum: a weak square lattice (period
      about 20 pixels, turned by 7 degrees, its (100), (110) and (200)
      fringes together 8 % of the mean), a smooth background falling from
      one side to the other and towards the corners, correlated (low-pass)
      specimen noise and shot noise of about 200 counts a pixel, as
      unsigned 16-bit counts, into tests/data/image/micrograph.tif (256 x
      256) and its SER twin micrograph_256.ser (0.0195 nm pixels, for the
      calibration and transform tests). With SIZE and FOLDER: micrograph_SIZE.tif and micrograph_SIZE.ser
      of SIZE x SIZE pixels into FOLDER, for trying the program by hand.
      Prints, from numpy's transform, the spread of log |F|^2.
"""

import os
import struct
import sys
import warnings

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "imagefiles", "data")
WRITTEN = os.path.join(DATA, "written")

STEM_LABELS = [b"Norvale LLC", b"STEM Images as a function of scattering angle", b"Wavelength: 0.025079"]


# --- mrc ---------------------------------------------------------------------------

def values(shape, dtype, offset=0.0):
    """Distinct small values: z*100 + y*10 + x (+ offset), in the dtype; a
    shape of two axes is (y, x)."""
    full = shape if len(shape) == 3 else (1,) + tuple(shape)
    z, y, x = np.indices(full)
    return (z * 100 + y * 10 + x + offset).astype(dtype).reshape(shape)


def write_mrc(name, data, voxel=(1.0, 1.0, 1.0), labels=(), extended=None):
    import mrcfile
    path = os.path.join(DATA, name)
    with mrcfile.new(path, overwrite=True) as mrc:
        mrc.set_data(data)
        if extended is not None:
            mrc.set_extended_header(extended)
        mrc.voxel_size = voxel
        # No "created by" label with a date: the files stay the same run after run.
        for i in range(10):
            mrc.header.label[i] = b""
        for i, text in enumerate(labels):
            mrc.header.label[i] = text
        mrc.header.nlabl = len(labels)
    return path


def byteswapped_copy(source, target, stamp=b"\x11\x11\x00\x00"):
    """The file with every header field and every data value byte-reversed
    by its own width (numpy's byteswap of mrcfile's header record and data;
    text fields stay as they are), and the given stamp."""
    import mrcfile
    with mrcfile.open(os.path.join(DATA, source)) as mrc:
        header = bytearray(mrc.header.copy().byteswap().tobytes())
        extended = bytes(mrc.extended_header.tobytes()) if mrc.extended_header is not None else b""
        body = mrc.data.copy().byteswap().tobytes()
    header[212:216] = stamp
    path = os.path.join(DATA, target)
    open(path, "wb").write(bytes(header) + extended + body)
    return path


def patch(source, target, edits, truncate=None):
    raw = bytearray(open(os.path.join(DATA, source), "rb").read())
    for offset, data in edits:
        raw[offset:offset + len(data)] = data
    if truncate is not None:
        raw = raw[:truncate]
    open(os.path.join(DATA, target), "wb").write(bytes(raw))


def expected_line(name, data, complex_, cell, kind=0, voxel=None):
    """What a volume read from the file must hold: sizes along x, y and z,
    voxel sizes (the cell over the sizes unless given), kind and the float32
    values the program stores in x, y, z order (pairs for complex data)."""
    nz, ny, nx = data.shape
    if voxel is None:
        voxel = (cell[0] / nx, cell[1] / ny, cell[2] / nz)
    cell = voxel
    if complex_:
        flat = np.stack([data.real.ravel(), data.imag.ravel()], axis=1).ravel().astype(np.float64)
    else:
        flat = data.astype(np.float64).ravel()
    return "%s %d %d %d %d %.6g %.6g %.6g %d %d %.9g %.9g %.9g" % (
        name, nx, ny, nz, 1 if complex_ else 0, cell[0], cell[1], cell[2], kind, flat.size,
        flat.sum(), flat[0], flat[-1])


def command_mrc():
    import mrcfile
    os.makedirs(DATA, exist_ok=True)
    lines = []
    shape = (1, 3, 5)
    voxel = (2.0, 1.5, 1.0)
    cell = (5 * 2.0, 3 * 1.5, 1 * 1.0)

    cases = [
        ("mrc_mode0.mrc", values(shape, np.int8)),
        ("mrc_mode1.mrc", values(shape, np.int16, -20)),
        ("mrc_mode2.mrc", values(shape, np.float32, 0.25)),
        ("mrc_mode4.mrc", (values(shape, np.float32) - 1j * values(shape, np.float32, 1)).astype(np.complex64)),
        ("mrc_mode6.mrc", values(shape, np.uint16)),
        ("mrc_mode12.mrc", values(shape, np.float16)),
    ]
    for name, data in cases:
        write_mrc(name, data, voxel)
        with mrcfile.open(os.path.join(DATA, name)) as mrc:
            assert np.array_equal(mrc.data.reshape(shape), data)
        complex_ = np.iscomplexobj(data)
        lines.append(expected_line(name, data, complex_, cell))

    volume = values((3, 4, 6), np.float32, 0.5)
    write_mrc("mrc_volume.mrc", volume, (0.5, 0.25, 2.0))
    lines.append(expected_line("mrc_volume.mrc", volume, False, (3.0, 1.0, 6.0)))

    # A stack of unsigned 16-bit camera frames, beyond the signed range.
    frames = (values((3, 4, 6), np.float64) * 150 + 40000).astype(np.uint16)
    write_mrc("mrc_mode6_stack.mrc", frames, (1.5, 1.5, 1.0))
    with mrcfile.open(os.path.join(DATA, "mrc_mode6_stack.mrc")) as mrc:
        assert mrc.data.dtype == np.uint16 and np.array_equal(mrc.data, frames)
    lines.append(expected_line("mrc_mode6_stack.mrc", frames, False, (9.0, 6.0, 3.0)))

    # Axis order 3, 1, 2 as EMDB maps have it, with a cell sampled by MX, MY,
    # MZ other than the data's sizes: mrcfile's voxel sizes, and the data
    # turned into x, y, z order (file columns run along z, rows along x,
    # sections along y).
    stored = values((4, 5, 3), np.float32, 0.5)  # sections, rows, columns
    path = write_mrc("mrc_axes312.mrc", stored)
    with mrcfile.open(path, mode="r+") as mrc:
        mrc.header.mapc, mrc.header.mapr, mrc.header.maps = 3, 1, 2
        mrc.header.mx, mrc.header.my, mrc.header.mz = 10, 8, 9  # x has 5 values, y 4, z 3
        mrc.header.cella = (10 * 0.4483, 8 * 0.3925, 9 * 0.4587)
    with mrcfile.open(path) as mrc:
        voxel312 = tuple(float(v) for v in (mrc.voxel_size.x, mrc.voxel_size.y, mrc.voxel_size.z))
        xyz = np.transpose(mrc.data, (2, 0, 1))  # [z][y][x]: z from columns, y from sections, x from rows
    assert xyz.shape == (3, 4, 5) and xyz[2, 1, 4] == stored[1, 4, 2]
    lines.append(expected_line("mrc_axes312.mrc", xyz, False, None, voxel=voxel312))

    ext = values(shape, np.float32, 3)
    write_mrc("mrc_nsymbt1024.mrc", ext, voxel, extended=np.arange(1024, dtype=np.uint8).view("V1"))
    with mrcfile.open(os.path.join(DATA, "mrc_nsymbt1024.mrc")) as mrc:
        assert int(mrc.header.nsymbt) == 1024
    lines.append(expected_line("mrc_nsymbt1024.mrc", ext, False, cell))

    stem = values((5, 2, 3), np.float32)
    write_mrc("mrc_stem5.mrc", stem, (1.0, 1.0, 8.0), labels=STEM_LABELS)
    with mrcfile.open(os.path.join(DATA, "mrc_stem5.mrc")) as mrc:
        assert abs(float(mrc.header.cella.z) - 40.0) < 1e-6 and int(mrc.header.nlabl) == 3
    lines.append(expected_line("mrc_stem5.mrc", stem, False, (3.0, 2.0, 40.0), 8, voxel=(1.0, 1.0, 8.0)))

    # Mode 3 (pairs of signed 16-bit integers), packed by hand from a mode 1 file.
    pairs = np.stack([values(shape, np.int16), -values(shape, np.int16, 1)], axis=-1)
    write_mrc("mrc_mode3.mrc", values(shape, np.int16), voxel)
    raw = bytearray(open(os.path.join(DATA, "mrc_mode3.mrc"), "rb").read()[:1024])
    raw[12:16] = struct.pack("<i", 3)
    open(os.path.join(DATA, "mrc_mode3.mrc"), "wb").write(bytes(raw) + pairs.astype("<i2").tobytes())
    lines.append(expected_line("mrc_mode3.mrc", (pairs[..., 0] + 1j * pairs[..., 1]), True, cell))

    # Big-endian twins, checked with mrcfile.
    for name, data in cases[:4] + [("mrc_volume.mrc", volume)]:
        twin = name.replace(".mrc", "_be.mrc")
        byteswapped_copy(name, twin)
        with mrcfile.open(os.path.join(DATA, twin)) as mrc:
            assert mrc.data.dtype.byteorder in (">", "|") and np.array_equal(mrc.data.reshape(data.shape), data)
        line = [l for l in lines if l.startswith(name + " ")][0]
        lines.append(twin + line[len(name):])

    # The stamps of older writers: little-endian data stamped 0x11 0x11, and
    # big-endian data stamped 0x44 0x41.
    patch("mrc_mode2.mrc", "mrc_stamp11_le.mrc", [(212, b"\x11\x11\x00\x00")])
    lines.append("mrc_stamp11_le.mrc" + [l for l in lines if l.startswith("mrc_mode2.mrc ")][0][len("mrc_mode2.mrc"):])
    byteswapped_copy("mrc_mode2.mrc", "mrc_stamp4441_be.mrc", b"\x44\x41\x00\x00")
    lines.append("mrc_stamp4441_be.mrc" + [l for l in lines if l.startswith("mrc_mode2.mrc ")][0][len("mrc_mode2.mrc"):])

    # A label of 80 characters without a terminating NUL: read within its field.
    patch("mrc_stem5.mrc", "mrc_label_nonul.mrc", [(224 + 160, b"W" * 80)])
    lines.append(expected_line("mrc_label_nonul.mrc", stem, False, (3.0, 2.0, 40.0), 8, voxel=(1.0, 1.0, 8.0)))

    # Malformed files: no data, never a crash, one message naming the reason.
    size = os.path.getsize(os.path.join(DATA, "mrc_mode2.mrc"))
    more = "its header gives 5 x 3 x %d values, %d bytes, more than the file holds: %d bytes follow its header"
    unreadable = "its header gives a size of %s values, which Quarvex cannot read"
    malformed = [
        ("mrc_truncated.mrc", [], size - 7, more % (1, 60, size - 7 - 1024)),
        ("mrc_header_only.mrc", [], 1000, "the file is too short to hold an MRC header"),
        ("mrc_empty.mrc", [], 0, "the file is empty"),
        ("mrc_nx0.mrc", [(0, struct.pack("<i", 0))], None, unreadable % "0 x 3 x 1"),
        ("mrc_nx40000.mrc", [(0, struct.pack("<i", 40000))], None, unreadable % "40000 x 3 x 1"),
        ("mrc_huge.mrc", [(0, struct.pack("<iii", 100000, 100000, 100000))], None,
         unreadable % "100000 x 100000 x 100000"),
        ("mrc_nsymbt_negative.mrc", [(92, struct.pack("<i", -5))], None,
         "its header gives a negative extended header length"),
        ("mrc_nz_negative.mrc", [(8, struct.pack("<i", -1))], None, unreadable % "5 x 3 x -1"),
        ("mrc_nz0.mrc", [(8, struct.pack("<i", 0))], None, "it holds no sections"),
        ("mrc_beyond.mrc", [(8, struct.pack("<i", 1000000))], None, more % (1000000, 60000000, size - 1024)),
        ("mrc_mode9.mrc", [(12, struct.pack("<i", 9))], None, "its data are of MRC mode 9, which Quarvex does not read"),
    ]
    for name, edits, truncate, reason in malformed:
        patch("mrc_mode2.mrc", name, edits, truncate)
        lines.append(name + " none " + reason)

    with open(os.path.join(DATA, "mrc_expected.txt"), "w") as f:
        f.write("# written by tools/image_references.py mrc: name nx ny nz complex voxelx voxely voxelz "
                "datakind floats sum first last (x, y, z order; or: name none reason)\n")
        for line in lines:
            f.write(line + "\n")
    print("wrote %d reference files into %s" % (len(lines), os.path.normpath(DATA)))


# --- tiff, raw, ebn ----------------------------------------------------------------

TIFF_TYPES = {1: "B", 2: "s", 3: "H", 4: "I", 5: "II"}


def build_tiff(entries, payload=b"", order="<", next_ifd=0, extra_ifds=()):
    """A one-directory TIFF packed by hand: the header, the directory at 8,
    values too long for their field after it, then the payload. An entry is
    (tag, type, count, value): an int or a tuple of ints stored inline when
    they fit in four bytes (else after the directory), or "payload" for the
    offset of the payload."""
    n = len(entries)
    ifd_end = 8 + 2 + 12 * n + 4
    extra = b""
    packed = []
    for tag, typ, count, value in entries:
        code = {1: "B", 3: "H", 4: "I"}[typ]
        size = {1: 1, 3: 2, 4: 4}[typ]
        packed.append([tag, typ, count, value, code, size])
    # Long values go between the directory and the payload.
    fields = []
    for tag, typ, count, value, code, size in packed:
        if value == "payload":
            fields.append(None)
            continue
        vals = value if isinstance(value, tuple) else (value,)
        raw = struct.pack(order + code * len(vals), *vals)
        if len(raw) <= 4:
            fields.append(raw.ljust(4, b"\0"))
        else:
            fields.append(("extra", len(extra)))
            extra += raw
    payload_at = ifd_end + len(extra)
    body = struct.pack(order + "H", n)
    for (tag, typ, count, value, code, size), field in zip(packed, fields):
        if field is None:
            field = struct.pack(order + "I", payload_at)
        elif isinstance(field, tuple):
            field = struct.pack(order + "I", ifd_end + field[1])
        body += struct.pack(order + "HHI", tag, typ, count) + field
    body += struct.pack(order + "I", next_ifd)
    head = (b"II" if order == "<" else b"MM") + struct.pack(order + "HI", 42, 8)
    return head + body + extra + payload


def grey_entries(w, h, bits, count, photometric=1):
    return [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, bits), (259, 3, 1, 1), (262, 3, 1, photometric),
            (273, 4, 1, "payload"), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, count)]


def tiff_expected(name, values, page=0, complex_=False, palette=False):
    v = np.asarray(values)
    h, w = v.shape[:2]
    if complex_:
        flat = np.stack([v.real.ravel(), v.imag.ravel()], axis=1).ravel()
    else:
        flat = v.ravel()
    flat = flat.astype(np.float32).astype(np.float64)
    return "%s ok %d %d %d %d %d %d %.9g %.9g %.9g" % (name, page, w, h, 1 if complex_ else 0, 1 if palette else 0,
                                                        flat.size, flat.sum(), flat[0], flat[-1])


def command_tiff():
    import tifffile
    os.makedirs(DATA, exist_ok=True)
    lines = []

    def path(name):
        return os.path.join(DATA, name)

    def write(name, data, **kw):
        tifffile.imwrite(path(name), data, software=False, metadata=None, **kw)
        return tifffile.imread(path(name))

    # Distinct values across each range.
    y, x = np.indices((5, 7))
    u8 = (x * 30 + y * 7).astype(np.uint8)
    u16 = (x * 9000 + y * 1013 + 3).astype(np.uint16)
    i16 = (x * 4000 - y * 7000 - 5).astype(np.int16)
    f32 = (x * 0.5 - y * 1.25 + 0.125).astype(np.float32)

    got = write("tiff_uint8.tif", u8, rowsperstrip=2)  # three strips
    assert np.array_equal(got, u8)
    lines.append(tiff_expected("tiff_uint8.tif", got))
    for name, order in (("tiff_uint16_le.tif", "<"), ("tiff_uint16_be.tif", ">")):
        got = write(name, u16, byteorder=order)
        assert np.array_equal(got, u16)
        lines.append(tiff_expected(name, got))
    got = write("tiff_int16.tif", i16)
    assert np.array_equal(got, i16)
    lines.append(tiff_expected("tiff_int16.tif", got))
    got = write("tiff_float32_be.tif", f32, byteorder=">")
    assert np.array_equal(got, f32)
    lines.append(tiff_expected("tiff_float32_be.tif", got))

    pages = np.stack([u16, u16 // 2 + 1, u16 // 3 + 2])
    with tifffile.TiffWriter(path("tiff_pages3.tif")) as tif:
        for page in pages:
            tif.write(page, software=False, metadata=None)
    with tifffile.TiffFile(path("tiff_pages3.tif")) as tif:
        assert len(tif.pages) == 3
        second = tif.pages[1].asarray()
    lines.append(tiff_expected("tiff_pages3.tif", second, page=2))

    # Min-is-white: 8 and 16-bit unsigned are inverted, signed and 32-bit not.
    got = write("tiff_miniswhite8.tif", u8, photometric="miniswhite")
    lines.append(tiff_expected("tiff_miniswhite8.tif", 255 - got.astype(np.int64)))
    got = write("tiff_miniswhite_int16.tif", i16, photometric="miniswhite")
    lines.append(tiff_expected("tiff_miniswhite_int16.tif", got))
    u32 = (x * 100000 + y).astype(np.uint32)
    got = write("tiff_miniswhite_uint32.tif", u32, photometric="miniswhite")
    lines.append(tiff_expected("tiff_miniswhite_uint32.tif", got))

    rgb = np.stack([u8, 255 - u8, (u8 // 2)], axis=-1).astype(np.uint8)
    got = write("tiff_rgb.tif", rgb, photometric="rgb")
    grey = 0.3 * got[..., 0].astype(np.float64) + 0.59 * got[..., 1] + 0.11 * got[..., 2]
    lines.append(tiff_expected("tiff_rgb.tif", grey))
    lines.append("tiff_rgb.tif messages RGB Tiff File will be converted to Grayscale")

    colormap = np.zeros((3, 256), np.uint16)
    colormap[0] = np.arange(256) * 256
    got = write("tiff_palette.tif", (u8 // 4).astype(np.uint8), photometric="palette", colormap=colormap)
    lines.append(tiff_expected("tiff_palette.tif", got, palette=True))

    # 16-bit RGB stored plane by plane: the same weights on each pixel's
    # red, green and blue samples.
    rgb16 = np.stack([u16, 65535 - u16, u16 // 3], axis=-1).astype(np.uint16)
    got = write("tiff_rgb16_planar.tif", np.moveaxis(rgb16, -1, 0), photometric="rgb", planarconfig="separate")
    with tifffile.TiffFile(path("tiff_rgb16_planar.tif")) as tif:
        assert tif.pages[0].planarconfig == 2 and tif.pages[0].bitspersample == 16
    assert got.shape == (3, 5, 7) and np.array_equal(np.moveaxis(got, 0, -1), rgb16)
    grey = 0.3 * got[0].astype(np.float64) + 0.59 * got[1] + 0.11 * got[2]
    lines.append(tiff_expected("tiff_rgb16_planar.tif", grey))
    lines.append("tiff_rgb16_planar.tif messages RGB Tiff File will be converted to Grayscale")

    # Complex as tifffile writes it: sample format 6, one 64-bit sample a pixel.
    c64 = (f32 - 1j * (f32 * 2 + 1)).astype(np.complex64)
    got = write("tiff_complex64.tif", c64)
    with tifffile.TiffFile(path("tiff_complex64.tif")) as tif:
        assert tif.pages[0].sampleformat == 6 and tif.pages[0].samplesperpixel == 1
    assert np.array_equal(got, c64)
    lines.append(tiff_expected("tiff_complex64.tif", got, complex_=True))

    # Bilevel as tifffile writes booleans: one bit a pixel, min-is-white, so
    # by the reader's rule a set bit (black) reads 0 and a clear one 1.
    bilevel = ((x + 2 * y) % 3 == 0)
    got = write("tiff_bilevel.tif", bilevel)
    with tifffile.TiffFile(path("tiff_bilevel.tif")) as tif:
        assert tif.pages[0].bitspersample == 1 and tif.pages[0].photometric == 0
    lines.append(tiff_expected("tiff_bilevel.tif", 1 - got.astype(np.float64)))

    # Eleven pages: the last one can be chosen.
    with tifffile.TiffWriter(path("tiff_pages11.tif")) as tif:
        for k in range(11):
            tif.write((u8 // 4 + k).astype(np.uint8), software=False, metadata=None)
    with tifffile.TiffFile(path("tiff_pages11.tif")) as tif:
        assert len(tif.pages) == 11
        last = tif.pages[10].asarray()
    lines.append(tiff_expected("tiff_pages11.tif", last, page=11))
    lines.append("tiff_pages11.tif prompt Display image on which page of 11")

    write("tiff_cmyk.tif", np.stack([u8] * 4, axis=-1), photometric="separated")
    lines.append("tiff_cmyk.tif fail {path}: Quarvex does not support CMYK Tiff Files")
    got = write("tiff_deflate.tif", u16, compression="zlib")
    assert np.array_equal(got, u16)
    with tifffile.TiffFile(path("tiff_deflate.tif")) as tif:
        assert tif.pages[0].compression == 8
    lines.append("tiff_deflate.tif fail {path}: Quarvex does not support compressed Tiff Files (this one is "
                 "compressed with Deflate, compression 8)")
    got = write("tiff_tiled.tif", np.tile(u16, (4, 3)), tile=(16, 16))
    with tifffile.TiffFile(path("tiff_tiled.tif")) as tif:
        assert tif.pages[0].is_tiled
    lines.append("tiff_tiled.tif fail {path}: Quarvex does not support tiled Tiff Files")
    got = write("tiff_float16.tif", f32.astype(np.float16))
    lines.append("tiff_float16.tif fail {path}: Quarvex does not read Tiff Files of 16-bit samples in sample format 3 "
                 "(floating point)")
    got = write("tiff_bigtiff.tif", u16, bigtiff=True)
    with tifffile.TiffFile(path("tiff_bigtiff.tif")) as tif:
        assert tif.is_bigtiff
    lines.append("tiff_bigtiff.tif fail {path}: it is a BigTIFF file, which Quarvex does not read")

    # Samples per pixel. 16-bit RGBA: its alpha is left aside, red, green and
    # blue weighted to grey.
    rgba16 = np.concatenate([rgb16, np.full((5, 7, 1), 65535, np.uint16)], axis=-1)
    got = write("tiff_rgba16.tif", rgba16, photometric="rgb", extrasamples=[2])
    with tifffile.TiffFile(path("tiff_rgba16.tif")) as tif:
        assert tif.pages[0].samplesperpixel == 4 and tif.pages[0].bitspersample == 16
    grey = 0.3 * got[..., 0].astype(np.float64) + 0.59 * got[..., 1] + 0.11 * got[..., 2]
    lines.append(tiff_expected("tiff_rgba16.tif", grey))
    lines.append("tiff_rgba16.tif messages RGB Tiff File will be converted to Grayscale")
    # The same pixels from a writer that gives SampleFormat once for all four
    # samples: SamplesPerPixel still says 4.
    rgba_entries = [(256, 4, 1, 7), (257, 4, 1, 5), (258, 3, 4, (16, 16, 16, 16)), (259, 3, 1, 1),
                    (262, 3, 1, 2), (273, 4, 1, "payload"), (277, 3, 1, 4), (278, 4, 1, 5),
                    (279, 4, 1, rgba16.nbytes), (338, 3, 1, 2), (339, 3, 1, 1)]
    open(path("tiff_rgba16_one_format.tif"), "wb").write(build_tiff(rgba_entries, rgba16.astype("<u2").tobytes()))
    assert np.array_equal(tifffile.imread(path("tiff_rgba16_one_format.tif")), rgba16)
    lines.append(tiff_expected("tiff_rgba16_one_format.tif", grey))
    lines.append("tiff_rgba16_one_format.tif messages RGB Tiff File will be converted to Grayscale")
    # Grey pages of more samples than one: the first sample of each pixel,
    # interleaved or from the first plane.
    grey4 = np.stack([u16, u16 // 2, u16 // 3, u16 // 5], axis=-1).astype(np.uint16)
    got = write("tiff_grey4_16.tif", grey4, photometric="minisblack", planarconfig="contig")
    with tifffile.TiffFile(path("tiff_grey4_16.tif")) as tif:
        assert tif.pages[0].samplesperpixel == 4 and tif.pages[0].photometric == 1
    lines.append(tiff_expected("tiff_grey4_16.tif", got[..., 0]))
    got = write("tiff_grey_alpha_planar.tif", np.stack([u8, 255 - u8]), photometric="minisblack",
                planarconfig="separate", extrasamples=[2])
    with tifffile.TiffFile(path("tiff_grey_alpha_planar.tif")) as tif:
        assert tif.pages[0].samplesperpixel == 2 and tif.pages[0].planarconfig == 2
    lines.append(tiff_expected("tiff_grey_alpha_planar.tif", got[0]))
    # Layouts refused with what they are.
    e = grey_entries(7, 5, 8, 70, photometric=2)
    e[6] = (277, 3, 1, 2)
    open(path("tiff_rgb_two_samples.tif"), "wb").write(build_tiff(e, bytes(70)))
    lines.append("tiff_rgb_two_samples.tif fail {path}: its RGB page gives 2 samples per pixel, where red, green and "
                 "blue take 3")
    write("tiff_rgb_float32.tif", np.stack([f32] * 3, axis=-1), photometric="rgb")
    lines.append("tiff_rgb_float32.tif fail {path}: Quarvex reads RGB Tiff Files of 8 or 16-bit unsigned integer "
                 "samples, and this one holds 32-bit samples in sample format 3 (floating point)")
    open(path("tiff_12bit.tif"), "wb").write(build_tiff(grey_entries(4, 4, 12, 24), bytes(24)))
    lines.append("tiff_12bit.tif fail {path}: Quarvex does not read Tiff Files of 12-bit samples in sample format 1 "
                 "(unsigned integers)")
    e = grey_entries(4, 4, 32, 128) + [(284, 3, 1, 2), (339, 3, 1, 3)]
    e[6] = (277, 3, 1, 2)
    open(path("tiff_complex_planar.tif"), "wb").write(build_tiff(e, bytes(128)))
    lines.append("tiff_complex_planar.tif fail {path}: Quarvex does not read complex Tiff Files whose real and "
                 "imaginary parts lie in separate planes (planar configuration 2)")

    # By hand. A 1-bit file of min-is-black bits, eight a byte.
    bits = bytes([0xA5] * 8)
    open(path("tiff_1bit.tif"), "wb").write(build_tiff(grey_entries(16, 4, 1, 8), bits))
    got = tifffile.imread(path("tiff_1bit.tif"))
    assert got.shape == (4, 16)
    lines.append(tiff_expected("tiff_1bit.tif", got.astype(np.float64)))

    # Two strips whose offsets and counts are SHORT pairs stored inline in
    # the value field, the second strip placed before the first.
    v16 = np.arange(16, dtype=np.uint8).reshape(4, 4) * 3
    rows01, rows23 = v16[:2].tobytes(), v16[2:].tobytes()
    base = 8 + 2 + 12 * 9 + 4
    entries = [(256, 4, 1, 4), (257, 4, 1, 4), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 3, 2, (base + 8, base)), (277, 3, 1, 1), (278, 4, 1, 2), (279, 3, 2, (8, 8))]
    open(path("tiff_short_strips.tif"), "wb").write(build_tiff(entries, rows23 + rows01))
    assert np.array_equal(tifffile.imread(path("tiff_short_strips.tif")), v16)
    lines.append(tiff_expected("tiff_short_strips.tif", v16))

    # A directory whose next offset is itself: one page.
    open(path("tiff_self_chain.tif"), "wb").write(build_tiff(grey_entries(4, 4, 8, 16), v16.tobytes(), next_ifd=8))
    lines.append(tiff_expected("tiff_self_chain.tif", v16))

    # Malformed: each fails its page, never reads outside the file.
    e = grey_entries(4, 4, 8, 16)
    e[5] = (273, 4, 1, 100000)
    open(path("tiff_strip_beyond.tif"), "wb").write(build_tiff(e, v16.tobytes()))
    lines.append("tiff_strip_beyond.tif fail {path}: its strip 1 (16 bytes at byte 100000) lies outside the "
               "file of %d bytes" % os.path.getsize(path("tiff_strip_beyond.tif")))
    open(path("tiff_short_bytecounts.tif"), "wb").write(build_tiff(grey_entries(4, 4, 16, 8), bytes(32)))
    lines.append("tiff_short_bytecounts.tif fail {path}: its strips hold 8 bytes where its 4 x 4 pixels need 32")
    e = grey_entries(4, 4, 8, 16)
    e[5] = (273, 4, 0x3FFFFFFF, 8)
    open(path("tiff_huge_strip_count.tif"), "wb").write(build_tiff(e, v16.tobytes()))
    lines.append("tiff_huge_strip_count.tif fail {path}: the values of its tag 273 lie outside the file")
    e = grey_entries(30000, 30000, 8, 16)
    open(path("tiff_huge_size.tif"), "wb").write(build_tiff(e, v16.tobytes()))
    lines.append("tiff_huge_size.tif fail {path}: its strips hold 16 bytes where its 30000 x 30000 pixels "
                 "need 900000000")
    open(path("tiff_zero_bits.tif"), "wb").write(build_tiff(grey_entries(30000, 30000, 0, 16), v16.tobytes()))
    lines.append("tiff_zero_bits.tif fail {path}: its page gives 0 bits in 1 samples per pixel")
    whole = open(path("tiff_uint8.tif"), "rb").read()
    ifd = struct.unpack("<I", whole[4:8])[0]
    open(path("tiff_cut_directory.tif"), "wb").write(whole[:ifd + 2 + 12 * 3 + 5])
    lines.append("tiff_cut_directory.tif fail {path}: Error reading entries: the file ends inside the directory of "
                 "12 entries")
    open(path("tiff_header_only.tif"), "wb").write(b"II*\0")
    lines.append("tiff_header_only.tif fail {path}: Error Reading Tiff Header: the file is 4 bytes long, shorter "
                 "than a TIFF header")
    open(path("tiff_garbage.tif"), "wb").write(bytes(range(256)) * 4)
    lines.append("tiff_garbage.tif fail {path}: Error Reading Tiff Header: it does not begin with II or MM")

    with open(path("tiff_expected.txt"), "w") as f:
        f.write("# written by tools/image_references.py tiff: name ok page width height complex palette floats sum "
                "first last | name fail messages ({path}: the file) | name messages messages | name prompt text\n")
        for line in lines:
            f.write(line + "\n")

    # Raw twins and .ebn files.
    raw_lines = []
    ry, rx = np.indices((48, 64))
    ru16 = ((rx * 977 + ry * 131) % 65536).astype(np.uint16)
    ru16.astype("<u2").tofile(path("raw_uint16_le.raw"))
    ru16.astype(">u2").tofile(path("raw_uint16_be.raw"))
    rf = (rx * 0.25 - ry * 3.5).astype(np.float32)[:30, :40]
    with open(path("raw_float32_512.dat"), "wb") as f:
        f.write(bytes([0x5A]) * 512)
        rf.astype("<f4").tofile(f)
    assert np.array_equal(np.fromfile(path("raw_uint16_be.raw"), dtype=">u2").reshape(48, 64), ru16)

    def raw_line(name, v, ptype, offset, swap):
        flat = v.astype(np.float32).astype(np.float64).ravel()
        return "%s %d %d %d %d %d %d %.9g %.9g %.9g" % (name, v.shape[1], v.shape[0], ptype, offset, swap,
                                                        flat.size, flat.sum(), flat[0], flat[-1])
    raw_lines.append(raw_line("raw_uint16_le.raw", ru16, 4, 0, 0))
    raw_lines.append(raw_line("raw_uint16_be.raw", ru16, 4, 0, 1))
    raw_lines.append(raw_line("raw_float32_512.dat", rf, 7, 512, 0))

    ev = ((np.indices((4, 6))[1] * 5000 + np.indices((4, 6))[0] * 11) % 65536).astype("<u2")

    def ebn(name, w, h, offset, body, length=None):
        raw = b"EB" + struct.pack("<iii", w, h, offset) + body
        open(path(name), "wb").write(raw if length is None else raw[:length])

    ebn("ebn_ok.ebn", 6, 4, 14, ev.tobytes())
    raw_lines.append(raw_line("ebn_ok.ebn", ev, 4, 14, 0))
    ebn("ebn_offset20.ebn", 6, 4, 20, ev.tobytes())
    raw_lines.append("ebn_offset20.ebn fail {path}: Requested to read past the end of the file. "
                     "Is this really a .ebn file?")
    ebn("ebn_13bytes.ebn", 6, 4, 14, b"", length=13)
    raw_lines.append("ebn_13bytes.ebn fail {path}: File does not contain sufficient data. Is this really a .ebn file?")
    ebn("ebn_negative.ebn", -6, -4, 14, ev.tobytes())
    raw_lines.append("ebn_negative.ebn fail {path}: File does not contain sufficient data. Is this really a .ebn file?")
    ebn("ebn_negative_offset.ebn", 6, 4, -14, ev.tobytes())
    raw_lines.append("ebn_negative_offset.ebn fail {path}: Specified Data offset is past the end of the file. "
                     "Is this really a .ebn file?")
    ebn("ebn_offset_past.ebn", 6, 4, 1000, ev.tobytes())
    raw_lines.append("ebn_offset_past.ebn fail {path}: Specified Data offset is past the end of the file. "
                     "Is this really a .ebn file?")
    ebn("ebn_overflow.ebn", 0x7FFFFFFF, 0x7FFFFFFF, 14, ev.tobytes())
    raw_lines.append("ebn_overflow.ebn fail {path}: File does not contain sufficient data. Is this really a .ebn file?")
    with open(path("raw_expected.txt"), "w") as f:
        f.write("# written by tools/image_references.py tiff: name width height pixeltype offset swap floats sum "
                "first last | name fail message ({path}: the file)\n")
        for line in raw_lines:
            f.write(line + "\n")
    print("wrote %d TIFF and %d raw and .ebn reference files into %s" % (len(lines) - 1, len(raw_lines),
                                                                      os.path.normpath(DATA)))


# --- dm3 -------------------------------------------------------------------------

class Dm3Writer:
    """The tree shape of tests/model/imagefiles/dm3_writer.h: structure numbers
    big-endian, values little-endian."""

    def __init__(self):
        self.out = bytearray()

    def be16(self, v):
        self.out += struct.pack(">H", v)

    def be32(self, v):
        self.out += struct.pack(">I", v & 0xFFFFFFFF)

    def group(self, name, tags):
        self.out += bytes([20])
        self.be16(len(name))
        self.out += name
        self.out += bytes([1, 0])
        self.be32(tags)

    def head(self, name, infos):
        self.out += bytes([21])
        self.be16(len(name))
        self.out += name + b"%%%%"
        self.be32(len(infos))
        for word in infos:
            self.be32(word)

    def int32(self, name, v):
        self.head(name, [3])
        self.out += struct.pack("<i", v)

    def float32(self, name, v):
        self.head(name, [6])
        self.out += struct.pack("<f", v)

    def boolean(self, name, v):
        self.head(name, [8])
        self.out += bytes([1 if v else 0])

    def text(self, name, latin1):
        self.head(name, [20, 4, len(latin1)])
        for c in latin1:
            self.out += struct.pack("<H", c)

    def int_pair(self, name, a, b):
        """A struct of two int32 fields."""
        self.head(name, [15, 0, 2, 0, 3, 0, 3])
        self.out += struct.pack("<ii", a, b)

    def array(self, name, element_type, count, data, count_word=None):
        self.head(name, [20, element_type, count if count_word is None else count_word])
        self.out += data


DM_ELEMENT_BYTES = {2: 2, 4: 2, 3: 4, 5: 4, 6: 4, 7: 8}


def dm3_bytes(images, mac=False, version=3):
    """images: dicts with type, element, dims, data (bytes), scale, origin,
    units (Latin-1 bytes) and optionally count_word (the Data array's
    element count as written)."""
    w = Dm3Writer()
    w.be32(version)
    w.be32(0)
    w.be32(1)
    w.out += bytes([1, 0])
    w.be32(3 if mac else 2)
    w.group(b"DocumentObjectList", 0)
    w.group(b"ImageList", len(images))
    for im in images:
        w.group(b"", 3)
        w.group(b"ImageData", 5)
        w.group(b"Calibrations", 3)
        w.group(b"Brightness", 3)
        w.float32(b"Origin", 0.0)
        w.float32(b"Scale", 1.0)
        w.text(b"Units", b"Counts")
        w.group(b"Dimension", len(im["dims"]))
        for i in range(len(im["dims"])):
            w.group(b"", 3)
            w.float32(b"Origin", im.get("origins", [im.get("origin", 0.0)] + [0.0] * 2)[i])
            w.float32(b"Scale", im.get("scales", [im.get("scale", 1.0)] * 3)[i])
            w.text(b"Units", im.get("unit_list", [im.get("units", b"")] * 3)[i])
        w.boolean(b"DisplayCalibratedUnits", True)
        count = len(im["data"]) // DM_ELEMENT_BYTES[im["element"]]
        w.array(b"Data", im["element"], count, im["data"], im.get("count_word"))
        w.int32(b"DataType", im["type"])
        w.group(b"Dimensions", len(im["dims"]))
        for d in im["dims"]:
            w.int32(b"", d)
        w.int32(b"PixelDepth", DM_ELEMENT_BYTES[im["element"]])
        w.group(b"ImageTags", 2)
        w.group(b"Acquisition", 2)
        dims = im["dims"] + [1]
        w.int_pair(b"Active Size (pixels)", dims[0], dims[1])
        w.int32(b"Binning", 1)
        w.text(b"Title", b"fixture")
        w.text(b"Name", b"image")
    if mac:
        w.int32(b"Mac", 1)
    w.out += bytes(8)
    w.out[4:8] = struct.pack(">I", len(w.out) - 16)
    return bytes(w.out)


def peer_readings(path, readers):
    """One line per independent reader: what it gave, or why it refused."""
    lines = []
    name = os.path.basename(path)
    for label, load in readers:
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                got = load(path)
            lines.append("peer %s %s %s" % (label, name, got))
        except Exception as e:  # the peer's refusal is the reading
            lines.append("peer %s %s refused: %s: %s" % (label, name, type(e).__name__,
                                                         str(e).replace("\n", " ")[:120]))
    return lines


def hyperspy_signals(path):
    import hyperspy.api as hs
    import logging
    logging.getLogger("hyperspy").setLevel(logging.ERROR)
    s = hs.load(path, lazy=False)
    return s if isinstance(s, list) else [s]


def describe_signal(s):
    d = np.asarray(s.data)
    if d.dtype.names:  # RGBA
        return "shape=%s dtype=rgba" % (d.shape,)
    axes = " ".join("%s:%.6g:%.6g:%s" % (a.name, a.scale, a.offset, a.units) for a in s.axes_manager._axes)
    return "shape=%s dtype=%s sum=%.9g first=%.9g last=%.9g axes=[%s]" % (
        d.shape, d.dtype, float(np.sum(d.astype(np.complex128 if np.iscomplexobj(d) else np.float64)).real),
        float(np.real(d.ravel()[0])), float(np.real(d.ravel()[-1])), axes)


def describe_fabio(path):
    import fabio
    f = fabio.open(path)
    d = f.data
    return "shape=%s dtype=%s sum=%.9g first=%.9g last=%.9g" % (d.shape, d.dtype, float(d.astype(np.float64).sum()),
                                                                float(d.ravel()[0]), float(d.ravel()[-1]))


def ok_line(name, data, pixel, unit, xorigin=0.0, complex_=False, pixel_y=None, step=1.0, units=None, digits=6):
    """What the program must give: data shaped (depth, height, width) or
    (height, width), its float32 values in the program's order; then the y
    pixel size (the x one unless given), the stack step and the x and y
    unit texts as the program shows them (Latin-1 bytes, the angstrom sign
    among them; "-" for the unit code's own texts). Pixel
    sizes are written to the digits given."""
    d = np.asarray(data)
    if d.ndim == 1:
        d = d.reshape(1, -1)
    depth = d.shape[0] if d.ndim == 3 else 1
    plane = d[0] if d.ndim == 3 else d
    h, w = plane.shape
    if complex_:
        flat = np.stack([plane.real.ravel(), plane.imag.ravel()], axis=1).ravel()
    else:
        flat = plane.ravel()
    flat = flat.astype(np.float32).astype(np.float64)
    ux, uy = units if units is not None else (b"-", b"-")
    size = "%%.%dg" % digits
    return ("%s ok %d %d %d %d %d %.9g %.9g %.9g " + size + " %d %.6g " + size + " %.6g %s %s") % (
        name, w, h, depth, 1 if complex_ else 0, flat.size, flat.sum(), flat[0], flat[-1], pixel, unit, xorigin,
        pixel if pixel_y is None else pixel_y, step, ux.decode("latin-1"), uy.decode("latin-1"))


def message_line(name, text):
    """The one message a damaged file that still opens must show."""
    return "message %s {path}: %s" % (name, text.replace("\n", "\\n"))


def command_dm3():
    os.makedirs(DATA, exist_ok=True)
    lines = []
    readers = [("hyperspy", lambda p: "; ".join(describe_signal(s) for s in hyperspy_signals(p))),
               ("fabio", describe_fabio)]

    def path(name):
        return os.path.join(DATA, name)

    thumb = dict(type=23, element=5, dims=[16, 16], scale=7.0, units=b"nm",
                 data=(np.arange(256, dtype=np.uint32) | 0xFF000000).astype("<u4").tobytes())
    y, x = np.indices((48, 64))
    i16 = (x * 37 - y * 101 + 5).astype(np.int16)
    i32 = (np.indices((30, 40))[1] * 100003 - np.indices((30, 40))[0] * 7).astype(np.int32)
    f32 = (np.indices((32, 32))[1] * 0.5 + np.indices((32, 32))[0] * 0.25).astype(np.float32)
    spec = (np.arange(512) * 0.75 - 3).astype(np.float32)
    stack = (np.indices((10, 16, 16))[0] * 1000 + np.indices((10, 16, 16))[1] * 16
             + np.indices((10, 16, 16))[2]).astype(np.int16)

    fixtures = [
        ("dm3_thumb_int16.dm3", [thumb, dict(type=1, element=2, dims=[64, 48], scale=0.25, units=b"nm",
                                               data=i16.astype("<i2").tobytes())], {}),
        ("dm3_thumb_int32.dm3", [thumb, dict(type=7, element=3, dims=[40, 30], scale=1.5, units=b"\xc5",
                                               data=i32.astype("<i4").tobytes())], {}),
        ("dm3_micrometre.dm3", [dict(type=2, element=6, dims=[32, 32], scale=0.002, units=b"\xb5m",
                                     data=f32.astype("<f4").tobytes())], {}),
        ("dm3_spectrum.dm3", [dict(type=2, element=6, dims=[512, 1], scale=0.3, origin=42.7, units=b"eV",
                                   data=spec.astype("<f4").tobytes())], {}),
        ("dm3_stack.dm3", [dict(type=1, element=2, dims=[16, 16, 10], scale=0.5, units=b"nm",
                                data=stack.astype("<i2").tobytes())], {}),
        ("dm3_type5.dm3", [dict(type=5, element=2, dims=[64, 48], data=i16.astype("<i2").tobytes())], {}),
        ("dm3_mac.dm3", [dict(type=1, element=2, dims=[64, 48], scale=0.25, units=b"nm",
                              data=i16.astype(">i2").tobytes())], dict(mac=True)),
        ("dm3_version4.dm3", [dict(type=1, element=2, dims=[64, 48], data=i16.astype("<i2").tobytes())],
         dict(version=4)),
        ("dm3_huge_count.dm3", [dict(type=1, element=2, dims=[64, 48], data=i16.astype("<i2").tobytes(),
                                     count_word=0x3FFFFFFF)], {}),
    ]
    # Per-axis calibrations: an energy axis that starts at 240 eV, a
    # rectangular pixel, a stack in picometres with its slices in seconds,
    # a reciprocal image.
    eels = (np.arange(1024) * 0.5 + 3).astype(np.float32)
    rect = (np.indices((8, 12))[1] * 3 - np.indices((8, 12))[0]).astype(np.float32)
    # (more than 255 bytes of 16-bit values: shorter arrays of them are texts)
    ly, lx = np.indices((64, 128))
    lattice = (10 + np.cos(2 * np.pi * lx / 8) + np.cos(2 * np.pi * ly / 16) + 0.01 * lx).astype(np.float32)
    hy, hx = np.indices((64, 64))
    haadf = (100 + 50 * np.cos(2 * np.pi * hx / 6) * np.cos(2 * np.pi * hy / 6) + hy).astype(np.float32)
    timed = (np.indices((4, 6, 8))[0] * 100 + np.indices((4, 6, 8))[1] * 10
             + np.indices((4, 6, 8))[2]).astype(np.uint16)
    fixtures += [
        ("dm3_eels_origin.dm3", [dict(type=2, element=6, dims=[1024, 1], scale=0.2, origin=-1200.0, units=b"eV",
                                      data=eels.astype("<f4").tobytes())], {}),
        ("dm3_rect_calibration.dm3", [dict(type=2, element=6, dims=[12, 8], scales=[1.0, 0.2, 1.0],
                                           unit_list=[b"nm", b"nm", b""], data=rect.astype("<f4").tobytes())], {}),
        ("dm3_stack_pm_s.dm3", [dict(type=10, element=4, dims=[8, 6, 4], scales=[50.0, 40.0, 0.25],
                                     origins=[0.0, 0.0, 2.0], unit_list=[b"pm", b"pm", b"s"],
                                     data=timed.astype("<u2").tobytes())], {}),
        # Each axis in its own unit: picometres, nanometres, micrometres.
        ("dm3_stack_axes.dm3", [dict(type=2, element=6, dims=[8, 6, 4], scales=[2.0, 3.0, 4.0],
                                     unit_list=[b"pm", b"nm", b"\xb5m"],
                                     data=(timed.astype(np.float32) + 0.5).astype("<f4").tobytes())], {}),
        ("dm3_reciprocal.dm3", [dict(type=2, element=6, dims=[12, 8], scale=0.05, units=b"1/nm",
                                     data=rect.astype("<f4").tobytes())], {}),
        # Fewer than 128 unsigned 16-bit pixels: an image, not a text.
        ("dm3_tiny_uint16.dm3", [dict(type=10, element=4, dims=[8, 4], scale=0.25, units=b"nm",
                                      data=(rect[:4, :8] * 5 + 3).astype("<u2").tobytes())], {}),
        ("dm3_seconds.dm3", [dict(type=2, element=6, dims=[12, 8], scales=[0.5, 2.0, 1.0],
                                  unit_list=[b"s", b"keV", b""], data=rect.astype("<f4").tobytes())], {}),
        # Two length units, the angstroms written "A": 1 nm across, 2 A down.
        ("dm3_two_units.dm3", [dict(type=2, element=6, dims=[128, 64], scales=[1.0, 2.0, 1.0],
                                    unit_list=[b"nm", b"A", b""], data=lattice.astype("<f4").tobytes())], {}),
        # Two signals, as an acquisition saved with a profile drawn across
        # it: the thumbnail, a 64 x 64 HAADF image, then a 64-point plot.
        ("dm3_image_and_plot.dm3", [thumb, dict(type=2, element=6, dims=[64, 64], scale=0.5, units=b"nm",
                                                data=haadf.astype("<f4").tobytes()),
                                    dict(type=2, element=6, dims=[64, 1], scale=0.5, units=b"nm",
                                         data=haadf[32].astype("<f4").tobytes())], {}),
    ]
    for name, images, options in fixtures:
        open(path(name), "wb").write(dm3_bytes(images, **options))
    # Hostile files: empty, a group claiming 2^31 tags, groups nested 1,000 deep
    # (the tree is abandoned past 64 levels however deep it goes).
    open(path("dm3_empty.dm3"), "wb").write(b"")
    head = struct.pack(">III", 3, 0, 1)
    open(path("dm3_many_tags.dm3"), "wb").write(head + bytes([1, 0]) + struct.pack(">I", 2 ** 31) + bytes(40))
    nested = bytearray(head + bytes([1, 0]) + struct.pack(">I", 1))
    for _ in range(1000):
        nested += bytes([20]) + struct.pack(">H", 1) + b"g" + bytes([1, 0]) + struct.pack(">I", 1)
    open(path("dm3_deep.dm3"), "wb").write(bytes(nested))
    # A tree cut after the image's data and dimensions (the scan still finds
    # it), and one cut inside the data.
    whole = dm3_bytes([fixtures[0][1][1]])
    cut = whole.index(b"ImageTags")
    open(path("dm3_truncated_tree.dm3"), "wb").write(whole[:cut])
    open(path("dm3_truncated_data.dm3"), "wb").write(whole[:whole.index(b"DataType%%%%") - 100])

    names = [f[0] for f in fixtures] + ["dm3_truncated_tree.dm3", "dm3_truncated_data.dm3", "dm3_empty.dm3",
                                        "dm3_many_tags.dm3", "dm3_deep.dm3"]
    for name in names:
        lines += peer_readings(path(name), readers)

    # What opening each file must give, from hyperspy's readings.
    def last_signal(name):
        return hyperspy_signals(path(name))[-1]

    s = last_signal("dm3_thumb_int16.dm3")
    assert np.array_equal(s.data, i16)
    lines.append(ok_line("dm3_thumb_int16.dm3", s.data, s.axes_manager[0].scale, 2))
    s = last_signal("dm3_thumb_int32.dm3")
    assert np.array_equal(s.data, i32)
    lines.append(ok_line("dm3_thumb_int32.dm3", s.data, s.axes_manager[0].scale, 1))
    s = last_signal("dm3_micrometre.dm3")
    assert np.array_equal(s.data, f32)
    # Micrometres become nanometres.
    lines.append(ok_line("dm3_micrometre.dm3", s.data, np.float32(s.axes_manager[0].scale) * np.float32(1000), 2))
    s = last_signal("dm3_spectrum.dm3")
    assert np.array_equal(np.ravel(s.data), spec)
    ax = s.axes_manager[0]
    # The x origin is hyperspy's offset: the energy of the first channel.
    lines.append(ok_line("dm3_spectrum.dm3", s.data, ax.scale, 6, ax.offset))
    s = last_signal("dm3_stack.dm3")
    assert np.array_equal(s.data, stack)
    lines.append(ok_line("dm3_stack.dm3", s.data, s.axes_manager[-1].scale, 2, step=s.axes_manager[0].scale))
    lines.append("dm3_type5.dm3 none {path}: its image of 64 x 48 pixels holds packed complex values (data type 5), "
                 "which Quarvex does not read")
    s = last_signal("dm3_mac.dm3")
    lines.append(ok_line("dm3_mac.dm3", np.asarray(s.data).byteswap(), s.axes_manager[0].scale, 2))
    lines.append("dm3_version4.dm3 none {path}: it is a DM4 file, which Quarvex does not read")
    # Damaged trees: what was read before the damage opens (else what the
    # byte scan finds), and one message says where the damage lies and what
    # was opened.
    huge = open(path("dm3_huge_count.dm3"), "rb").read()
    lines.append(ok_line("dm3_huge_count.dm3", i16, 1.0, 0))  # the scan finds the first image
    lines.append(message_line("dm3_huge_count.dm3",
                              "The array's %d values run past the end of the file (%d bytes) at the tag \"Data\" "
                              "(byte %d).\nQuarvex could not read the tag tree past it and opens what a search of "
                              "the file for the image's tags found: an image of 64 x 48 pixels without a calibration."
                              % (0x3FFFFFFF, len(huge), huge.index(b"Data%%%%") + 24)))
    lines.append(ok_line("dm3_truncated_tree.dm3", i16, 0.25, 2))  # from the tags before the cut
    lines.append(message_line("dm3_truncated_tree.dm3",
                              "The file ends at byte %d, inside tag 2 (at byte %d) of the 3 of the group "
                              "\"ImageList.1\".\nQuarvex read the tags before it and opens what they describe: an "
                              "image of 64 x 48 pixels of 0.25 nm." % (cut, cut - 3)))
    cut_data = whole.index(b"DataType%%%%") - 100
    lines.append("dm3_truncated_data.dm3 none {path}: The array's %d values run past the end of the file (%d bytes) "
                 "at the tag \"Data\" (byte %d).\\nQuarvex could not read an image from it."
                 % (64 * 48, cut_data, whole.index(b"Data%%%%") + 24))

    s = last_signal("dm3_eels_origin.dm3")
    ax = s.axes_manager[0]
    assert abs(ax.offset - 240.0) < 1e-4 and ax.units == "eV"
    lines.append(ok_line("dm3_eels_origin.dm3", s.data, ax.scale, 6, ax.offset))
    s = last_signal("dm3_rect_calibration.dm3")
    x_ax, y_ax = s.axes_manager["x"], s.axes_manager["y"]
    assert (x_ax.scale, round(y_ax.scale, 6)) == (1.0, 0.2)
    lines.append(ok_line("dm3_rect_calibration.dm3", s.data, x_ax.scale, 2, pixel_y=y_ax.scale))
    s = last_signal("dm3_stack_pm_s.dm3")
    assert np.array_equal(s.data, timed)
    ax = s.axes_manager
    assert [a.units for a in ax._axes] == ["s", "pm", "pm"]
    # Picometres become angstroms; the slices keep their own step.
    lines.append(ok_line("dm3_stack_pm_s.dm3", s.data, ax["x"].scale / 100.0, 1, pixel_y=ax["y"].scale / 100.0,
                         step=ax._axes[0].scale))
    s = last_signal("dm3_stack_axes.dm3")
    ax = s.axes_manager
    assert [a.units for a in ax._axes] == ["\xb5m", "nm", "pm"]
    # x in picometres becomes angstroms (the image's unit), y's nanometres
    # are converted into that unit too, the slices' micrometres become nanometres.
    lines.append(ok_line("dm3_stack_axes.dm3", s.data, ax["x"].scale / 100.0, 1, pixel_y=ax["y"].scale * 10.0,
                         step=ax._axes[0].scale * 1000.0, units=(b"\xc5", b"\xc5")))
    s = last_signal("dm3_reciprocal.dm3")
    lines.append(ok_line("dm3_reciprocal.dm3", s.data, s.axes_manager["x"].scale, 5))
    s = last_signal("dm3_tiny_uint16.dm3")
    assert s.data.dtype == np.uint16 and s.data.shape == (4, 8)
    lines.append(ok_line("dm3_tiny_uint16.dm3", s.data, s.axes_manager["x"].scale, 2))
    s = last_signal("dm3_seconds.dm3")
    ax = s.axes_manager
    # Units without a code keep their text on each axis.
    lines.append(ok_line("dm3_seconds.dm3", s.data, ax._axes[1].scale, 0, pixel_y=ax._axes[0].scale,
                         units=(ax._axes[1].units.encode("latin-1"), ax._axes[0].units.encode("latin-1"))))
    s = last_signal("dm3_two_units.dm3")
    x_ax, y_ax = s.axes_manager["x"], s.axes_manager["y"]
    assert (x_ax.scale, x_ax.units, y_ax.scale, y_ax.units) == (1.0, "nm", 2.0, "A")
    # One unit for the image: y's angstroms become nanometres.
    lines.append(ok_line("dm3_two_units.dm3", s.data, x_ax.scale, 2, pixel_y=y_ax.scale / 10.0))
    # The largest signal opens: hyperspy lists the thumbnail, the image
    # and the plot.
    signals = hyperspy_signals(path("dm3_image_and_plot.dm3"))
    assert [np.asarray(s.data).shape for s in signals] == [(16, 16), (64, 64), (64,)]
    s = signals[1]
    assert np.array_equal(s.data, haadf)
    lines.append(ok_line("dm3_image_and_plot.dm3", s.data, s.axes_manager["x"].scale, 2))
    lines.append("dm3_empty.dm3 none {path}: the file is empty")
    # 2^31 tags claimed by the root: four empty groups of 9 bytes fit in
    # the 40 bytes after its header, the fifth is cut.
    lines.append("dm3_many_tags.dm3 none {path}: The file ends at byte %d, inside tag 5 (at byte %d) of the "
                 "2147483648 of the root group.\\nQuarvex could not read an image from it." % (18 + 40, 18 + 36))
    # The 65th nested group is one deeper than the reader goes; its header
    # follows 64 groups of 10 bytes and the root's 6.
    lines.append("dm3_deep.dm3 none {path}: Its tags are nested more than 64 deep (the group at byte %d)."
                 "\\nQuarvex could not read an image from it." % (12 + 6 + 64 * 10 + 4))
    with open(path("dm3_expected.txt"), "w") as f:
        f.write("# written by tools/image_references.py dm3: peer reader name reading | name ok width height depth "
                "complex floats sum first last pixelsize unitcode xorigin pixelsizey step unitx unity "
                "| name none messages ({path}: the file)\n")
        for line in lines:
            f.write(line + "\n")
    print("wrote %d DM3 fixtures into %s" % (len(names), os.path.normpath(DATA)))


# --- ser -------------------------------------------------------------------------

def ser_bytes(elements, version=0x0210, spectra=False, tag_type=0x4152, total=None, valid=None,
              offset_patch=None, dimension=None):
    """The layout of tests/model/imagefiles/ser_writer.h. elements: dicts with
    dtype (the SER data type), values (numpy array, (sizeY, sizeX) for
    images, 1-D for spectra), calibration (offset, delta, element) per axis.
    dimension: the series' one dimension record (delta, description,
    units), by default a plain count of the elements."""
    wide = version >= 0x0220
    n = len(elements)
    out = bytearray()
    out += struct.pack("<HHHII", 0x4949, 0x0197, version, 0x4120 if spectra else 0x4122, tag_type)
    out += struct.pack("<ii", n if total is None else total, n if valid is None else valid)
    field = len(out)
    out += bytes(8 if wide else 4)
    out += struct.pack("<i", 1)
    delta, description, units = dimension if dimension is not None else (1.0, b"Number", b"")
    out += struct.pack("<iddi", n, 0.0, delta, 0) + struct.pack("<i", len(description)) + description
    out += struct.pack("<i", len(units)) + units
    arrays = len(out)
    out[field:field + (8 if wide else 4)] = struct.pack("<q" if wide else "<i", arrays)
    ob = 8 if wide else 4
    out += bytes(2 * n * ob)

    def set_offset(array, i, value):
        at = arrays + (array * n + i) * ob
        out[at:at + ob] = struct.pack("<q" if wide else "<i", value)

    # Each element is followed by its time tag, as in files from acquisition
    # software (the tag's two bytes after TagTypeID are padding).
    for i, e in enumerate(elements):
        set_offset(0, i, len(out) if offset_patch is None or i != offset_patch[0] else offset_patch[1])
        v = e["values"]
        ox, dx, ex = e.get("x", (0.0, 1e-10, 0))
        out += struct.pack("<ddi", ox, dx, ex)
        if not spectra:
            oy, dy, ey = e.get("y", (0.0, 1e-10, 0))
            out += struct.pack("<ddi", oy, dy, ey)
            out += struct.pack("<hii", e["dtype"], v.shape[1], v.shape[0])
        else:
            out += struct.pack("<hi", e["dtype"], v.shape[0])
        out += v.astype(v.dtype.newbyteorder("<")).tobytes()
        set_offset(1, i, len(out))
        out += struct.pack("<HHI", tag_type & 0xFFFF, 0, 1000 + i)
        if tag_type == 0x4142:
            out += struct.pack("<dd", 0.5 * i, -0.5 * i)
    return bytes(out)


def command_ser():
    os.makedirs(DATA, exist_ok=True)
    lines = []

    def path(name):
        return os.path.join(DATA, name)

    y, x = np.indices((8, 16))
    images = [dict(dtype=2, values=(x * 3 + y * 50 + 1000 * k).astype(np.uint16)) for k in range(3)]
    spectrum = [dict(dtype=7, values=(np.arange(256) * 0.5 - 7).astype(np.float32), x=(100.0, 0.5, 10))]
    cplx = [dict(dtype=9, values=(x[:4, :8] + 1j * (y[:4, :8] - 2)).astype(np.complex64))]
    files = {
        "ser_v210_images.ser": ser_bytes(images),
        "ser_v220_images.ser": ser_bytes(images, version=0x0220),
        "ser_spectrum.ser": ser_bytes(spectrum, spectra=True, tag_type=0x4142),
        "ser_complex64.ser": ser_bytes(cplx),
        "ser_valid_above_total.ser": ser_bytes(images, valid=7),
        "ser_huge_counts.ser": ser_bytes(images, total=0x7FFFFFFF, valid=0x7FFFFFFF),
        "ser_element_past_end.ser": ser_bytes(images, offset_patch=(2, 10 ** 6)),
    }
    # Diffraction series store their steps in 1/m, in the shapes of
    # acquired files: a 64 x 64 diffraction acquisition with its EMI file, a
    # preview of five patterns without one, and the patterns of a five-point
    # STEM line profile beside its EDS spectra, with their EMI file.
    files.update(diffraction_series())
    whole = ser_bytes(images)
    files["ser_truncated.ser"] = whole[:len(whole) - 8 - 50]  # inside the last element's values
    files["ser_empty.ser"] = b""
    # Every data offset pointing into the offset table itself.
    table = bytearray(whole)
    arrays = struct.unpack("<i", table[22:26])[0]
    for i in range(3):
        table[arrays + 4 * i:arrays + 4 * i + 4] = struct.pack("<i", arrays + 4 * i)
    files["ser_offsets_in_table.ser"] = bytes(table)
    for name, raw in files.items():
        open(path(name), "wb").write(raw)

    readers = [("hyperspy", lambda p: "; ".join(describe_signal(s) for s in hyperspy_signals(p)))]
    for name in files:
        lines += peer_readings(path(name), readers)

    s = hyperspy_signals(path("ser_v210_images.ser"))[0]
    d = np.asarray(s.data)
    assert d.shape == (3, 8, 16)
    # The file stores rows bottom first; hyperspy shows them the right way
    # up, as the program does.
    assert np.array_equal(d[:, ::-1, :], np.stack([im["values"] for im in images]))
    nm = s.axes_manager[-1].scale  # hyperspy gives nm for metre deltas of 1e-10
    for name in ("ser_v210_images.ser", "ser_v220_images.ser"):
        lines.append(ok_line(name, d, nm, 2))
    lines.append(ok_line("ser_valid_above_total.ser", d, nm, 2))
    # Elements outside the file are left out, and the message counts them.
    lines.append(ok_line("ser_element_past_end.ser", d[:2], nm, 2))
    lines.append(message_line("ser_element_past_end.ser",
                              "Quarvex opened 2 of its 3 elements: its element 3 (at byte 1000000) lies outside the "
                              "file of %d bytes" % len(files["ser_element_past_end.ser"])))
    lines.append(ok_line("ser_truncated.ser", d[:2], nm, 2))
    arrays = struct.unpack("<i", whole[22:26])[0]
    third = struct.unpack("<i", whole[arrays + 8:arrays + 12])[0]
    lines.append(message_line("ser_truncated.ser",
                              "Quarvex opened 2 of its 3 elements: its element 3 (%d bytes at byte %d) lies outside "
                              "the file of %d bytes" % (50 + 16 * 8 * 2, third, len(files["ser_truncated.ser"]))))
    s = hyperspy_signals(path("ser_spectrum.ser"))[0]
    ax = s.axes_manager[-1]
    # hyperspy's offset is CalibrationOffset; the program's x origin also
    # counts back CalibrationElement (10) channels of CalibrationDelta.
    lines.append(ok_line("ser_spectrum.ser", np.ravel(s.data), ax.scale, 6, ax.offset - 10 * ax.scale, pixel_y=1.0))
    s = hyperspy_signals(path("ser_complex64.ser"))[0]
    assert np.array_equal(np.asarray(s.data)[::-1], cplx[0]["values"])
    lines.append(ok_line("ser_complex64.ser", np.asarray(s.data), s.axes_manager[-1].scale, 2, complex_=True))
    lines += diffraction_lines()
    lines.append("ser_huge_counts.ser none {path}: its offset tables run past the end of the file")
    lines.append("ser_empty.ser none {path}: the file is empty")
    lines.append("ser_offsets_in_table.ser none {path}: its element offsets point into its own header")
    with open(path("ser_expected.txt"), "w") as f:
        f.write("# written by tools/image_references.py ser: peer reader name reading | name ok width height depth "
                "complex floats sum first last pixelsize unitcode xorigin pixelsizey step unitx unity "
                "| name none messages ({path}: the file)\n")
        for line in lines:
            f.write(line + "\n")
    print("wrote %d SER fixtures into %s" % (len(files), os.path.normpath(DATA)))


EMI_HEAD = b"JK\x00\x02" + bytes(28)  # the binary part before the XML blocks, as far as a reader cares


def emi_block(mode, camera, uuid):
    """One <ObjectInfo> block as acquisition software writes it (the parts
    the readers look at: the microscope mode, the camera, the date)."""
    acquire = (b"<DwellTimePath>0.050000</DwellTimePath><CameraNamePath>BM-Ceta</CameraNamePath>" if camera
               else b"<DwellTimePath>0.000005</DwellTimePath><FrameTime>0.001536</FrameTime>")
    return (b"<ObjectInfo><Uuid>" + uuid + b"</Uuid><ExperimentalConditions><MicroscopeConditions>"
            b"<AcceleratingVoltage>200000</AcceleratingVoltage></MicroscopeConditions></ExperimentalConditions>"
            b"<ExperimentalDescription><Root>"
            b"<Data><Label>Mode</Label><Value> " + mode + b"</Value><Unit></Unit></Data>"
            b"<Data><Label>High tension</Label><Value>200.0</Value><Unit>kV</Unit></Data>"
            b"</Root></ExperimentalDescription><AcquireDate>Mon Feb 22 19:15:37 2016</AcquireDate>"
            b"<AcquireInfo>" + acquire + b"</AcquireInfo><Manufacturer>FEI</Manufacturer></ObjectInfo>")


def emi_bytes(blocks):
    out = bytearray(EMI_HEAD)
    for b in blocks:
        out += b + bytes(16)
    return bytes(out)


# Steps of the acquired files in 1/m, and their offsets.
DIFFRACTION_STEPS = {"acquire": (101571996.19555664, -3250303878.2573967),
                     "preview": (42464134.612716675, -2717704615.2139454),
                     "profile": (174353422.26657104, -11158619025.061317)}


def diffraction_series():
    """The three diffraction series and the EMI files beside two of them."""
    y, x = np.indices((64, 64))
    pattern = (1000.0 / (1.0 + (x - 32) ** 2 + (y - 32) ** 2) + 0.01 * y).astype(np.float32)
    small = np.indices((32, 32))
    step, offset = DIFFRACTION_STEPS["acquire"]
    acquire = [dict(dtype=7, values=pattern, x=(offset, step, 0), y=(offset, step, 0))]
    step, offset = DIFFRACTION_STEPS["preview"]
    preview = [dict(dtype=6, values=((small[0] * 32 + small[1]) * (k + 1)).astype(np.int32), x=(offset, step, 0),
                    y=(offset, step, 0)) for k in range(5)]
    step, offset = DIFFRACTION_STEPS["profile"]
    profile = [dict(dtype=6, values=((small[0] - 16) ** 2 + (small[1] - 16) ** 2 + 7 * k).astype(np.int32),
                    x=(offset, step, 0), y=(offset, step, 0)) for k in range(5)]
    eds = [dict(dtype=6, values=(np.arange(64) * (k + 1)).astype(np.int32), x=(0.0, 5.0, 0)) for k in range(5)]
    line = (3.6886364090376355e-09, b"Position", b"meters")
    files = {
        "ser_diffraction_acquire_1.ser": ser_bytes(acquire),
        "ser_diffraction_acquire.emi": emi_bytes([emi_block(b"TEM uP SA Zoom Diffraction", True, b"a1")]),
        "ser_diffraction_preview_1.ser": ser_bytes(preview, version=0x0220),
        "ser_line_profile_1.ser": ser_bytes(eds, version=0x0220, spectra=True, tag_type=0x4142, dimension=line),
        "ser_line_profile_2.ser": ser_bytes(profile, version=0x0220, tag_type=0x4142, dimension=line),
        # The scan's own image first, then the EDS detector, then the camera.
        "ser_line_profile.emi": emi_bytes([emi_block(b"STEM nP SA Zoom Diffraction", False, b"p0"),
                                           emi_block(b"STEM nP SA Zoom Diffraction", False, b"p1"),
                                           emi_block(b"STEM nP SA Zoom Diffraction", True, b"p2")]),
    }
    return files


def diffraction_lines():
    """hyperspy reads the steps in 1/nm through the EMI file; the preview,
    which has none, is read with an EMI file like the acquisition's in a
    folder of its own, and the program must take the same unit without it."""
    import shutil
    import tempfile

    def path(name):
        return os.path.join(DATA, name)

    lines = []

    def emi_signals(emi):
        import hyperspy.api as hs
        import logging
        logging.getLogger("hyperspy").setLevel(logging.ERROR)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            got = hs.load(emi)
        return got if isinstance(got, list) else [got]

    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(path("ser_diffraction_preview_1.ser"), folder)
        open(os.path.join(folder, "ser_diffraction_preview.emi"), "wb").write(
            emi_bytes([emi_block(b"TEM uP SA Zoom Diffraction", True, b"v1")]))
        preview = emi_signals(os.path.join(folder, "ser_diffraction_preview.emi"))
    lines.append("peer hyperspy ser_diffraction_preview.emi(beside a copy) %s" % describe_signal(preview[0]))

    def expected(name, s):
        ax = s.axes_manager
        assert ax["x"].units == "1 / nm" and ax["y"].units == "1 / nm", (name, ax["x"].units)
        return ok_line(name, np.asarray(s.data), ax["x"].scale, 5, pixel_y=ax["y"].scale, digits=9)

    acquire = emi_signals(path("ser_diffraction_acquire.emi"))[0]
    profile = [s for s in emi_signals(path("ser_line_profile.emi")) if s.axes_manager.signal_dimension == 2][0]
    for name, s, key in (("ser_diffraction_acquire_1.ser", acquire, "acquire"),
                         ("ser_diffraction_preview_1.ser", preview[0], "preview"),
                         ("ser_line_profile_2.ser", profile, "profile")):
        assert abs(s.axes_manager["x"].scale - DIFFRACTION_STEPS[key][0] * 1e-9) < 1e-12
        lines.append(expected(name, s))
    # The EDS spectra of the profile stay in eV.
    eds = [s for s in emi_signals(path("ser_line_profile.emi")) if s.axes_manager.signal_dimension == 1][0]
    ax = eds.axes_manager.signal_axes[0]
    assert ax.units == "eV"
    spectra = np.asarray(eds.data)
    lines.append(ok_line("ser_line_profile_1.ser", spectra.reshape(spectra.shape[0], 1, -1), ax.scale, 6, ax.offset,
                         pixel_y=1.0))
    return lines


# --- hdf5 ------------------------------------------------------------------------

LONG_GROUPS = ["level_%02d_with_a_rather_long_group_name" % i for i in range(9)]


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def dataset_text(path, d):
    """The description of a data set without attributes, by the inspector's
    formats, from what h5py reports."""
    kind = d.dtype.kind
    if kind in "iu":
        type_text = {1: "    8 bit Integers: ", 2: "    16 bit Integers: ", 4: "    32 bit Integers: ",
                     8: "    64 bit Integers: "}[d.dtype.itemsize]
    elif kind == "f":
        type_text = "    64 bit Floating point numbers: " if d.dtype.itemsize == 8 else "    32 bit Floating point numbers: "
    elif kind in "SO":
        type_text = "    Strings: "
    elif kind == "V" and d.dtype.names:
        type_text = "    COMPOUND type: "
    else:
        type_text = "    Unknown type "
    dims = "dimension: " + " x ".join("%d" % n for n in d.shape) + "\n"
    members = ""
    if d.dtype.names:
        classes = {"i": "Integer", "u": "Integer", "f": "Float", "S": "String"}
        for i, name in enumerate(d.dtype.names):
            members += '        Item %d: Name: "%s"   Type: %s\n' % (i + 1, name, classes[d.dtype[name].kind])
    return "Dataset: %s\n%s%s%s    Number of attributes = %d\n" % (path, type_text, dims, members, len(d.attrs))


def command_hdf5():
    import h5py
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, "hdf_inspector.h5")
    lines = []
    with h5py.File(path, "w", track_order=False) as f:
        emd = f.create_group("emd")
        emd.attrs["emd_group_type"] = np.int32(1)
        r, c, k, l = np.indices((64, 64, 3, 5))
        emd.create_dataset("data", data=(1000 * (k + 3 * l) + (r * 64 + c) % 97).astype(np.uint16),
                           compression="gzip", chunks=(64, 64, 1, 1))
        for i, (n, step, name, units) in enumerate([(64, 0.25, "y", "[nm]"), (64, 0.5, "x", "n_m"),
                                                    (3, 1.0, "k", ""), (5, 2.0, "l", None)]):
            v = emd.create_dataset("dim%d" % (i + 1), data=(np.arange(n) * step).astype(np.float32))
            v.attrs["name"] = np.bytes_(name)
            if units is not None:
                v.attrs["units"] = np.bytes_(units)

        cplx = f.create_group("cplx")
        cplx.attrs["emd_group_type"] = np.int32(1)
        r, c = np.indices((128, 128))
        both = np.stack([r + 0.5 * c, -r.astype(np.float64)], axis=-1).astype(np.float32)
        cplx.create_dataset("data", data=both, compression="gzip")
        for i, (n, name) in enumerate([(128, "y"), (128, "x"), (2, "Complex")]):
            v = cplx.create_dataset("dim%d" % (i + 1), data=np.arange(n, dtype=np.float32))
            v.attrs["name"] = np.bytes_(name)
            v.attrs["units"] = np.bytes_("A")

        sizes = f.create_group("sizes")
        sizes.create_dataset("u16_4x512x512", shape=(4, 512, 512), dtype=np.uint16, chunks=(1, 512, 512),
                             fillvalue=7)
        r, c = np.indices((512, 256))
        sizes.create_dataset("u16_512x256", data=((r * 3 + c) % 65536).astype(np.uint16), compression="gzip")
        sizes.create_dataset("f32_1000", data=(np.arange(1000) * 0.1).astype(np.float32))
        sizes.create_dataset("i64", data=np.arange(64, dtype=np.int64).reshape(8, 8))
        sizes.create_dataset("rank9", data=np.arange(4, dtype=np.float32).reshape(1, 1, 1, 1, 1, 1, 1, 2, 2))
        sizes.create_dataset("scalar", data=np.float64(3.5))
        sizes.create_dataset("strings_fixed", data=np.array([b"alpha", b"beta", b"gamma"], dtype="S8"))
        sizes.create_dataset("strings_vlen", data=["one", "two", "three", "four"], dtype=h5py.string_dtype())
        compound = np.array([(i, i * 0.5, b"t%d" % i) for i in range(5)],
                            dtype=[("a", "<i4"), ("b", "<f8"), ("t", "S4")])
        sizes.create_dataset("compound", data=compound)
        sizes.create_dataset("enum", data=np.array([0, 1, 1, 0], dtype=np.int8),
                             dtype=h5py.enum_dtype({"RED": 0, "GREEN": 1}, basetype="i1"))
        r, c = np.indices((64, 64))
        sizes.create_dataset("lzf", data=(r + c).astype(np.uint16), compression="lzf")
        r, c, k, l = np.indices((8, 6, 3, 5))
        sizes.create_dataset("r4_contiguous", data=(1000 * (k + 3 * l) + 10 * r + c).astype(np.int32))

        attrs = f.create_group("attrs")
        attrs.attrs.create("letter", np.array([65], dtype=np.int8))
        attrs.attrs.create("floats", np.array([1.5, 2.25, 3.0], dtype=np.float32))
        attrs.attrs.create("matrix", np.arange(6, dtype=np.int32).reshape(2, 3))
        attrs.attrs.create("next", np.bytes_("after"))
        attrs.attrs.create("scalar_int", np.int32(42))
        attrs.attrs.create("big_u32", np.array([4000000000], dtype=np.uint32))
        attrs.attrs["vlen_str"] = "variable"
        # Small values as microscopes store them keep their digits.
        attrs.attrs.create("defocus", np.float64(6.7615e-06))
        attrs.attrs.create("dwell_time", np.array([1e-06], dtype=np.float32))

        three = f.create_group("three")
        for name in "abc":
            three.create_dataset(name, data=np.zeros((2, 2), np.uint8))
        three.attrs["first"] = np.int16(1)
        three.attrs["second"] = np.int16(2)
        one = f.create_group("one_member")
        one.create_dataset("only", data=np.zeros((2, 2), np.uint8))
        one.attrs["first"] = np.int16(1)
        one.attrs["second"] = np.int16(2)

        group = f
        for name in LONG_GROUPS:
            group = group.create_group(name)
        group.create_dataset("deep", data=np.arange(16, dtype=np.uint8).reshape(4, 4))
        f["broken"] = h5py.ExternalLink("missing_file.h5", "/x")

    long_path = "/".join(LONG_GROUPS) + "/deep"
    assert len(long_path) > 300
    with h5py.File(path, "r") as f:
        for p in ("sizes/u16_4x512x512", "sizes/u16_512x256", "sizes/compound", "sizes/i64", long_path):
            lines.append("text %s %s" % (p, escape(dataset_text(p, f[p]))))
        # The attribute dumps, one attribute each, by the dump's formats.
        a = f["attrs"].attrs
        dumps = {
            "letter": "\tletter = %c\n" % a["letter"][0],
            "floats": "\tfloats = " + "".join("%s  " % v for v in a["floats"]) + "\n",
            "matrix": "\tmatrix = \t Rank : 2 \n\t Dimension sizes : %d %d \n\t Attribute data is 32 bit Integers "
                      % a["matrix"].shape,
            "next": "\tnext = %s\n" % a["next"].decode(),
            "scalar_int": "\tscalar_int = %d\n" % a["scalar_int"],
            "big_u32": "\tbig_u32 = %d\n" % a["big_u32"][0],
            "vlen_str": "\tvlen_str = %s\n" % a["vlen_str"],
            "defocus": "\tdefocus = %s\n" % a["defocus"],
            "dwell_time": "\tdwell_time = %s\n" % a["dwell_time"][0],
        }
        for name, text in dumps.items():
            lines.append("dump attrs %s %s" % (name, escape(text)))
        lines.append("valuetext attrs letter %d" % a["letter"][0])
        lines.append("valuetext attrs floats %s" % escape("".join("%s  " % v for v in a["floats"])))
        for name in ("three", "one_member"):
            t = f[name]
            lines.append("text %s %s" % (name, escape("Group: %s\n    Group size = %d\n    Number of attributes = %d\n"
                                                       % (name, len(t), len(t.attrs)))))
        d = f["emd/data"]
        for j in range(15):
            kk, ll = j % 3, j // 3
            lines.append("value emd/data section%d %d %d" % (j, d[0, 0, kk, ll], d[1, 2, kk, ll]))
        d = f["sizes/r4_contiguous"]
        for j in range(15):
            lines.append("value sizes/r4_contiguous section%d %d %d" % (j, d[0, 0, j % 3, j // 3], d[7, 5, j % 3, j // 3]))
        cd = f["cplx/data"]
        lines.append("value cplx/data complex %.6g %.6g %.6g %.6g" % (cd[0, 0, 0], cd[0, 0, 1], cd[5, 7, 0], cd[5, 7, 1]))
        lines.append("value sizes/f32_1000 second %.9g" % f["sizes/f32_1000"][1])
        lines.append("value sizes/u16_4x512x512 fill %d" % f["sizes/u16_4x512x512"][0, 0, 0])
    size = os.path.getsize(path)
    raw = open(path, "rb").read()
    open(os.path.join(DATA, "hdf_truncated.h5"), "wb").write(raw[:size // 2])
    open(os.path.join(DATA, "hdf_text.h5"), "w").write("This is not an HDF5 file.\n")
    with open(os.path.join(DATA, "hdf_expected.txt"), "w") as out:
        out.write("# written by tools/image_references.py hdf5: text <path> <description> | dump <object> <attribute> "
                  "<text> | valuetext <object> <attribute> <text> | value <path> <what> <numbers>\n")
        for line in lines:
            out.write(line + "\n")
    print("wrote hdf_inspector.h5 (%d bytes), hdf_truncated.h5 and hdf_text.h5 into %s" % (size, os.path.normpath(DATA)))


# --- check -------------------------------------------------------------------------

def pattern(shape, offset=0.0):
    """The inputs of the writer tests: v = 100 z + 10 y + x + offset."""
    return values(shape, np.float64, offset)


def check_mrc(name, expected, voxel, labels=None, kind="image"):
    import mrcfile
    path = os.path.join(WRITTEN, name)
    with mrcfile.open(path) as mrc:  # strict: raises on a header it cannot accept
        data = mrc.data
        # ISPG 1 marks a volume: a single image reads as one section.
        if data.shape != expected.shape and data.shape == (1,) + expected.shape:
            data = data[0]
        assert data.shape == expected.shape, (name, data.shape, expected.shape)
        assert np.allclose(data, expected, rtol=0, atol=1e-5), name
        got = (float(mrc.voxel_size.x), float(mrc.voxel_size.y), float(mrc.voxel_size.z))
        assert np.allclose(got, voxel, rtol=1e-6), (name, got, voxel)
        assert bytes(mrc.header.map) == b"MAP ", name
        assert bytes(mrc.header.machst)[:2] in (b"\x44\x44", b"\x44\x41"), name
        if labels is not None:
            assert int(mrc.header.nlabl) == len(labels), name
            for i, text in enumerate(labels):
                assert bytes(mrc.header.label[i]).rstrip(b"\0") == text, (name, i)
        if kind == "stack":  # an image stack, its step as voxel z
            assert int(mrc.header.ispg) == 0, name
    problems = []
    import io
    import contextlib
    out = io.StringIO()
    with contextlib.redirect_stdout(out), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        valid = mrcfile.validate(path)
    if not valid:
        problems = [l for l in out.getvalue().splitlines() if l.strip()]
    return problems


def check_tiff(name, expected, dtype, colormap=False):
    import tifffile
    path = os.path.join(WRITTEN, name)
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        data = page.asarray()
        assert data.dtype == np.dtype(dtype), (name, data.dtype)
        assert data.shape == expected.shape, (name, data.shape, expected.shape)
        assert np.array_equal(data, expected.astype(dtype)), name
        assert (page.colormap is not None) == colormap, name
        assert page.tags["XResolution"].value == (72, 1), name
    return []


def check_tiff_pages(name, expected):
    """A stack written as a TIFF file: one page per section, read back by
    tifffile as one series of the stack's shape and values."""
    import tifffile
    path = os.path.join(WRITTEN, name)
    with tifffile.TiffFile(path) as tif:
        assert len(tif.pages) == expected.shape[0], (name, len(tif.pages))
    data = tifffile.imread(path)
    assert data.dtype == np.float32, (name, data.dtype)
    assert data.shape == expected.shape, (name, data.shape, expected.shape)
    assert np.array_equal(data, expected.astype(np.float32)), name
    return []


def check_placement(name, start, origin):
    import mrcfile
    with mrcfile.open(os.path.join(WRITTEN, name)) as mrc:
        got = (int(mrc.header.nxstart), int(mrc.header.nystart), int(mrc.header.nzstart))
        assert got == start, (name, got, start)
        o = mrc.header.origin
        assert (float(o.x), float(o.y), float(o.z)) == origin, (name, o)
    return []


def scaled(v, top):
    """The display mapping of the 8- and 16-bit writers: (v - min) top / range,
    truncated."""
    return np.trunc((v - v.min()) * top / (v.max() - v.min()))


def command_check():
    real = pattern((4, 6), 0.5)
    cplx = (pattern((3, 4)) - 1j * np.indices((3, 4))[0]).astype(np.complex64)  # (x + 10 y, -y)
    volume = pattern((2, 3, 4))
    stem = pattern((3, 2, 4))
    report = []
    # One section: no depth, cell Z 0.
    report += check_mrc("image_real.mrc", real.astype(np.float32), (20.0, 20.0, 0.0))
    # Uncalibrated: cell 0, no voxel size along x and y.
    report += check_mrc("image_complex.mrc", cplx, (0.0, 0.0, 0.0))
    report += check_mrc("volume.mrc", volume.astype(np.float32), (5.0, 5.0, 5.0), kind="volume")
    report += check_mrc("stem_stack.mrc", stem.astype(np.float32), (1.0, 1.0, 1.0),
                        labels=STEM_LABELS, kind="stack")
    # The DM3 stack of x 2 pm, y 3 nm and slices 4 um: every axis in angstroms.
    axes = pattern((4, 6, 8), 0.5).astype(np.float32)
    report += check_mrc("units_stack.mrc", axes, (0.02, 30.0, 40000.0), kind="stack")
    report += check_tiff_pages("units_stack.tif", axes)
    # A map read with NXSTART -2, NYSTART 3, NZSTART 5 and an origin, written back.
    report += check_mrc("placed_volume.mrc", pattern((2, 3, 4)).astype(np.float32), (2.0, 2.0, 2.0), kind="volume")
    report += check_placement("placed_volume.mrc", (-2, 3, 5), (1.5, -2.5, 10.0))
    tiny = pattern((2, 3))
    # Counts are written as they are; kind 3 gets them plus 0.5 and scales.
    report += check_tiff("tiff_kind1.tif", tiny, np.uint8)
    report += check_tiff("tiff_kind2.tif", tiny, np.uint16)
    report += check_tiff("tiff_kind3.tif", scaled(tiny + 0.5, 255), np.uint8, colormap=True)
    report += check_tiff("tiff_kind5.tif", tiny.astype(np.float32), np.float32)
    # Kind 6 is two float samples per pixel (real, imaginary).
    report += check_tiff("tiff_kind6.tif", np.stack([tiny, -tiny], axis=-1).astype(np.float32), np.float32)
    print("checked 6 MRC files (mrcfile, strict) and 6 TIFF files (tifffile): shapes, types, calibration, "
          "placement, values")
    if report:
        print("mrcfile.validate remarks:")
        for line in report:
            print("  " + line)


def command_emd():
    import h5py
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, "emd_lattice.emd")
    r, c = np.indices((24, 32))
    with h5py.File(path, "w") as f:
        f.attrs["version_major"] = np.int32(1)
        f.attrs["version_minor"] = np.int32(0)
        data = f.create_group("data")
        for name, pixels, dims in [
                ("lattice", (100 + 10 * np.cos(2 * np.pi * c / 8) * np.cos(2 * np.pi * r / 6)),
                 [(24, 0.5, "y", "[n_m]"), (32, 0.25, "x", "[n_m]")]),
                ("mixed", (r * 32 + c), [(24, 2.0, "y", "[A]"), (32, 1.0, "x", "[n_m]")])]:
            g = data.create_group(name)
            g.attrs["emd_group_type"] = np.int32(1)
            g.create_dataset("data", data=pixels.astype(np.float32))
            for i, (n, step, dim_name, units) in enumerate(dims):
                v = g.create_dataset("dim%d" % (i + 1), data=(np.arange(n) * step).astype(np.float64))
                v.attrs["name"] = np.bytes_(dim_name)
                v.attrs["units"] = np.bytes_(units)
    with h5py.File(path, "r") as f:
        assert (f.attrs["version_major"], f.attrs["version_minor"]) == (1, 0)
        for name, steps, units in [("lattice", (0.5, 0.25), ("[n_m]", "[n_m]")),
                                   ("mixed", (2.0, 1.0), ("[A]", "[n_m]"))]:
            g = f["data"][name]
            assert g["data"].shape == (24, 32)
            for i in range(2):
                v = g["dim%d" % (i + 1)]
                assert abs((v[1] - v[0]) - steps[i]) < 1e-12 and v.attrs["units"].decode() == units[i]
    print("wrote %s (%d bytes)" % (os.path.normpath(path), os.path.getsize(path)))


# --- micrograph ----------------------------------------------------------------------

def micrograph(size, seed=80):
    """Counts of a lattice image: lattice, falling background, specimen and
    shot noise (see the module text)."""
    rng = np.random.default_rng(seed)
    y, x = np.indices((size, size)).astype(np.float64)
    u, v = x / size, y / size
    # Thicker, brighter on the left; the illumination falls off to the corners.
    background = 260.0 - 120.0 * u ** 1.5 - 30.0 * v
    background *= np.exp(-((u - 0.35) ** 2 + (v - 0.45) ** 2) / 0.9)
    period = 20.0 * size / 1024 if size < 1024 else 20.0
    period = max(period, 6.0)
    t = np.radians(7.0)
    a = (x * np.cos(t) + y * np.sin(t)) * 2 * np.pi / period
    b = (-x * np.sin(t) + y * np.cos(t)) * 2 * np.pi / period
    lattice = 0.04 * (np.cos(a) + np.cos(b)) + 0.025 * np.cos(a) * np.cos(b) + 0.015 * (np.cos(2 * a) + np.cos(2 * b))
    # Specimen noise: white noise low-passed in Fourier space (a falling
    # continuum in the spectrum, as amorphous material gives).
    white = rng.standard_normal((size, size))
    fy = np.fft.fftfreq(size)[:, None]
    fx = np.fft.fftfreq(size)[None, :]
    k = np.sqrt(fx ** 2 + fy ** 2)
    specimen = np.real(np.fft.ifft2(np.fft.fft2(white) / (1.0 + (k / 0.04) ** 2)))
    specimen *= 0.06 / specimen.std()
    mean = background * (1.0 + lattice + specimen)
    counts = rng.poisson(np.clip(mean, 1.0, None))
    return np.clip(counts, 0, 65535).astype(np.uint16)


def log_power_spread(image):
    """Percentiles of log |F|^2 of the image (centred transform, centre
    left out), the figures a display of the spectrum has to spread."""
    f = np.fft.fftshift(np.fft.fft2(image.astype(np.float64)))
    p = np.log(np.abs(f) ** 2 + 1.0)
    h, w = p.shape
    rest = np.delete(p.ravel(), (h // 2) * w + w // 2)
    q = np.percentile(rest, [0.1, 1, 25, 50, 75, 99, 99.9])
    return "log|F|^2 percentiles 0.1 1 25 50 75 99 99.9: " + " ".join("%.2f" % v for v in q) + \
        "; centre %.2f; mean %.2f" % (p[h // 2, w // 2], rest.mean())


def write_micrograph_ser(path, image):
    """A one-image SER file of the micrograph in 0.0195 nm pixels, as
    HyperSpy reads it back."""
    # SER stores rows bottom first; the pixel size in metres.
    element = dict(dtype=2, values=image[::-1].copy(), x=(0.0, 1.95e-11, 0), y=(0.0, 1.95e-11, 0))
    open(path, "wb").write(ser_bytes([element]))
    s = hyperspy_signals(path)[0]
    assert np.array_equal(np.asarray(s.data), image)
    assert abs(s.axes_manager[0].scale - 0.0195) < 1e-9, s.axes_manager[0].scale


def command_micrograph():
    import tifffile
    if len(sys.argv) == 4:
        size, folder = int(sys.argv[2]), sys.argv[3]
        os.makedirs(folder, exist_ok=True)
        image = micrograph(size)
        stem = os.path.join(folder, "micrograph_%d" % size)
        tifffile.imwrite(stem + ".tif", image, software=False, metadata=None)
        write_micrograph_ser(stem + ".ser", image)
        print("wrote %s.tif and %s.ser" % (stem, stem))
    else:
        folder = os.path.join(HERE, "..", "tests", "data", "image")
        os.makedirs(folder, exist_ok=True)
        image = micrograph(256)
        path = os.path.join(folder, "micrograph.tif")
        tifffile.imwrite(path, image, software=False, metadata=None)
        assert np.array_equal(tifffile.imread(path), image)
        print("wrote %s" % os.path.normpath(path))
        # Its SER twin, for the tests of calibrations and transforms.
        ser = os.path.join(folder, "micrograph_256.ser")
        write_micrograph_ser(ser, image)
        print("wrote %s" % os.path.normpath(ser))
    print(log_power_spread(image))


def main():
    commands = {"mrc": command_mrc, "tiff": command_tiff, "dm3": command_dm3, "ser": command_ser,
                "hdf5": command_hdf5, "emd": command_emd, "check": command_check,
                "micrograph": command_micrograph}
    extra = 2 if len(sys.argv) > 1 and sys.argv[1] == "micrograph" else 0
    if len(sys.argv) not in (2, 2 + extra) or sys.argv[1] not in commands:
        print(__doc__)
        return 2
    commands[sys.argv[1]]()
    return 0


if __name__ == "__main__":
    sys.exit(main())
