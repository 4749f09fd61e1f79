#!/usr/bin/python3
"""Writes tests/data/gl3d/iso_surface_clusters.txt: the regions of a test volume
that lie above the iso-surface level at 98 % and 96 % of its value range, as
python3-skimage labels them (skimage.measure.label, face connectivity), each
with its bounding box in voxels along x, y and z.

The volume is shaped like a reconstructed map from the EMDB (50 x 31 x 73
voxels along x, y and z, z the longest axis) and is stored as such maps often
are: columns along z, rows along x, sections along y (MAPC, MAPR, MAPS = 3, 1,
2) with non-zero NXSTART, NYSTART, NZSTART. The script writes it with
python3-mrcfile, reads it back and puts it in x, y, z order the way the MAPC,
MAPR and MAPS words say, then labels it. The test builds the same volume by
the same rule (tests/ui/gl3d/iso_surface_regions_test.cpp, exact in single
precision), writes it in the same layout and opens it as the program does.

Background: a hash of the voxel's indices, ((h >> 8) % 2048) / 4096 - 0.25
with h = (x 73856093 ^ y 19349663 ^ z 83492791) mod 2^32. Clusters above the
background are listed in CLUSTERS; no voxel lies within half a percent above
either level, so the program's whole-percent rule and a plain threshold agree.

  tools/iso_surface_clusters.py     (needs /usr/bin/python3 with numpy,
                                     mrcfile and skimage)
"""
import os
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REFERENCE = os.path.join(ROOT, "tests", "data", "gl3d", "iso_surface_clusters.txt")

SHAPE = (50, 31, 73)  # x, y, z
MAXIMUM = np.float32(0.72161)
# (x range, y range, z range, value); ranges inclusive. Four clusters one
# voxel thick stand near both ends of z (the maximum in the z = 15 pair); five
# more, only above the 96 % level, are thick, on the volume's faces and
# corners, a single voxel, and a rod along z.
CLUSTERS = [
    ((24, 25), (8, 9), (15, 15), 0.715),
    ((24, 25), (20, 21), (15, 15), 0.715),
    ((24, 25), (8, 9), (57, 57), 0.712),
    ((24, 25), (20, 21), (57, 57), 0.712),
    ((8, 10), (12, 14), (40, 42), 0.692),
    ((45, 49), (0, 1), (72, 72), 0.692),
    ((0, 1), (28, 30), (0, 0), 0.692),
    ((40, 40), (15, 15), (30, 30), 0.692),
    ((35, 35), (25, 25), (20, 27), 0.692),
]
MAXIMUM_AT = (25, 9, 15)
START = (-36, -25, -15)  # NXSTART, NYSTART, NZSTART: columns, rows, sections
VOXEL = 1.5  # angstroms


def volume_xyz():
    x, y, z = np.meshgrid(*(np.arange(n, dtype=np.uint64) for n in SHAPE), indexing="ij")
    h = ((x * 73856093) ^ (y * 19349663) ^ (z * 83492791)) & 0xFFFFFFFF
    v = (((h >> 8) % 2048).astype(np.float64) / 4096.0 - 0.25).astype(np.float32)
    for (x0, x1), (y0, y1), (z0, z1), value in CLUSTERS:
        v[x0:x1 + 1, y0:y1 + 1, z0:z1 + 1] = np.float32(value)
    v[MAXIMUM_AT] = MAXIMUM
    return v


def through_mrcfile(v):
    """Writes v (x, y, z) with columns along z, rows along x, sections along y,
    reads it back and returns it in x, y, z order by the header's axis words."""
    import mrcfile

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "map.mrc")
        with mrcfile.new(path) as m:
            m.set_data(np.ascontiguousarray(v.transpose(1, 0, 2)))  # [section y][row x][column z]
            m.header.mapc, m.header.mapr, m.header.maps = 3, 1, 2
            m.header.nxstart, m.header.nystart, m.header.nzstart = START
            m.voxel_size = VOXEL
        with mrcfile.open(path) as m:
            axes = (int(m.header.mapc), int(m.header.mapr), int(m.header.maps))
            data = np.array(m.data)
    # data[s][r][c]: the axis (1 x, 2 y, 3 z) of each array index.
    order = (axes[2], axes[1], axes[0])
    return np.transpose(data, [order.index(a) for a in (1, 2, 3)])


def main():
    from skimage import measure
    import mrcfile
    import skimage

    v = through_mrcfile(volume_xyz())
    assert v.shape == SHAPE
    low, high = float(v.min()), float(v.max())
    lines = [
        "# Regions above the iso-surface level of the test volume %d x %d x %d (x, y, z), stored" % SHAPE,
        "# with MAPC, MAPR, MAPS = 3, 1, 2; labelled by skimage %s (connectivity 1) after a round" % skimage.__version__,
        "# trip through mrcfile %s. Written by tools/iso_surface_clusters.py." % mrcfile.__version__,
        "# volume nx ny nz minimum maximum sum",
        "volume %d %d %d %.9g %.9g %.6f" % (SHAPE + (low, high, float(v.astype(np.float64).sum()))),
        "# level percent value regions; then per region: region x0 x1 y0 y1 z0 z1 voxels (inclusive)",
    ]
    for percent in (98, 96):
        level = low + (high - low) * percent / 100.0
        percents = (v.astype(np.float64) - low) * 100.0 / (high - low)
        # No voxel where whole-percent rounding and a plain threshold differ.
        assert not np.any((percents > percent) & (percents < percent + 0.5)), percent
        labels = measure.label(v > level, connectivity=1)
        regions = sorted(measure.regionprops(labels), key=lambda r: (r.bbox[2], r.bbox[1], r.bbox[0]))
        lines.append("level %d %.9g %d" % (percent, level, len(regions)))
        for r in regions:
            x0, y0, z0, x1, y1, z1 = r.bbox
            lines.append("region %d %d %d %d %d %d %d" % (x0, x1 - 1, y0, y1 - 1, z0, z1 - 1, r.area))
    with open(REFERENCE, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", REFERENCE)


if __name__ == "__main__":
    main()
