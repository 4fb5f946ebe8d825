#!/usr/bin/env python3
"""Golden renders of the drum voices, written straight from their formulas.

Plain Python floats are IEEE doubles; the few values that the voices hold in single precision are
rounded here through struct. Every voice is a class built for one sample rate, with a setter per parameter,
trigger(velocity) (0 is ignored) and process(*inputs) for the next output sample; `inputs` is how many
input signals process takes.

    python3 tests/reference/voices_reference.py [output-folder]

writes one fixture per voice and rate into tests/data/voices/ (or the folder given). A fixture is
little-endian: the magic b"KVGR", uint32 column count, uint32 frame count, float64 sample rate, then
frames x columns float64 values. Column 0 is the trigger velocity of the sample (0 for none), the last
column the expected output, and any columns between are the voice's input signals.

To add a voice: write its class and add a line to VOICES.
"""

import math
import os
import struct
import sys

EPS = 1e-20
REFERENCE_RATE = 44100.0
FRAMES = 8192
RATES = (44100.0, 96000.0)
TRIGGERS = {0: 1.0, 3000: 0.5}  # sample -> velocity
PARAMETER_VALUE = 0.5


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def rate_constants(sr):
    k = 2.0 * (1.0 - math.pow(0.5, REFERENCE_RATE / sr))
    return {"sr": sr, "k": k, "ratio": sr / REFERENCE_RATE, "level": k * 0.002}


class Ending:
    """The end-of-sound detector every voice runs on its signal before the level."""

    def __init__(self, k):
        self.decay = 1.0 - 0.0001 * k
        self.peak = 0.0
        self.active = False

    def start(self):
        self.active = True
        self.peak = 1.0

    def watch(self, s):
        self.peak = max(self.peak, abs(s)) * (self.decay + EPS)
        if self.peak < 2e-5:
            self.active = False


class Hold:
    """Freezes a signal for a few samples as it passes 0.25..0.35, once per direction."""

    def __init__(self, r):
        self.ratio = r["ratio"]
        self.c = 0.25 * r["k"]
        self.smoothed = 0.0
        self.left = 0.0
        self.on = False
        self.up_done = False
        self.down_done = False
        self.value = 0.0
        self.last = 0.0
        self.freezes = 0

    def __call__(self, x):
        rising = x - self.last > 0.0
        self.last = x
        o = x
        if 0.25 < x < 0.35:
            if rising:
                self.down_done = False
                start = not self.on and not self.up_done
                self.up_done = self.up_done or start
            else:
                self.up_done = False
                start = not self.on and not self.down_done
                self.down_done = self.down_done or start
            if start:
                self.on, self.value, self.left = True, x, self.ratio * 10.0
                self.freezes += 1
            if self.on:
                o = self.value
                self.on = self.left >= 0.0
                self.left -= 1.0
        else:
            self.on = False
        self.smoothed -= (self.smoothed - o) * self.c + EPS
        return self.smoothed


def svf_step(drive, f, low, band):
    """One step of the state-variable resonator; returns (low, band)."""
    drive = drive + EPS
    low = f * band + low + EPS
    high = drive - low + EPS
    return low, high * f + band + EPS


def band_pass(w, alpha):
    n = 1.0 + alpha
    return (alpha / n, 0.0, -alpha / n, -2.0 * math.cos(w) / n, (1.0 - alpha) / n)


def one_pole_high_pass(hz, sr):
    pole = math.exp(-2.0 * math.pi * hz / sr)
    return pole, (pole + 1.0) * 0.5


class BassDrum:
    inputs = 0

    def __init__(self, sr):
        r = rate_constants(sr)
        self.sr, self.k, self.glide_c = sr, r["k"], r["level"]
        self.a_hp, self.b_hp = one_pole_high_pass(30.0, sr)
        self.end, self.hold = Ending(self.k), Hold(r)
        self.level_target = self.L = self.T = 0.0
        self.F = self.a_lp = self.gain_target = self.D = 0.0
        self.count = self.P = self.A = self.Q = self.c_Q = 0.0
        self.y = self.x_prev = self.z = 0.0
        self.l1 = self.b1 = self.l2 = self.b2 = 0.0

    def set_tune(self, v):
        self.F = v + 0.5

    def set_tone(self, v):
        u = 1.0 - v * v
        self.a_lp = math.exp(-2.0 * math.pi * (1600.0 - 1580.0 * u) / self.sr)
        self.gain_target = math.pow(16321.433236935407, 1.0 - v) * 0.0001838186496918834 + 0.999816181350308

    def set_decay(self, v):
        self.D = 1.0 - v + 0.5

    def set_level(self, v):
        self.level_target = v

    def trigger(self, velocity):
        if velocity != 0.0:
            self.end.start()
            self.A, self.count, self.P, self.c_Q = velocity * 3.4385, self.sr * 0.001125, 1.0, 0.006 * self.k

    def process(self):
        sr = self.sr
        self.L -= (self.L - self.level_target) * self.glide_c + EPS
        self.T -= (self.T - self.gain_target) * self.glide_c + EPS
        s = 0.0
        if self.end.active:
            if math.trunc(self.count) == 0 and self.P != 0.0:
                self.P = 0.0
            self.count -= 1.0
            e = (self.P - self.Q) * self.A
            c1 = 2.0 * math.sin(math.pi * 61.34 * self.F / sr)
            c2 = 2.0 * math.sin(math.pi * 130.0 * self.F / sr)
            self.l1, self.b1 = svf_step(e - self.D * 0.13 * self.b1, c1, self.l1, self.b1)
            self.l2, self.b2 = svf_step(0.5 * e - 0.285 * self.b2, c2, self.l2, self.b2)
            m = 0.5 * min(self.b2 + 0.1 * e, 1.1) + min(self.b1 + 0.1 * e, 1.1)
            self.z = m * (1.0 - self.a_lp) + self.a_lp * self.z + EPS
            self.Q -= (self.Q - self.P) * self.c_Q + EPS
            s = self.hold(self.z)
        s *= 0.2
        self.y = s * self.b_hp - self.b_hp * self.x_prev + self.y * self.a_hp + EPS
        self.x_prev = s
        self.end.watch(self.y)
        return self.y * self.L * self.T


