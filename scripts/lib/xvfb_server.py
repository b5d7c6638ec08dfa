"""An Xvfb of a measuring script's own, on the display number it picks."""
import os
import subprocess


class Xvfb:
    def __init__(self, screen="1280x1024x24"):
        r, w = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen,
                                         "-nolisten", "tcp"], pass_fds=(w,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.process.kill()
        self.process.wait()
