# Starts an Xvfb server on a free display for the figure scripts; stopped by the caller.
import os, subprocess, time


def start_xvfb(screen="1280x720x24"):
    """(process, display name), or (None, None) when no server could start."""
    for n in range(150, 250):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        x = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", screen, "-dpi", "96", "-nolisten", "tcp"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                return x, f":{n}"
            time.sleep(0.05)
        x.kill()
        x.wait()
    return None, None
