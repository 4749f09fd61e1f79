#!/usr/bin/python3
"""The zero-layer SAD pattern of silicon along [1 1 0] at 200 kV, from the
structure: python3-pymatgen's TEMCalculator(voltage=200,
beam_direction=(1, 1, 0)).get_pattern (positions and intensities) against
our lattice construction at G = 2 plus one painting
(bench_pattern_drawing's BM_SiliconSADFromStructure), timed back to back;
then the same for a 5 x 5 x 5 silicon supercell of 1000 atoms
(BM_SupercellSADFromStructure on 1, 2 and all cores; our table spans the
3-D sphere of G but holds structure factors only near the Ewald sphere,
pymatgen's the zero layer only).

  bench/sad_pattern_peer.py [build folder]      (default: build)

Development machine only: pymatgen runs under /usr/bin/python3.
"""
import json
import os
import statistics
import subprocess
import sys
import time

from pymatgen.analysis.diffraction.tem import TEMCalculator
from pymatgen.core import Lattice, Structure


def pymatgen_seconds(cells=1, runs=20):
    silicon = Structure.from_spacegroup("Fd-3m", Lattice.cubic(5.431), ["Si"], [[0, 0, 0]])
    if cells > 1:
        silicon.make_supercell([cells, cells, cells])
    calculator = TEMCalculator(voltage=200, beam_direction=(1, 1, 0))
    calculator.get_pattern(silicon)  # warm-up
    times = []
    spots = 0
    for _ in range(runs):
        start = time.perf_counter()
        spots = len(calculator.get_pattern(silicon))
        times.append(time.perf_counter() - start)
    return statistics.median(times), spots


def our_seconds(build, name="BM_SiliconSADFromStructure"):
    """Median wall time in seconds per run name matching name."""
    program = os.path.join(build, "bench", "bench_pattern_drawing")
    out = subprocess.run([program, "--benchmark_filter=^%s(/|$)" % name, "--benchmark_format=json",
                          "--benchmark_repetitions=3"], check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"].replace("/real_time", ""), []).append(b["real_time"] * scale[b["time_unit"]])
    return {k: statistics.median(v) for k, v in runs.items()}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    print("load: %s" % open("/proc/loadavg").read().strip())
    theirs, spots = pymatgen_seconds()
    ours = our_seconds(build)["BM_SiliconSADFromStructure"]
    print("pymatgen TEMCalculator.get_pattern: %.2f ms (%d spots)" % (theirs * 1e3, spots))
    print("ours, lattice at G = 2 and one painting: %.2f ms" % (ours * 1e3))
    print("ratio: %.1fx" % (theirs / ours))

    theirs, spots = pymatgen_seconds(cells=5, runs=3)
    print("supercell of 1000 atoms: pymatgen %.0f ms (%d spots, zero layer)" % (theirs * 1e3, spots))
    for name, t in sorted(our_seconds(build, "BM_SupercellSADFromStructure").items(),
                          key=lambda kv: int(kv[0].split("/")[1])):
        print("  ours %-40s %8.0f ms   ours/pymatgen %.2f" % (name, t * 1e3, t / theirs))
    print("load: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
