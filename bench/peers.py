#!/usr/bin/python3
"""Times Quarvex benchmarks beside independent peers on the same inputs.

Run by hand on the development machine with Debian's /usr/bin/python3 (the
peers, python3-numpy and friends, are never needed by the build or tests):

    QUARVEX_BENCH_DATA=/tmp/qbench bench/peers.py fft [--build build]

For each case it writes the inputs into the scratch folder named by
QUARVEX_BENCH_DATA (a temporary folder when unset), runs the case's Google
Benchmark binary with JSON output (the binary reads the same files), times
the peer on the same data in the same run, and prints one line per
comparison: our median, the other side's median and the ratio other/ours
(above 1: we are faster).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np


def median_seconds(fn, repeats, warmup=1):
    for _ in range(warmup):
        fn()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


# --- case: fft -----------------------------------------------------------------

FFT_SIZES = [(1024, 1024), (2048, 2048), (4096, 4096), (1023, 1024), (65536, 1)]


def fft_input_path(folder, w, h):
    return os.path.join(folder, "fft_%dx%d.c64" % (w, h))


def fft_prepare(folder):
    rng = np.random.default_rng(42)
    for w, h in FFT_SIZES:
        path = fft_input_path(folder, w, h)
        if os.path.exists(path) and os.path.getsize(path) == w * h * 8:
            continue
        z = (rng.uniform(-1, 1, (h, w)) + 1j * rng.uniform(-1, 1, (h, w))).astype(np.complex64)
        z.tofile(path)


def fft_load(folder, w, h):
    return np.fromfile(fft_input_path(folder, w, h), dtype=np.complex64).reshape(h, w)


def fft_comparisons(folder):
    """(our benchmark, label of the other side, other side): the other side is
    another benchmark of the same binary, or a peer given as (load, run):
    load() reads the input outside the timing, run(input) is timed."""
    out = []
    for w, h in FFT_SIZES:
        tag = "%dx%d" % (w, h)
        ours = "fft/store/" + tag
        out.append((ours, "raw FFTW estimate plan", "fft/raw_estimate/" + tag))
        out.append((ours, "reused FFTW measure plan", "fft/measured_plan/" + tag))
        load = (lambda w=w, h=h: fft_load(folder, w, h))
        if h == 1:
            out.append((ours, "numpy.fft.fft", (load, lambda z: np.fft.fft(z[0]))))
        else:
            out.append((ours, "numpy.fft.fft2", (load, np.fft.fft2)))
    # Real images: our real-input path (and the power spectrum built on it)
    # against FFTW's measured real-input plan, reused, at the same number of
    # threads; against that plan followed by the full complex array the store
    # hands out; and ours on every core against the plan on one.
    cores = len(os.sched_getaffinity(0))
    counts = sorted({1, min(2, cores), cores})
    for side in (2048, 4096):
        for n in counts:
            anchor = "fft/real_measured/%d/%d" % (side, n)
            out.append(("fft/real_store/%d/%d" % (side, n), "FFTW r2c measured plan, %d thr" % n, anchor))
            out.append(("fft/power_spectrum/%d/%d" % (side, n), "FFTW r2c measured plan, %d thr" % n, anchor))
            out.append(("fft/real_store/%d/%d" % (side, n), "r2c plan + full array, %d thr" % n,
                        "fft/real_measured_full/%d/%d" % (side, n)))
        out.append(("fft/real_store/%d/%d" % (side, cores), "FFTW r2c measured plan, 1 thr",
                    "fft/real_measured/%d/1" % side))
    big = (lambda: fft_load(folder, 4096, 4096))
    out.append(("fft/inverse_real/4096x4096", "numpy.fft.ifft2(...).real",
                (big, lambda z: np.fft.ifft2(z).real)))
    out.append(("fft/centre_wrap/4096x4096", "numpy fftshift + ifftshift",
                (big, lambda z: np.fft.ifftshift(np.fft.fftshift(z)))))
    out.append(("fft/centre_wrap/4096x4096", "memcpy of the same bytes", "fft/memcpy/4096x4096"))
    return out


# --- case: image_render -----------------------------------------------------------

RENDER_SIDE = 4096


def render_prepare(folder):
    rng = np.random.default_rng(7)
    n = RENDER_SIDE
    real = os.path.join(folder, "render_real.f32")
    if not (os.path.exists(real) and os.path.getsize(real) == n * n * 4):
        rng.uniform(0, 1000, (n, n)).astype(np.float32).tofile(real)
    complex_path = os.path.join(folder, "render_complex.c64")
    if not (os.path.exists(complex_path) and os.path.getsize(complex_path) == n * n * 8):
        z = rng.uniform(-1000, 1000, (n, n)) + 1j * rng.uniform(-1000, 1000, (n, n))
        z.astype(np.complex64).tofile(complex_path)


def render_load(folder, name, dtype):
    return np.fromfile(os.path.join(folder, name), dtype=dtype).reshape(RENDER_SIDE, RENDER_SIDE)


GREY_TABLE = np.arange(256, dtype=np.uint8)


def numpy_levels(v):
    """The display mapping: range from the extremes, t clipped to 0..1,
    index rint(t * 255), one lookup in a 256-entry table."""
    low, high = v.min(), v.max()
    t = np.clip((v - low) / (high - low), 0, 1)
    return GREY_TABLE[np.rint(t * 255).astype(np.uint8)]


def numpy_statistics(v):
    return v.min(), v.max(), v.mean(), v.std()


def render_comparisons(folder):
    real = (lambda: render_load(folder, "render_real.f32", np.float32))
    complex_ = (lambda: render_load(folder, "render_complex.c64", np.complex64))
    out = []
    for angle in (90, 60):
        note = "" if angle == 90 else " (unsheared)"
        out.append(("render/real/%d" % angle, "numpy mapping" + note, (real, numpy_levels)))
        out.append(("render/real_log/%d" % angle, "numpy log + mapping" + note,
                    (real, lambda v: numpy_levels(np.log(v - v.min() + 1)))))
        out.append(("render/complex/%d" % angle, "numpy abs + mapping" + note,
                    (complex_, lambda z: numpy_levels(np.abs(z)))))
    out.append(("statistics/real", "numpy min max mean std", (real, numpy_statistics)))
    out.append(("statistics/complex", "numpy abs, min max mean std",
                (complex_, lambda z: numpy_statistics(np.abs(z)))))
    return out


# --- case: image_write ------------------------------------------------------------

def write_prepare(folder):
    import mrcfile
    rng = np.random.default_rng(3)
    image = os.path.join(folder, "write_image.f32")
    if not (os.path.exists(image) and os.path.getsize(image) == 4096 * 4096 * 4):
        rng.random((4096, 4096), dtype=np.float32).tofile(image)
    volume = os.path.join(folder, "volume512.mrc")
    if not (os.path.exists(volume) and os.path.getsize(volume) == 1024 + 512 ** 3 * 4):
        with mrcfile.new(volume, overwrite=True) as mrc:
            mrc.set_data(rng.random((512, 512, 512), dtype=np.float32))


def write_comparisons(folder):
    import mrcfile
    import tifffile

    image = (lambda: np.fromfile(os.path.join(folder, "write_image.f32"), dtype=np.float32).reshape(4096, 4096))

    def mrc_write(v):
        with mrcfile.new(os.path.join(folder, "peer.mrc"), overwrite=True) as mrc:
            mrc.set_data(v)

    return [
        ("write/tiff_float", "tifffile.imwrite", (image, lambda v: tifffile.imwrite(os.path.join(folder, "peer.tif"), v))),
        ("write/mrc", "mrcfile.new + set_data", (image, mrc_write)),
        ("read/mrc_volume", "mrcfile.read", (lambda: os.path.join(folder, "volume512.mrc"), mrcfile.read)),
    ]


# --- case: slab_build ---------------------------------------------------------------

SLAB_CASES = [("001", (0, 0, 1), 50), ("001", (0, 0, 1), 160), ("001", (0, 0, 1), 500), ("112", (1, 1, 2), 160)]


def slab_prepare(folder):
    pass


def slab_frame(zone):
    """Rows e1, e2, e3 of a cubic crystal's slab frame: e3 along the zone, e1 =
    g x e3 with g the shortest perpendicular reciprocal vector, e2 = e3 x e1."""
    z = np.array(zone, dtype=float)
    best = None
    for h in range(-3, 4):
        for k in range(-3, 4):
            for l in range(-3, 4):
                g = np.array((h, k, l), dtype=float)
                if g.any() and abs(g @ z) < 1e-9 and (best is None or g @ g < best @ best):
                    best = g
    e3 = z / np.linalg.norm(z)
    e1 = np.cross(best / np.linalg.norm(best), e3)
    e1 /= np.linalg.norm(e1)
    return np.array([e1, np.cross(e3, e1), e3])


def slab_peer(zone, size, depth=47.0, a=3.615):
    """The Cu cell repeated over the slab's box, rotated into the slab frame
    and cut to 0 <= x <= W, -H/2 <= y <= H/2, 0 <= z <= D with numpy."""
    from ase.build import bulk

    frame = slab_frame(zone)
    corners = np.array([[x, y, z] for x in (0, size) for y in (-size / 2, size / 2) for z in (0, depth)])
    fractional = corners @ frame / a  # slab -> cartesian -> cell units (cubic)
    low = np.trunc(fractional.min(axis=0) - 1).astype(int)
    high = np.trunc(fractional.max(axis=0) + 1).astype(int)
    cell = bulk("Cu", "fcc", a=a, cubic=True)

    def run(_):
        block = cell.repeat(tuple(high - low + 1))
        positions = block.get_positions() + low * a
        slab = positions @ frame.T
        slab[:, 0] += size / 2 - a / 2 - np.trunc((size / 2 - a / 2) / a) * a
        slab[:, 1] -= a / 2
        inside = ((slab[:, 0] >= 0) & (slab[:, 0] <= size) & (np.abs(slab[:, 1]) <= size / 2)
                  & (slab[:, 2] >= 0) & (slab[:, 2] <= depth))
        return slab[inside]

    return (lambda: None, run)


def slab_comparisons(folder):
    return [("slab_build/%s/%d" % (name, size), "ase repeat + numpy cut", slab_peer(zone, size))
            for name, zone, size in SLAB_CASES]


# --- case: interface_build ----------------------------------------------------------

INTERFACE_SIZES = [50, 160, 500]


def interface_peer(size, penetrating, depth=47.0, a=3.615, min_distance=1.5):
    """Two copper grains in the default relationship (their axes along the
    interface frame), each the Cu cell repeated with ASE over its part of
    the region and cut with numpy; for the straight cut B's atoms within
    min_distance of A's are dropped with scipy's cKDTree."""
    from ase.build import bulk
    from scipy.spatial import cKDTree

    cell = bulk("Cu", "fcc", a=a, cubic=True)

    def grain(y_low, y_high):
        low = np.trunc(np.array([0.0, y_low, 0.0]) / a - 1).astype(int)
        high = np.trunc(np.array([size, y_high, depth]) / a + 1).astype(int)
        block = cell.repeat(tuple(high - low + 1))
        p = block.get_positions() + low * a
        keep = ((p[:, 0] >= 0) & (p[:, 0] <= size) & (p[:, 1] >= y_low) & (p[:, 1] <= y_high)
                & (p[:, 2] >= 0) & (p[:, 2] < depth))
        p = p[keep]
        p[:, 2] = depth - p[:, 2]
        return p

    def run(_):
        if penetrating:
            return np.concatenate([grain(-size / 2, size / 2), grain(-size / 2, size / 2)])
        top = grain(0.0, size / 2)
        bottom = grain(-size / 2, 0.0)
        distances, _ = cKDTree(top).query(bottom, distance_upper_bound=min_distance)
        return np.concatenate([top, bottom[distances >= min_distance]])

    return (lambda: None, run)


def interface_comparisons(folder):
    out = []
    for size in INTERFACE_SIZES:
        out.append(("interface_build/straight/%d" % size, "ase repeat + cKDTree", interface_peer(size, False)))
        out.append(("interface_build/penetrating/%d" % size, "ase repeat + numpy cut", interface_peer(size, True)))
    return out
# --- case: image_files ------------------------------------------------------------
# bench_image_files writes its inputs into the folder itself (files_*.tif,
# files_*.mrc); the peers read the same files after it ran.

def float_statistics(v):
    """What our readers do after decoding: float32 values, then minimum,
    maximum, mean and standard deviation."""
    f = np.asarray(v, dtype=np.float32)
    return f.min(), f.max(), f.mean(), f.std()


def files_comparisons(folder):
    import mrcfile
    import tifffile

    def path(name):
        return lambda: os.path.join(folder, name)

    out = []
    for order in ("le", "be"):
        name = "files_u16_%s.tif" % order
        out.append(("read/tiff_u16_" + order, "tifffile.imread + float stats",
                    (path(name), lambda p: float_statistics(tifffile.imread(p)))))
        out.append(("read/tiff_u16_" + order, "plain read", "plain/tiff_u16_" + order))
    out.append(("read/mrc_image", "mrcfile.read + float stats",
                (path("files_f32.mrc"), lambda p: float_statistics(mrcfile.read(p)))))
    out.append(("read/mrc_image", "plain read", "plain/mrc_image"))
    for kind in ("stack", "volume"):
        out.append(("read/mrc_" + kind, "mrcfile.read + float stats",
                    (path("files_i16_volume.mrc"), lambda p: float_statistics(mrcfile.read(p)))))
        out.append(("read/mrc_" + kind, "plain read", "plain/mrc_volume"))

    def hyperspy_load(p):
        import hyperspy.api as hs
        return hs.load(p, lazy=False)

    # hs.load gives the stored values: the second line adds the float
    # conversion and statistics that our readers do.
    hyperspy_stats = lambda p: float_statistics(hyperspy_load(p).data)
    for kind in ("tags", "scan"):
        out.append(("read/dm3_" + kind, "hyperspy hs.load", (path("files_f32.dm3"), hyperspy_load)))
        out.append(("read/dm3_" + kind, "hs.load + float stats", (path("files_f32.dm3"), hyperspy_stats)))
        out.append(("read/dm3_" + kind, "plain read", "plain/dm3"))
    out.append(("read/ser_series", "hyperspy hs.load", (path("files_u16_series.ser"), hyperspy_load)))
    out.append(("read/ser_series", "hs.load + float stats", (path("files_u16_series.ser"), hyperspy_stats)))
    out.append(("read/ser_series", "plain read", "plain/ser_series"))

    def h5py_float(name):
        import h5py
        with h5py.File(os.path.join(folder, "files_volume.h5"), "r") as f:
            return f[name][...].astype(np.float32)

    def h5py_slices(name):
        # What the inspector does: one image-plane slice per read.
        import h5py
        with h5py.File(os.path.join(folder, "files_volume.h5"), "r") as f:
            d = f[name]
            return np.stack([d[:, :, j] for j in range(d.shape[2])]).astype(np.float32)

    for layout in ("contiguous", "chunked"):
        out.append(("hdf/volume_" + layout, "h5py read + float32", (lambda layout=layout: layout, h5py_float)))
        out.append(("hdf/volume_" + layout, "h5py slice by slice + float32",
                    (lambda layout=layout: layout, h5py_slices)))
        out.append(("hdf/volume_" + layout, "plain read", "plain/hdf"))
    return out


CASES = {
    "image_files": {
        "binary": "bench_image_files",
        "prepare": lambda folder: None,
        "comparisons": files_comparisons,
    },
    "fft": {
        "binary": "bench_fft",
        "prepare": fft_prepare,
        "comparisons": fft_comparisons,
    },
    "image_write": {
        "binary": "bench_image_write",
        "prepare": write_prepare,
        "comparisons": write_comparisons,
    },
    "image_render": {
        "binary": "bench_image_render",
        "prepare": render_prepare,
        "comparisons": render_comparisons,
    },
    "slab_build": {
        "binary": "bench_slab_build",
        "prepare": slab_prepare,
        "comparisons": slab_comparisons,
    },
    "interface_build": {
        "binary": "bench_interface_build",
        "prepare": slab_prepare,
        "comparisons": interface_comparisons,
    },
}


# --- driver ------------------------------------------------------------------------

def run_benchmark(binary, repetitions, env):
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True, env=env)
    results = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        if name.endswith("/real_time"):
            name = name[: -len("/real_time")]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        results[name] = b["real_time"] * scale
    return results


def peer_seconds(peer, repeats):
    load, run = peer
    data = load()
    return median_seconds(lambda: run(data), repeats)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cases", nargs="+", choices=sorted(CASES))
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()

    folder = os.environ.get("QUARVEX_BENCH_DATA")
    if not folder:
        folder = tempfile.mkdtemp(prefix="quarvex-bench-")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, QUARVEX_BENCH_DATA=folder)

    for name in args.cases:
        case = CASES[name]
        case["prepare"](folder)
        binary = os.path.join(args.build, "bench", case["binary"])
        ours = run_benchmark(binary, args.repetitions, env)
        print("case %s (inputs in %s), load %s" % (name, folder, open("/proc/loadavg").read().strip()))
        print("  %-32s %-30s %12s %12s %8s" % ("ours", "other side", "ours ms", "other ms", "ratio"))
        for bench, label, other in case["comparisons"](folder):
            if bench not in ours:
                print("  %-32s missing from %s" % (bench, case["binary"]))
                continue
            if isinstance(other, tuple):
                theirs = peer_seconds(other, args.repetitions)
            elif other in ours:
                theirs = ours[other]
            else:
                print("  %-32s %-30s missing" % (bench, label))
                continue
            print("  %-32s %-30s %12.3f %12.3f %8.2f" % (bench, label, ours[bench] * 1e3, theirs * 1e3,
                                                          theirs / ours[bench]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