class SnareDrum:
    inputs = 1

    def __init__(self, sr):
        r = rate_constants(sr)
        self.sr, self.k, self.glide_c = sr, r["k"], r["level"]
        self.c_P = 0.0028 * self.k
        self.a_c, self.b_c = one_pole_high_pass(3000.0, sr)
        self.a_n = math.exp(-2.0 * math.pi * 3400.0 / sr)
        w = min(2.0 * math.pi * 4100.0, 0.9 * math.pi * sr) / sr
        self.bp = band_pass(w, math.sin(w))
        self.end = Ending(self.k)
        self.D_t = self.F_t = self.S = self.level_target = self.L = 0.0
        self.count = 0
        self.G = self.A = self.N = self.c_N = self.P = 0.0
        self.h_c = self.c_prev = self.g = self.h_n = self.n_prev = 0.0
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0
        self.low = self.band = 0.0

    def set_tone(self, v):
        self.D_t = (math.pow(100.00000220003417, 1.0 - v) * 0.010101009876539765 - 0.01010100987653858) * 0.0077 - 0.0007

    def set_snappy(self, v):
        self.S = v

    def set_tune(self, v):
        self.F_t = ((v * 0.6660000000000013 + 1.6669999999999985) * v + 2.662852626261615e-16) * 52.75 - 52.75

    def set_level(self, v):
        self.level_target = v

    def trigger(self, velocity):
        if velocity != 0.0:
            self.end.start()
            self.A = velocity * f32(2.645)
            self.count, self.G, self.N, self.c_N, self.P = int(self.sr * 0.001125), self.A, 0.0, 0.02 * self.k, 0.0

    def process(self, x):
        k = self.k
        self.L -= (self.L - self.level_target) * self.glide_c + EPS
        if not self.end.active:
            self.end.watch(0.0)
            return 0.0
        self.count -= 1
        if self.count == -1:
            self.G = 0.0
        self.h_c = self.b_c * self.G - self.b_c * self.c_prev + self.h_c * self.a_c + EPS
        self.c_prev = self.G
        drive = max(self.h_c * 2.2 * self.A - 0.07 * self.band, -1.0)
        c = 2.0 * math.sin(math.pi * (self.P * 7.7 * 60.0 + 211.0 + self.F_t) / self.sr)
        self.low, self.band = svf_step(drive, c, self.low, self.band)
        if self.band < -1.0:
            self.band = (self.band + 1.0) * 0.5 - 1.0
        tone_part = (1.0 / self.A) * self.band
        self.g = (self.g - 1.0) * k * -0.2 + self.g
        if x < 0.0:
            self.g = 0.0
        n = self.g * (self.N - 0.0001) if self.N > 0.0001 else 0.0
        self.h_n = self.b_c * n - self.b_c * self.n_prev + self.h_n * self.a_n + EPS
        self.n_prev = n
        b0, b1, b2, a1, a2 = self.bp
        zb = b0 * self.h_n + b1 * self.x1 + b2 * self.x2 - a1 * self.y1 - a2 * self.y2 + EPS
        self.x2, self.x1, self.y2, self.y1 = self.x1, self.h_n, self.y1, zb
        o = (-tone_part - 2.0 * zb * self.S) * 0.7448 * 0.2
        if self.G == 0.0:
            self.c_N = (self.D_t + 0.0008) * k
        self.P -= (self.P - self.G / self.A) * self.c_P + EPS
        self.N -= (self.N - self.G) * self.c_N + EPS
        self.end.watch(o)
        return o * self.L


