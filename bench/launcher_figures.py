#!/usr/bin/env python3
# Figures of the launcher window under Xvfb: the time from starting the program to the launcher's first
# frame on screen (its "kui:first_swap" boot-timing mark), the part of it spent building the fonts (the
# step that ends at "kui:fonts_built"), and the CPU share of a launcher left idle.
# Runs a copy of the built program (with its assets) in a temporary folder; prints a small table. Not a
# test: the numbers depend on the machine and on how busy it is.
#
#   bench/launcher_figures.py [BUILD_DIR] [RUNS]        (default: build 10)
import os, shutil, statistics, subprocess, sys, tempfile, time

from xvfb import start_xvfb

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
program = os.path.join(build, "stratovane")
if not os.path.exists(program):
    sys.exit(f"no program at {program}; build first")
if not shutil.which("Xvfb"):
    sys.exit("Xvfb is not installed")

work = tempfile.mkdtemp(prefix="launcher_figures_")
exe = os.path.join(work, "stratovane")
shutil.copy(program, exe)
# The pictures and fonts beside the program are part of the launcher's start-up.
if os.path.isdir(os.path.join(build, "assets")):
    shutil.copytree(os.path.join(build, "assets"), os.path.join(work, "assets"), symlinks=True)

# An NROM image that waits in a loop: the launcher only needs an image it accepts.
cart = os.path.join(work, "idle.nes")
img = bytearray(16 + 32768 + 8192)
img[0:6] = b"NES\x1a\x02\x01"
img[16:19] = bytes([0x4C, 0x00, 0x80])
for v in range(3):
    img[16 + 0x7FFA + 2 * v] = 0x00
    img[16 + 0x7FFB + 2 * v] = 0x80
with open(cart, "wb") as f:
    f.write(img)


def first_frame(env):
    """Seconds from the start of the process to the launcher's first swap, and the font build's step."""
    t0 = time.monotonic()
    p = subprocess.Popen([exe, cart], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    seen = fonts = None
    for line in p.stderr:
        if seen is None and "kui:first_swap" in line:
            seen = time.monotonic() - t0
        if fonts is None and line.startswith("[boot-timing] +") and "kui:fonts_built" in line:
            fonts = float(line.split("+", 1)[1].split("ms", 1)[0]) / 1000
    p.wait()
    return seen, fonts


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


xvfb, display = start_xvfb("1920x1080x24")
if not xvfb:
    sys.exit("no free X display")
try:
    base = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    marks = [first_frame(dict(base, ZIZ_BOOT_TIMING="1", ZIZ_SMOKE_FRAMES="3")) for _ in range(runs)]
    times = [t for t, _ in marks if t is not None]
    fonts = [f for _, f in marks if f is not None]
    if not times:
        sys.exit("the launcher never reported its first frame")
    idle = subprocess.Popen([exe, cart], cwd=work, env=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)  # past the first frames and the window's settling
    hz = os.sysconf("SC_CLK_TCK")
    before, t0 = cpu_ticks(idle.pid), time.monotonic()
    time.sleep(10)
    share = (cpu_ticks(idle.pid) - before) / hz / (time.monotonic() - t0)
    idle.terminate()
    idle.wait()
    print(f"load average {os.getloadavg()[0]:.1f}")
    print(f"first frame, s over {len(times)} runs: median {statistics.median(times):.3f}  "
          f"min {min(times):.3f}  max {max(times):.3f}")
    if fonts:
        print(f"of which the font build, s: median {statistics.median(fonts):.3f}  min {min(fonts):.3f}  "
              f"max {max(fonts):.3f}")
    print(f"idle launcher: {100 * share:.1f}% of a core over 10 s")
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
