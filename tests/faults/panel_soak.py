#!/usr/bin/python3
"""The soak of the whole default panel under the panel host.

usage: panel_soak.py PANEL SCRIPT [PANELHOST]

Writes SCRIPT, a scenario for the panel file PANEL (all five shipped
modules in one process), and runs it with PANELHOST when one is given
(tools/panelhost, with KX_BUILD, KX_DIST and KX_HOST set):

  1. 100,000 frames of every gauge with their variables changing at every
     frame (awkward values among them, the clock tokens running), clicks,
     holds and drags on every gauge's rectangles in panel points, drags
     that leave their gauge, single gauges killed and brought back, the
     sound library vanishing (the search finds none, and once a phase every
     holder lets it go, so that it leaves the process) and coming back, and the host's process taking
     and giving back references on GaugeSound of its own (sound-holder);
  2. every gauge killed, the last outside reference given back, unload.

The script follows where each reference on GaugeSound is (each gauge's own,
taken at pre-initialise or by a frame that finds the library missing, and
the outside holder's) and expects the library loaded exactly while one is
held, and TerminateSounds called by every kill that finds the version that
has it: so the library is never unloaded under a holder, and no reference
is lost or leaked.  The run ends with `expect process unchanged`.  Mouse
events and callback values are expected as soak.py expects them of a
single gauge (the gyro's own events aside).  Running this again writes the
same script.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import soak  # noqa: E402  the modules' tokens, rectangles and values

FRAMES = 100_000
SIZES = {"kx_audiopanel": (494, 87), "kx_ASI": (157, 157), "kx_DG": (163, 163), "kx_altimeter": (157, 157),
         "kx_quadrant": (259, 200)}


def read_panel(path):
    """[(module, x, y)] of a panel file whose gauges are at their own size."""
    gauges = []
    for line in open(path):
        words = line.split("#")[0].split()
        if words and words[0] == "gauge":
            assert len(words) == 4, "the soak's panel draws every gauge at its own size: " + line
            gauges.append((words[1], int(words[2]), int(words[3])))
    return gauges


class Sound:
    """Where the references on GaugeSound are, as the modules' service
    routine takes and gives them back."""

    def __init__(self, modules):
        self.held = {m: False for m in modules}
        self.outside = 0
        self.version = None             # the one in the process
        self.phase = "present"
        self.terminated = 0

    def loaded(self):
        return self.outside > 0 or any(self.held.values())

    def load(self):
        """A LoadLibraryA: the loaded library, or the one the search finds."""
        if self.loaded():
            return True
        if self.phase == "absent":
            return False
        self.version = self.phase
        return True

    def init(self, m):
        if not self.held[m]:
            self.held[m] = self.load()

    def frame(self):
        for m in self.held:
            if not self.loaded():
                self.held[m] = self.load()

    def kill(self, m):
        found = self.load() if not self.loaded() else True
        if found and self.version == "present":
            self.terminated += 1
        self.held[m] = False

    def take(self):
        assert self.load()
        self.outside += 1


class PanelScript(soak.Script):
    def __init__(self, gauges):
        self.gauges = gauges
        self.rnd = random.Random("panel")
        self.lines = []
        self.frames = 0
        self.expectations = 0
        self.picked = None
        self.sound = Sound([m for m, _, _ in gauges])
        self.last = {}

    def pick(self, module):
        if self.picked != module:
            self.add("gauge " + module)
            self.picked = module

    def frame(self, n=1):
        self.add("frame" if n == 1 else "frame %d" % n)
        self.frames += n
        self.sound.frame()
        if n > 1:
            self.sound.frame()

    def expect_sound(self):
        self.add("expect sound " + ("loaded" if self.sound.loaded() else "unloaded"), 1)

    def mouse_on(self, module, x0, y0):
        """soak.Script.mouse on one gauge, its points moved onto the panel."""
        self.module, self.gauge = module, soak.MODULES[module]
        self.check_events = not self.gauge.get("own_events", False)
        w, h = SIZES[module]
        inside = [(x, y) for x, y in self.gauge["misses"] if 0 <= x < w and 0 <= y < h]
        # a miss beside the gauge would be a point of the panel or another gauge
        self.gauge = dict(self.gauge, misses=inside)
        self.pick(module)
        lines, frames = len(self.lines), self.frames
        super().mouse()
        for _ in range(self.frames - frames):
            self.sound.frame()
        # the gauge's own points onto the panel
        for i in range(lines, len(self.lines)):
            words = self.lines[i].split()
            if words[0] in ("click", "hold"):
                words[1], words[2] = str(int(words[1]) + x0), str(int(words[2]) + y0)
            elif words[0] == "drag":
                for k in (1, 3):
                    words[k], words[k + 1] = str(int(words[k]) + x0), str(int(words[k + 1]) + y0)
            self.lines[i] = " ".join(words)

    def vanish(self, modules):
        """Every holder lets the library go while the search finds none: it
        leaves the process, and frames look for it in vain."""
        self.add("kill")
        for m in modules:
            self.sound.kill(m)
        while self.sound.outside > 0:
            self.add("sound-holder give")
            self.sound.outside -= 1
        self.expect_sound()
        self.add("init")
        for m in modules:
            self.sound.init(m)
        self.frame(10)
        self.expect_sound()

    def soak(self):
        modules = [m for m, _, _ in self.gauges]
        tokens = {m: soak.MODULES[m]["tokens"] for m in modules}
        owner = {t: m for m in modules for t in tokens[m]}
        clocks = {soak.CLOCK[m][0]: soak.CLOCK[m][1] for m in modules if m in soak.CLOCK}
        counts = {t: 0 for t in clocks}
        sounds = ["present", "absent", "present", "no-terminate", "present"]
        self.add("# the panel %s: %d frames of every gauge" % (" ".join(modules), FRAMES))
        self.add("sound present")
        self.add("panel " + self.panel_name)
        self.add("init")
        for m in modules:
            self.sound.init(m)
        self.expect_sound()
        phase = 0
        while self.frames < FRAMES:
            if self.frames // 20_000 != phase:
                if self.sound.phase == "absent":
                    self.vanish(modules)
                phase = self.frames // 20_000
                self.sound.phase = sounds[phase % len(sounds)]
                self.add("sound " + self.sound.phase)
            for token, per in clocks.items():
                if self.frames // per != counts[token]:
                    counts[token] = self.frames // per
                    self.add("set %d %d" % (token, counts[token]))
            token = self.rnd.choice([t for t in owner if t not in clocks])
            v = self.value()
            self.add("set %d %s" % (token, v))
            self.frame()
            element = tokens[owner[token]][token]
            if element is not None and self.rnd.random() < 0.01:
                self.pick(owner[token])
                self.add("expect value %s %s" % (element, v), 1)
            r = self.rnd.random()
            if r < 0.1 and self.frames < FRAMES - 10:
                m, x0, y0 = self.rnd.choice(self.gauges)
                self.mouse_on(m, x0, y0)
            elif r < 0.102:
                # one gauge killed and brought back, the others running on
                m = self.rnd.choice(modules)
                self.add("kill " + m)
                self.sound.kill(m)
                self.add("init " + m)
                self.sound.init(m)
                self.expect_sound()
            elif r < 0.1035 and self.sound.phase != "absent" and self.sound.outside < 3:
                self.add("sound-holder take")
                self.sound.take()
                self.expect_sound()
            elif r < 0.105 and self.sound.outside > 0:
                self.add("sound-holder give")
                self.sound.outside -= 1
                self.expect_sound()
            elif r < 0.106:
                self.expect_sound()
        self.add("sound present")
        self.sound.phase = "present"
        for m in modules:
            self.add("kill " + m)
            self.sound.kill(m)
        self.expect_sound()
        while self.sound.outside > 0:
            self.add("sound-holder give")
            self.sound.outside -= 1
            self.expect_sound()
        assert not self.sound.loaded()
        self.add("unload")
        self.add("expect sound unloaded", 1)
        self.add("expect terminate %d" % self.sound.terminated, 1)
        self.add("expect process unchanged", 1)


def main():
    panel, out = sys.argv[1], sys.argv[2]
    s = PanelScript(read_panel(panel))
    # as the host under Wine reads it
    s.panel_name = "Z:" + os.path.abspath(panel).replace("/", "\\")
    s.soak()
    seconds = soak.write_and_run(s, out, sys.argv)
    if seconds is None:
        return
    print("the panel: %d frames of %d gauges with changing input, %d expectations, %.1f seconds"
          % (FRAMES, len(s.gauges), s.expectations, seconds))


if __name__ == "__main__":
    main()