class Tom:
    inputs = 1

    def __init__(self, sr, pitch_decay, base_hz, depth_hz, gain):
        r = rate_constants(sr)
        self.sr, self.k, self.ratio, self.glide_c = sr, r["k"], r["ratio"], r["level"]
        self.base_hz, self.depth_hz, self.gain = base_hz, depth_hz, gain
        self.c_P = pitch_decay * self.k
        self.a_c, self.b_c = one_pole_high_pass(3000.0, sr)
        w = 2.0 * math.pi * 230.0 / sr
        self.bp = band_pass(w, math.sin(w) * math.sinh(w * 0.08664339756999316 / math.sin(w)))
        self.end, self.hold = Ending(self.k), Hold(r)
        self.R = self.D = self.D_n = self.level_target = self.L = 0.0
        self.count = 0
        self.G = self.A = self.P = self.E = self.E_t = self.c_E = 0.0
        self.h = self.h_prev = 0.0
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0
        self.low = self.band = 0.0

    def set_tune(self, v):
        self.R = math.pow(1.7774222400038204, v) * 0.7503001200463707 - 0.0003001200472511946

    def set_decay(self, v):
        self.D = math.pow(24.99999999995606, 1.0 - v) * 0.010000000000017375 - 1.5827973089844548e-14
        self.D_n = (math.exp(v * 10.0 * -0.33928985789910066) * 0.0014693877550699854 + 3.0612244943244945e-05) * 0.5

    def set_level(self, v):
        self.level_target = v

    def trigger(self, velocity):
        if velocity != 0.0:
            self.end.start()
            self.A = velocity * f32(2.645)
            self.count, self.G, self.E_t, self.P = int(0.001125 * self.sr), self.A, self.A, 1.0
            self.c_E = min(0.2 * self.ratio, 1.0)

    def process(self, x):
        self.L -= (self.L - self.level_target) * self.glide_c + EPS
        if not self.end.active:
            self.end.watch(0.0)
            return 0.0
        self.count -= 1
        if self.count == -1:
            self.G = self.E_t = 0.0
        if self.G == 0.0:
            self.c_E = self.D_n * self.k
        self.h = self.b_c * self.G - self.b_c * self.h_prev + self.h * self.a_c + EPS
        self.h_prev = self.G
        c = 2.0 * math.sin(math.pi * (self.base_hz * self.R + self.P * self.depth_hz) / self.sr)
        self.low, self.band = svf_step(self.h * 6.5 - self.D * self.band, c, self.low, self.band)
        if self.band < -1.0:
            self.band = (self.band + 1.0) * 0.4 - 1.0
        b0, b1, b2, a1, a2 = self.bp
        zb = b0 * x + b1 * self.x1 + b2 * self.x2 - a1 * self.y1 - a2 * self.y2 + EPS
        self.x2, self.x1, self.y2, self.y1 = self.x1, x, self.y1, zb
        o = (self.band + zb * 0.15 * self.E) * self.gain
        self.E -= (self.E - self.E_t) * self.c_E + EPS
        self.P -= self.P * self.c_P + EPS
        o = self.hold(o) * 0.2
        self.end.watch(o)
        return o * self.L


def LowTom(sr):
    return Tom(sr, 0.00045, 132.0, 43.0, 1.3645)


def HiTom(sr):
    return Tom(sr, 0.0001, 199.0, 15.0, 0.955)


def noise(frames):
    """Uniform noise in [-0.75, 0.75) from a 32-bit linear congruential generator."""
    state, values = 12345, []
    for _ in range(frames):
        state = (state * 1664525 + 1013904223) % 2**32
        values.append((state / 2**32 - 0.5) * 1.5)
    return values


# fixture name, voice class, its parameters
VOICES = [
    ("bassdrum", BassDrum, ("tune", "tone", "decay", "level")),
    ("snaredrum", SnareDrum, ("tone", "snappy", "tune", "level")),
    ("lowtom", LowTom, ("tune", "decay", "level")),
    ("hitom", HiTom, ("tune", "decay", "level")),
]


def render(make_voice, sr, parameters, inputs):
    """Rows of (velocity, inputs..., output) for one voice with every parameter at PARAMETER_VALUE."""
    voice = make_voice(sr)
    for name in parameters:
        getattr(voice, "set_" + name)(PARAMETER_VALUE)
    rows = []
    for i in range(FRAMES):
        velocity = TRIGGERS.get(i, 0.0)
        voice.trigger(velocity)
        sample_inputs = tuple(column[i] for column in inputs)
        rows.append((velocity,) + sample_inputs + (voice.process(*sample_inputs),))
    return rows


def write_fixture(path, sr, rows):
    with open(path, "wb") as f:
        f.write(b"KVGR" + struct.pack("<IId", len(rows[0]), len(rows), sr))
        for row in rows:
            f.write(struct.pack("<%dd" % len(row), *row))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "voices")
    os.makedirs(folder, exist_ok=True)
    for name, make_voice, parameters in VOICES:
        for sr in RATES:
            inputs = [noise(FRAMES) for _ in range(make_voice(sr).inputs)]
            rows = render(make_voice, sr, parameters, inputs)
            path = os.path.join(folder, "%s-%d.bin" % (name, int(sr)))
            write_fixture(path, sr, rows)
            peak = max(abs(row[-1]) for row in rows)
            print("%s: peak %.6f" % (os.path.normpath(path), peak))


if __name__ == "__main__":
    main()
