#!/usr/bin/python3
"""The soak of one shipped module under the panel host.

usage: soak.py MODULE SCRIPT [PANELHOST]

Writes SCRIPT, a scenario for MODULE, and runs it with PANELHOST when one is
given (tools/panelhost, with KX_BUILD, KX_DIST and KX_HOST set):

  1. 100,000 frames with the module's variables changing at every frame,
     awkward values among them (NaN, infinities, -0, denormals, huge,
     fractional, negative), the clock tokens running, jumping and going
     back, the sound library vanishing and coming back, and mouse input on
     every rectangle and beside them (clicks, held buttons, drags);
  2. 1,000 init and kill cycles, a frame in each, in ten module loads, the
     sound library there, there without TerminateSounds, or missing;
  3. unload, then: the sound library is not in the process, TerminateSounds
     ran once per kill that found it, and the process holds the same modules
     and as many handles as before the first load.

Along the way the script expects what the gauge's description gives where
it does not depend on the gauge's own logic: a standard callback's value is
the token as set, and a standard button or drag box sends its event (the
directional gyro's own drift events interleave with its knobs', so its
events are not expected).  Running this again writes the same script.
"""
import random
import subprocess
import sys
import time

FRAMES = 100_000
CYCLES = 1_000
LOADS = 10
CLOCK = {"kx_audiopanel": (1, 1), "kx_DG": (5, 18)}    # token, frames per count

AWKWARD = ["nan", "inf", "-inf", "1e308", "-1e308", "4.9e-324", "-4.9e-324", "-0", "2147483648",
           "-2147483649", "4294967296.5", "0.5", "-12.75", "1e15"]


def trunc32(v):
    """Truncation toward zero to signed 32 bits, saturating; NaN gives 0."""
    if v != v:
        return 0
    if v >= 2147483648.0:
        return 2**31 - 1
    if v <= -2147483649.0:
        return -2**31
    return int(v)


def throttle(y):
    return 16300 - 326 * y


def lever(y):
    return 163 * (100 - y)


