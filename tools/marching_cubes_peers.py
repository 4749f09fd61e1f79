#!/usr/bin/python3
"""Development-time checks of the iso-surface polygoniser against independent
implementations from Debian: python3-skimage (skimage.measure.marching_cubes)
and python3-vtk9 (vtkMarchingCubes, vtkFlyingEdges3D).

  tools/marching_cubes_peers.py reference
      writes tests/data/gl3d/marching_cubes_reference.txt: triangle counts and
      surface areas that skimage gives for the sphere
      (x - 1/2)^2 + (y - 1/2)^2 + (z - 1/2)^2 = 0.37^2 sampled at (i/N, j/N,
      k/N), N = 10, 20, 64. The tests read only that file.

  tools/marching_cubes_peers.py bench [build-dir]
      writes the 256^3 float32 volume (i/255 - 1/2)^2 + (j/255 - 1/2)^2 +
      (k/255 - 1/2)^2 to a temporary raw file, runs bench_marching_cubes on
      it, times the peers on the same array at iso 0.1369 (best of 3, normals
      on; VTK held to one and two threads and at its default thread count,
      each in a process of its own) and prints ours / each peer for each of
      our thread counts (1, 2 and all cores).

Without a command both run. Needs /usr/bin/python3 with numpy, skimage, vtk.
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

import bench_support

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REFERENCE = os.path.join(ROOT, "tests", "data", "gl3d", "marching_cubes_reference.txt")
SPHERE_ISO = 0.37 ** 2
BENCH_SIZE = 256
BENCH_ISO = 0.1369
REPEATS = 3


def sphere_volume(n):
    g = np.arange(n + 1, dtype=np.float64) / n
    x, y, z = np.meshgrid(g, g, g, indexing="ij")
    return ((x - 0.5) ** 2 + (y - 0.5) ** 2 + (z - 0.5) ** 2).astype(np.float32)


def write_reference():
    from skimage import measure
    import skimage

    lines = [
        "# method N triangles area: skimage %s marching_cubes (lorensen) of the sphere" % skimage.__version__,
        "# (x-1/2)^2+(y-1/2)^2+(z-1/2)^2 = 0.37^2 on the grid (i/N, j/N, k/N); written by",
        "# tools/marching_cubes_peers.py reference",
    ]
    for n in (10, 20, 64):
        verts, faces, _, _ = measure.marching_cubes(sphere_volume(n), SPHERE_ISO, spacing=(1.0 / n,) * 3,
                                                    method="lorensen")
        area = measure.mesh_surface_area(verts, faces)
        lines.append("cubes %d %d %.6f" % (n, len(faces), area))
    with open(REFERENCE, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


def bench_volume():
    g = np.arange(BENCH_SIZE, dtype=np.float64) / (BENCH_SIZE - 1) - 0.5
    # Indexed [k, j, i] so that i runs fastest in the file, as the program reads it.
    z, y, x = np.meshgrid(g, g, g, indexing="ij")
    return (x * x + y * y + z * z).astype(np.float32)


def best_of(fn):
    return bench_support.best_of(fn, REPEATS)


def time_vtk(path, threads):
    """Run in a process of its own: VTK's thread count is fixed at first use."""
    import vtk
    from vtk.util import numpy_support

    if threads > 0:
        vtk.vtkSMPTools.Initialize(threads)
    volume = np.fromfile(path, dtype=np.float32).reshape((BENCH_SIZE,) * 3)
    image = vtk.vtkImageData()
    image.SetDimensions(BENCH_SIZE, BENCH_SIZE, BENCH_SIZE)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(volume.ravel(), deep=True))
    out = {"threads": vtk.vtkSMPTools.GetEstimatedNumberOfThreads()}
    for name, cls in (("vtkMarchingCubes", vtk.vtkMarchingCubes), ("vtkFlyingEdges3D", vtk.vtkFlyingEdges3D)):
        def run():
            f = cls()
            f.SetInputData(image)
            f.SetValue(0, BENCH_ISO)
            f.ComputeNormalsOn()
            f.Update()
            return f.GetOutput().GetNumberOfPolys()
        t, count = best_of(run)
        out[name] = (t, count)
    print(json.dumps(out))


def run_bench(build_dir):
    from skimage import measure

    exe = os.path.join(build_dir, "bench", "bench_marching_cubes")
    volume = bench_volume()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "volume256.raw")
        volume.tofile(path)
        env = dict(os.environ, QUARVEX_BENCH_VOLUME=path)
        results = {name: (t, b.get("triangles"))
                   for name, (t, b) in bench_support.run_google_benchmark(exe, env, REPEATS).items()}
        peers = {}
        t, (verts, faces, _, _) = best_of(lambda: measure.marching_cubes(volume, BENCH_ISO, method="lorensen"))
        peers["skimage marching_cubes (lorensen)"] = (t, len(faces))
        for threads in (1, 2, 0):
            p = subprocess.run([sys.executable, os.path.abspath(__file__), "vtk-time", path, str(threads)],
                               check=True, capture_output=True, text=True)
            data = json.loads(p.stdout)
            for name in ("vtkMarchingCubes", "vtkFlyingEdges3D"):
                peers["%s, %d thread%s" % (name, data["threads"], "" if data["threads"] == 1 else "s")] = \
                    tuple(data[name])

    print("ours (best of %d):" % REPEATS)
    for name, (t, tri) in sorted(results.items()):
        print("  %-45s %9.4f s  %s" % (name, t, "" if tri is None else "%d triangles" % tri))
    ours_names = sorted((n for n in results if n.startswith("BM_MarchCubesVolume/")),
                        key=lambda n: int(n.split("/")[1]))
    sum_name = next((n for n in results if n.startswith("BM_SumVolume")), None)
    print("peers (best of %d):" % REPEATS)
    for name, (t, tri) in peers.items():
        print("  %-45s %9.4f s  %d triangles" % (name, t, tri))
    for ours_name in ours_names:
        ours_t = results[ours_name][0]
        print("ratios, ours (%s) / peer:" % ours_name)
        for name, (t, _) in peers.items():
            print("  %-45s %6.3f" % (name, ours_t / t))
        if sum_name:
            print("  %-45s %6.1f" % ("plain pass summing the volume", ours_t / results[sum_name][0]))


def main():
    args = sys.argv[1:]
    if args[:1] == ["vtk-time"]:
        time_vtk(args[1], int(args[2]))
        return
    command = args[0] if args else "all"
    if command in ("reference", "all"):
        write_reference()
    if command in ("bench", "all"):
        run_bench(args[1] if len(args) > 1 else os.path.join(ROOT, "build"))


if __name__ == "__main__":
    main()
