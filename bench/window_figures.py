#!/usr/bin/env python3
# Figures of the game window: the CPU share of a paced 600-frame run, and the --uncapped frames per
# second next to a headless run of the same cartridge. Runs copies of the built program in a
# temporary folder; prints a small table. Not a test: the numbers depend on the machine.
#
#   bench/window_figures.py [BUILD_DIR]        (default: build)
import os, re, resource, shutil, subprocess, sys, tempfile, time

from xvfb import start_xvfb

build = sys.argv[1] if len(sys.argv) > 1 else "build"
program = os.path.join(build, "stratovane")
if not os.path.exists(program):
    sys.exit(f"no program at {program}; build first")

work = tempfile.mkdtemp(prefix="window_figures_")
exe = os.path.join(work, "stratovane")
shutil.copy(program, exe)


def nrom(code, name):
    """An NROM-256 image whose program is code at $8000, all vectors at $8000."""
    img = bytearray(16 + 32768 + 8192)
    img[0:6] = b"NES\x1a\x02\x01"
    img[16:16 + len(code)] = bytes(code)
    for v in range(3):
        img[16 + 0x7FFA + 2 * v] = 0x00
        img[16 + 0x7FFB + 2 * v] = 0x80
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(img)
    return path


carts = {
    # Rendering on, the CPU counting in RAM: every dot fetches tiles.
    "render-loop": nrom([0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xE6, 0x10, 0x4C, 0x05, 0x80], "render.nes"),
    # Rendering off, the CPU waiting in a loop: the cheapest frames.
    "idle-loop": nrom([0x4C, 0x00, 0x80], "idle.nes"),
}


def run(args, env_extra):
    env = dict(os.environ)
    env.update(env_extra)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    p = subprocess.run([exe] + args, cwd=work, env=env, capture_output=True, text=True)
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if p.returncode != 0:
        sys.exit(f"{args}: exit {p.returncode}\n{p.stderr}")
    return wall, cpu, p.stdout


dummy = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "TAVREL_NO_LAUNCHER": "1"}
drivers = [("dummy video", dummy)]
xvfb, display = start_xvfb() if shutil.which("Xvfb") else (None, None)
if xvfb:
    drivers.append(("Xvfb (llvmpipe)", {"DISPLAY": display, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy",
                                        "TAVREL_NO_LAUNCHER": "1"}))
try:
    print(f"{'cartridge':12} {'video':16} {'paced 600: wall s':>18} {'CPU s':>7} {'CPU share':>10} "
          f"{'uncapped fps':>13} {'headless fps':>13}")
    for name, cart in carts.items():
        wall_h, _, _ = run([cart, "--frames", "600"], {})
        headless_fps = 600 / wall_h
        for label, env in drivers:
            wall, cpu, _ = run([cart, "--exit-after", "600"], env)
            _, _, out = run([cart, "--exit-after", "600", "--uncapped"], env)
            m = re.search(r"fps=([0-9.]+)", out)
            fps = float(m.group(1)) if m else float("nan")
            print(f"{name:12} {label:16} {wall:18.2f} {cpu:7.2f} {100 * cpu / wall:9.1f}% {fps:13.1f} "
                  f"{headless_fps:13.1f}")
finally:
    if xvfb:
        xvfb.terminate()
        xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