# Per module: its tokens, the element whose standard callback shows each,
# values that follow from the tokens' last values alone (element, function),
# and its mouse areas: (box, event or drag value function, flags).
MODULES = {
    "kx_altimeter": {
        "tokens": {74: "3", 75: "1.y"},
        "areas": [((0, 113, 13, 25), 0x1015C, "repeat"), ((14, 113, 13, 25), 0x1015B, "repeat")],
        "misses": [(13, 120), (80, 80), (-5, 120), (300, 300)],
    },
    "kx_ASI": {
        "tokens": {61: "3", 62: "1.r"},
        "areas": [((119, 125, 13, 28), 0x1015E, "repeat"), ((132, 125, 13, 28), 0x1015D, "repeat")],
        "misses": [(80, 80), (145, 140), (-1, -1)],
    },
    "kx_quadrant": {
        "tokens": {128: "1.y", 129: "2.y", 130: "3.y"},
        "areas": [((1, 1, 32, 98), (0x100E5, throttle), "drag"), ((34, 1, 35, 98), (0x100E7, lever), "drag"),
                  ((70, 1, 29, 98), (0x100ED, lever), "drag")],
        "misses": [(33, 50), (69, 50), (0, 0), (150, 150)],
    },
    "kx_audiopanel": {
        "tokens": {877: "2", 878: "3", 880: "4", 881: "5", 1: None, 354: None},
        "areas": [((304, 10, 26, 67), 0x103AD, "single"), ((195, 11, 25, 65), 0x10132, "single"),
                  ((231, 9, 29, 68), 0x10133, "single"), ((339, 9, 28, 66), 0x10136, "single")],
        "misses": [(100, 40), (225, 40), (330, 40), (490, 80)],
    },
    "kx_DG": {
        "tokens": {81: None, 85: None, 107: "5", 5: None, 70: None},
        # the card knob turns with the drift; the card, long past its
        # start-up wait, shows heading plus drift in whole degrees
        "derived": [("4", lambda t: t[85] / 30.0), ("1", lambda t: -float(trunc32(t[85] / 182.0 + t[81])))],
        "areas": [((0, 129, 16, 37), 0x10155, "repeat"), ((17, 129, 16, 35), 0x10156, "repeat"),
                  ((131, 129, 13, 34), 0x10158, "repeat"), ((145, 131, 14, 33), 0x10157, "repeat")],
        "misses": [(16, 140), (144, 140), (81, 78)],
        "own_events": True,
    },
}


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Script:
    def __init__(self, module):
        self.module = module
        self.gauge = MODULES[module]
        self.rnd = random.Random(module)
        self.lines = []
        self.frames = 0
        self.expectations = 0
        self.check_events = not self.gauge.get("own_events", False)
        self.last = {t: 0.0 for t in self.gauge["tokens"]}

    def add(self, line, expects=0):
        self.lines.append(line)
        self.expectations += expects

    def value(self):
        r = self.rnd.random()
        if r < 0.08:
            return self.rnd.choice(AWKWARD)
        if r < 0.5:
            return repr(round(self.rnd.uniform(-200, 1200), self.rnd.choice((0, 1, 3))))
        return repr(self.rnd.uniform(-1e6, 1e6))

    def frame(self, n=1):
        self.add("frame" if n == 1 else "frame %d" % n)
        self.frames += n

    def event(self, event_id, value=0):
        if self.check_events:
            self.add("expect event 0x%X %d" % (event_id, value), 1)

    def mouse(self):
        """One piece of mouse input somewhere on the gauge, with what it sends."""
        if self.rnd.random() < 0.15:
            x, y = self.rnd.choice(self.gauge["misses"])
            self.add("click %d %d" % (x, y))
            if self.check_events:
                self.add("expect no-event", 1)
            return
        (bx, by, bw, bh), sends, flags = self.rnd.choice(self.gauge["areas"])
        x, y = bx + self.rnd.randrange(bw), by + self.rnd.randrange(bh)
        if flags == "drag":
            event_id, f = sends
            x2, y2 = x + self.rnd.randint(-40, 40), self.rnd.randint(-60, 160)
            steps = self.rnd.randint(1, 12)
            self.add("drag %d %d %d %d %d" % (x, y, x2, y2, steps))
            self.event(event_id, f(y - by))
            for k in range(1, steps + 1):
                self.event(event_id, f(y + trunc_div((y2 - y) * k, steps) - by))
        elif flags == "repeat" and self.rnd.random() < 0.3:
            held = self.rnd.randint(1, 4)
            self.add("hold %d %d %d" % (x, y, held))
            self.frames += held
            for _ in range(held + 1):
                self.event(sends)
        else:
            self.add("click %d %d" % (x, y))
            self.event(sends)

    def soak(self):
        tokens = self.gauge["tokens"]
        clock = CLOCK.get(self.module)
        sounds = ["present", "absent", "present", "no-terminate", "present"]
        self.add("# %s: %d frames, then %d init and kill cycles in %d loads" % (self.module, FRAMES, CYCLES, LOADS))
        self.add("sound present")
        self.add("load " + self.module)
        self.add("init")
        count, phase, tick = 0, 0, 0
        while self.frames < FRAMES:
            if self.frames // 20_000 != phase:
                phase = self.frames // 20_000
                self.add("sound " + sounds[phase % len(sounds)])
            if clock is not None:
                token, per = clock
                if self.rnd.random() < 0.002:
                    count = self.rnd.choice([count + 0.5, count - 3, count + 40, -count])
                    self.add("set %d %s" % (token, self.rnd.choice(AWKWARD) if self.rnd.random() < 0.2 else repr(count)))
                elif self.frames // per != tick:
                    tick = self.frames // per
                    count = int(count) + 1
                    self.add("set %d %d" % (token, count))
            token = self.rnd.choice([t for t in tokens if clock is None or t != clock[0]])
            v = self.value()
            self.add("set %d %s" % (token, v))
            self.last[token] = float(v)
            self.frame()
            if tokens[token] is not None and self.rnd.random() < 0.01:
                self.add("expect value %s %s" % (tokens[token], v), 1)
            if self.gauge.get("derived") and self.frames > 1000 and self.rnd.random() < 0.01:
                element, f = self.rnd.choice(self.gauge["derived"])
                self.add("expect value %s %r" % (element, f(self.last)), 1)
            if self.rnd.random() < 0.1 and self.frames < FRAMES - 10:
                self.mouse()
        assert self.frames == FRAMES
        self.add("kill")
        self.add("expect sound unloaded", 1)

        terminated = 1                      # the library was there from the first init
        for load in range(LOADS):
            if load:
                self.add("unload")
                self.add("load " + self.module)
            for cycle in range(CYCLES // LOADS):
                mode = "no-terminate" if cycle % 10 == 8 else "absent" if cycle % 10 == 9 else "present"
                self.add("sound " + mode)
                self.add("init")
                self.frame()
                self.add("kill")
                terminated += mode == "present"
            self.add("expect sound unloaded", 1)
        self.add("sound present")
        self.add("unload")
        self.add("expect sound unloaded", 1)
        self.add("expect terminate %d" % terminated, 1)
        self.add("expect process unchanged", 1)


def write_and_run(s, out, argv):
    """Writes the soak's script S to OUT and, where ARGV names a panel host
    after it, runs it there: the seconds the run took (a failed run ends this
    one with its status), or None where no host is given."""
    with open(out, "w") as f:
        f.write("\n".join(s.lines) + "\n")
    if len(argv) < 4:
        return None
    start = time.monotonic()
    p = subprocess.run([argv[3], "run", "--strict", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seconds = time.monotonic() - start
    output = p.stdout.decode("utf-8", "replace")
    sys.stdout.write(output)
    if p.returncode != 0:
        sys.exit(p.returncode)
    # the host's own report of the whole script, with every expectation in it
    report = "ok %s (%d expectations)" % (out, s.expectations)
    if output.splitlines() != [report]:
        sys.exit("the host exited 0 without the report %r" % report)
    return seconds


def main():
    module, out = sys.argv[1], sys.argv[2]
    s = Script(module)
    s.soak()
    seconds = write_and_run(s, out, sys.argv)
    if seconds is None:
        return
    print("%s: %d frames with changing input, %d init and kill cycles in %d loads, %d expectations, "
          "%.1f seconds" % (module, FRAMES, CYCLES, LOADS, s.expectations, seconds))


if __name__ == "__main__":
    main()
