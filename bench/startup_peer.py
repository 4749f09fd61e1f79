#!/usr/bin/python3
"""Start to first crystal window of a small CIF (rock salt, Fm-3m), warm:
Quarvex against python3-ase's GUI on the same file, both under one Xvfb
display, alternately, several times each; the medians and their ratio,
with the machine's load.

  bench/startup_peer.py [build folder] [runs]      (default: build, 7)

Ours: `quarvex file.cif` with QUARVEX_QUIT_AFTER_MS=0, so the program quits
at the first turn of its event loop, after the crystal window was opened.
ASE: read the file, build the GUI, and quit from the first turn of Tk's
event loop. Each time is the whole process, from start to exit, so both
sides pay their exit too. Development machine only (/usr/bin/python3 with
python3-ase; xvfb-run).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

CIF = """data_NaCl
_cell_length_a 5.6402
_cell_length_b 5.6402
_cell_length_c 5.6402
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'F m -3 m'
_space_group_IT_number 225
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
Na1 Na 0 0 0
Cl1 Cl 0.5 0.5 0.5
"""

ASE_SCRIPT = """
import sys
from ase.io import read
from ase.gui.gui import GUI
from ase.gui.images import Images
images = Images()
images.initialize([read(sys.argv[1])])
gui = GUI(images)
gui.window.win.after(0, gui.window.win.quit)
gui.run()
"""


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    program = os.path.abspath(os.path.join(build, "bin", "quarvex"))
    with tempfile.TemporaryDirectory() as folder:
        cif = os.path.join(folder, "nacl.cif")
        with open(cif, "w") as f:
            f.write(CIF)
        script = os.path.join(folder, "ase_gui.py")
        with open(script, "w") as f:
            f.write(ASE_SCRIPT)
        # One display for every run; a private home so that settings and
        # caches are the same for every start after the first (warm).
        display = ":97"
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        try:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=folder,
                       XDG_CONFIG_HOME=os.path.join(folder, "config"),
                       XDG_DATA_HOME=os.path.join(folder, "data"), QUARVEX_QUIT_AFTER_MS="0")
            ours_command = [program, cif]
            ase_command = ["/usr/bin/python3", script, cif]
            timed(ours_command, env)  # warm: dictionaries copied, caches written
            timed(ase_command, env)
            ours, theirs = [], []
            for _ in range(runs):
                ours.append(timed(ours_command, env))
                theirs.append(timed(ase_command, env))
        finally:
            xvfb.terminate()
            xvfb.wait()
    o, t = statistics.median(ours), statistics.median(theirs)
    print("load: %s" % open("/proc/loadavg").read().strip())
    print("ours, start to first crystal window and exit: %.0f ms (runs %s)"
          % (o * 1e3, " ".join("%.0f" % (x * 1e3) for x in ours)))
    print("ASE GUI, start to first window and exit:      %.0f ms (runs %s)"
          % (t * 1e3, " ".join("%.0f" % (x * 1e3) for x in theirs)))
    print("ratio ours/ASE: %.2f" % (o / t))


if __name__ == "__main__":
    main()
