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

The cymbal, the hi-hats (two triggers and two outputs) and the whole core (eight triggers, seven outputs
and the trigger pulse) have renderers of their own in METAL_FIXTURES; each says which columns it writes.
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



# ---- The metal voices, the core's sources, the trigger pulse and the core -----------------------------


def limit_centre(w):
    """Filter corners are kept at most 0.9 times the Nyquist limit."""
    return min(w, 0.9 * math.pi)


def metal_path(sr, k, K, leak, w_sr, q_div, cubed):
    """One metal path (accumulator, high-pass, limiter); returns run(m, e, eps) -> path output, where eps
    is the constant the member adds in the quotient, the accumulator and the soft limiter."""
    w = limit_centre(w_sr / sr)
    alpha = math.sin(w) / q_div
    cw = math.cos(w)
    n = 1.0 + alpha
    b0, b1, b2, a1, a2 = (1.0 + cw) * 0.5 / n, -(1.0 + cw) / n, (1.0 + cw) * 0.5 / n, -2.0 * cw / n, (1.0 - alpha) / n
    st = {"acc": 0.0, "s1": 0.0, "s2": 0.0, "h1": 0.0, "h2": 0.0}

    def run(m, e, eps):
        x = m * 0.3 * 1000.0
        try:
            den = math.exp(x + eps) - 1.0
        except OverflowError:
            den = math.inf
        ratio = 1.0 if den == 0.0 else x / den  # the limit where e^x - 1 rounds to 0
        f = ((ratio - 1.0) / K) * e
        acc = (1.0 - leak * k) * st["acc"] + f * 0.7 + e * 0.05 + e ** 4 * 0.01 + eps
        if acc < 0.0:
            acc *= 0.1
        st["acc"] = acc
        s = (192000.0 / sr) * acc
        h = b0 * s + b1 * st["s1"] + b2 * st["s2"] - a1 * st["h1"] - a2 * st["h2"] + EPS
        st["s2"], st["s1"], st["h2"], st["h1"] = st["s1"], s, st["h1"], h
        if cubed:
            y = h * 6.0 + EPS
            if y < -1.0:
                v = -0.125
            else:
                wv = 1.0 if y > 1.0 else (y - y ** 3 / 3.0) * 1.5
                v = wv ** 3 * 0.125 + EPS
            return v + h
        y = h * 15.0 + eps
        v = -0.25 if y < -1.0 else 0.25 if y > 1.0 else (y - y ** 3 / 3.0) * 1.5 * 0.25
        return v * e * 3.0 + h

    return run


class Cymbal:
    inputs = 2

    def __init__(self, sr):
        r = rate_constants(sr)
        self.sr, self.k, self.glide_c = sr, r["k"], r["level"]
        self.bright = metal_path(sr, self.k, -500.0, 0.5, 57805.30482605219, 3.0, False)
        self.dark = metal_path(sr, self.k, -100.0, 0.3, 20734.511513692636, 1.4, True)
        self.end = Ending(self.k)
        self.level_target = self.tone_target = self.L = self.T = self.Dc = 0.0
        self.A = self.count = self.g = 0.0
        self.a = self.b = self.c = self.d = self.E1 = self.E2 = 0.0
        self.ca = self.cb = self.cc = self.cd = 0.0

    def set_level(self, v):
        self.level_target = v

    def set_tone(self, v):
        self.tone_target = v

    def set_decay(self, v):
        self.Dc = (math.pow(2.0, 2.0 * (1.0 - v)) - 1.0) * 2.333333333 + 1.0
        if self.g == 0.0:
            k, Dc = self.k, self.Dc
            self.ca, self.cb, self.cc, self.cd = Dc * k * 0.001, k * 1.3e-05 * Dc, k * 2.5e-05 * Dc, k * 0.0004 * Dc

    def trigger(self, velocity):
        if velocity != 0.0:
            k = self.k
            self.end.start()
            self.A, self.count, self.g = velocity * 2.6449999809265137, self.sr * 0.001125, 1.0
            self.ca, self.cb, self.cc, self.cd = 0.05 * k, 0.05 * k, 0.1 * k, 0.0004 * k

    def process(self, m1, m2):
        self.L -= (self.L - self.level_target) * self.glide_c + EPS
        self.T -= (self.T - self.tone_target) * self.glide_c + EPS
        if not self.end.active:
            self.end.watch(0.0)
            return 0.0
        if math.trunc(self.count) == 0:
            k, Dc = self.k, self.Dc
            self.g = 0.0
            self.ca, self.cb, self.cc, self.cd = 0.001 * k * Dc, 1.3e-05 * k * Dc, 2.5e-05 * k * Dc, 0.0004 * k * Dc
        self.count -= 1.0
        p1 = self.bright(m1, self.E1, EPS)
        p2 = self.dark(m2, self.E2, EPS)
        t = self.g * self.A
        self.a -= (self.a - t) * self.ca + EPS
        self.b -= (self.b - t) * self.cb + EPS
        self.E1 = max((2.0 * self.a + 0.5 * self.b) * 0.7 - 0.1, 0.0)
        self.c -= (self.c - t) * self.cc + EPS
        self.d -= (self.d - self.c) * self.cd + EPS
        self.E2 = max(self.d * 1.26 - 0.1, 0.0)
        T = self.T
        o = (p1 * 3.0 * T + p2 * 0.65 * (T * -0.5 + 1.5)) * 0.13182 * 0.2
        self.end.watch(o)
        return o * self.L


class HiHats:
    """Both hats in one voice. The core reads open_velocity and drives drive and open_release."""

    def __init__(self, sr):
        r = rate_constants(sr)
        self.sr, self.k, self.glide_c = sr, r["k"], r["level"]
        hat = dict(K=-500.0, leak=0.5, w_sr=51522.119518872605, q_div=1.8, cubed=False)
        self.open_path = metal_path(sr, self.k, **hat)
        self.closed_path = metal_path(sr, self.k, **hat)
        self.end = Ending(self.k)
        self.open_target = self.closed_target = self.Lo = self.Lc = self.Dc = 0.0
        self.open_velocity = self.Go = self.drive = 0.0
        self.closed_velocity = self.Gc = self.rc = self.c_rc = self.ec = 0.0
        self.e1 = self.c1 = self.e2 = self.open_release = self.eo = 0.0
        self.open_count = self.closed_count = -1.0

    def set_level_oh(self, v):
        self.open_target = v

    def set_level_ch(self, v):
        self.closed_target = v

    def set_decay_ch(self, v):
        self.Dc = math.exp(v * -2.77258872223978 - 7.055233629887017) * 4.635632780977655 * self.k

    def trigger_oh(self, velocity):
        if velocity != 0.0:
            self.end.start()
            self.open_velocity, self.open_count, self.Go = velocity, self.sr * 0.001125, 1.0
            self.c1, self.open_release, self.drive = 0.05 * self.k, 0.03 * self.k, 0.0

    def trigger_ch(self, velocity):
        if velocity != 0.0:
            self.end.start()
            self.closed_velocity, self.closed_count, self.Gc = velocity, self.sr * 0.001125, 0.723
            self.c_rc = 0.2 * self.k

    def open_gate(self):
        if math.trunc(self.open_count) == 0:
            self.Go, self.c1, self.open_release = 0.0, 0.000625 * self.k, 2e-05 * self.k
        self.open_count -= 1.0

    def closed_gate(self):
        if math.trunc(self.closed_count) == 0:
            self.Gc, self.c_rc = 0.0, self.Dc * self.k
            self.c1, self.open_release = 0.1 * self.k, 0.0003 * self.k  # the choke
        self.closed_count -= 1.0

    def envelopes(self):
        self.e1 -= (self.e1 - self.Go * self.open_velocity) * self.c1 + EPS
        self.e2 -= (self.e2 - self.e1) * self.open_release + EPS
        self.rc -= (self.rc - self.Gc * self.closed_velocity) * self.c_rc + EPS
        self.ec = min(self.rc, 1.0)

    def process_oh(self, m):
        self.Lo -= (self.Lo - self.open_target) * self.glide_c + EPS
        if not self.end.active:
            return 0.0
        self.open_gate()
        out = self.open_path(m, self.eo, 0.0) * 2.187 * 0.2
        self.eo = max(self.e1 * 0.25 + self.e2 - 0.05, 0.0)
        return out * self.Lo

    def process_ch(self, m):
        self.Lc -= (self.Lc - self.closed_target) * self.glide_c + EPS
        if not self.end.active:
            return 0.0
        self.closed_gate()
        out = self.closed_path(m, self.ec, EPS) * 2.187 * 0.2
        self.envelopes()
        return out * self.Lc

    def process_shared(self, m):
        self.Lo -= (self.Lo - self.open_target) * self.glide_c + EPS
        if not self.end.active:
            self.end.watch(0.0)
            return 0.0
        self.open_gate()
        self.closed_gate()
        out = self.open_path(m, self.eo, EPS) * 2.187 * 0.2
        self.eo = max(max(self.e1 * 0.25 + self.e2 - 0.05, 0.0) + self.ec, 0.0)
        self.envelopes()
        self.end.watch(out)
        return out * self.Lo


class Noise:
    """The core's white noise: raw() is the generator alone, process() the low-passed noise signal."""

    def __init__(self, sr):
        self.pole = math.exp(-2.0 * math.pi * 2000.0 / sr)
        self.s0, self.s1, self.lp = 0xEFCDAB89, 0x67452301, 0.0

    def raw(self):
        signed = self.s1 - (1 << 32) if self.s1 >= 1 << 31 else self.s1
        self.s0, self.s1 = self.s0 ^ self.s1, ((self.s0 ^ self.s1) + self.s1) & 0xFFFFFFFF
        return f32(f32(float(signed)) * f32(2.0 ** -32))

    def process(self):
        self.lp = (1.0 - self.pole) * self.raw() + self.pole * self.lp + EPS
        return self.lp * 1.5


class Metal:
    """Six square waves summed and band-passed; process() returns (metal1, metal2)."""

    OSCILLATORS = ((395.77, 0.483), (904.6, 0.5), (1387.8, 0.535), (516.43, 0.475), (658.6, 0.5), (694.23, 0.5))

    def __init__(self, sr):
        self.periods = [sr / f for f, _ in self.OSCILLATORS]
        self.highs = [float(math.trunc(sr / f * duty)) for f, duty in self.OSCILLATORS]
        self.phases = [0.0] * len(self.OSCILLATORS)
        self.filters = []
        for w_sr, alpha_of in ((44717.429831197114, lambda w: math.sin(w) * 0.125),
                               (22324.15739640907, lambda w: math.sin(w) / 5.0)):
            w = limit_centre(w_sr / sr)
            self.filters.append([band_pass(w, alpha_of(w)), 0.0, 0.0, 0.0, 0.0])

    def process(self):
        m = 0.0
        for i, c in enumerate(self.phases):
            m += 0.5 if c > self.highs[i] else -0.5
            self.phases[i] = c + 1.0 - self.periods[i] if c > self.periods[i] else c + 1.0
        bands = []
        for f in self.filters:
            (b0, b1, b2, a1, a2), x1, x2, y1, y2 = f
            y = b0 * m + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + EPS
            f[1:] = [m, x1, y, y1]
            bands.append(y)
        return bands[0], bands[1]


class TriggerPulse:
    """The trigger output while it is switched on: start() on a matching trigger, process() per sample."""

    def __init__(self, sr):
        self.k = rate_constants(sr)["k"]
        self.P = sr / 1.1
        self.M = f32(f32(2.0 * math.trunc(self.P * 0.5)) + 1.0)
        self.d = float(math.trunc(0.982 * self.P))
        self.n, self.I, self.L = self.P, 0.0, 0.0

    def start(self):
        self.n = -60.1

    def process(self):
        P, M = self.P, self.M
        if P * 0.5 > self.n:
            a = self.n + 1.0
            s1 = math.sin(M * a * math.pi / P) / (math.sin(a * math.pi / P) * M)
            b = self.n + self.d
            s2 = math.sin(math.pi * b * M / P) / (M * math.sin(b * -math.pi / P))
            self.I = (s2 + s1 + self.I) * 0.997
            self.n = a
        self.L -= (self.L - self.I) * (0.001 * self.k) + EPS
        return (self.I - self.L) * 0.25


class Core:
    """The voice core: parameters 0-24 by index, triggers of instruments 0-7, seven outputs per sample."""

    def __init__(self, sr):
        r = rate_constants(sr)
        self.sr, self.k, self.ratio, self.glide_c = sr, r["k"], r["ratio"], r["level"]
        self.bd, self.sd, self.lt, self.ht = BassDrum(sr), SnareDrum(sr), LowTom(sr), HiTom(sr)
        self.cy, self.hh = Cymbal(sr), HiHats(sr)
        self.noise, self.metal = Noise(sr), Metal(sr)
        self.master = self.master_target = 0.0
        self.toms_linked = self.hats_linked = False
        self.hi_tom_level = 0.0
        self.period = self.timer = self.burst = 0
        self.drive_target = 0.0
        self.pulse, self.pulse_instrument = None, 0

    def set_parameter(self, index, v):
        setters = {0: self.bd.set_level, 1: self.sd.set_level, 2: self.lt.set_level, 4: self.cy.set_level,
                   5: self.hh.set_level_oh, 6: self.hh.set_level_ch, 8: self.bd.set_tune, 9: self.bd.set_tone,
                   10: self.bd.set_decay, 11: self.sd.set_tune, 12: self.sd.set_tone, 13: self.sd.set_snappy,
                   14: self.lt.set_tune, 15: self.lt.set_decay, 16: self.ht.set_tune, 17: self.ht.set_decay,
                   18: self.cy.set_tone, 19: self.cy.set_decay, 21: self.hh.set_decay_ch}
        if index in setters:
            setters[index](v)
        elif index == 3:
            self.hi_tom_level = v
            self.ht.set_level(v)
        elif index == 20:
            self.period = int(v * 1000.0 * self.ratio)
        elif index == 22:
            self.toms_linked = v > 0.5
        elif index == 23:
            self.hats_linked = v > 0.5
        elif index == 24:
            self.master_target = v * 4.0

    def set_trigger_output(self, instrument):
        self.pulse, self.pulse_instrument = TriggerPulse(self.sr), instrument

    def trigger(self, instrument, v):
        if self.pulse is not None and instrument == self.pulse_instrument:
            self.pulse.start()
        voices = {0: self.bd.trigger, 1: self.sd.trigger, 2: self.lt.trigger, 3: self.ht.trigger,
                  4: self.cy.trigger, 5: self.hh.trigger_oh, 6: self.hh.trigger_ch}
        if instrument in voices:
            voices[instrument](v)

    def open_decay_timer(self):
        if self.timer == 0:
            self.drive_target = (self.hh.open_velocity * -0.3 + 1.0 + 0.3) * 90.0
            self.burst = int(self.sr * 0.0001)
            self.timer = self.period
        else:
            self.timer -= 1
        if self.burst == 0:
            self.drive_target = 0.0
        self.burst -= 1
        x = self.hh.drive
        if x > 0.5:
            self.hh.open_release = self.k * ((x - 0.5) * 0.001 + 2e-5) + EPS
        x -= (x - self.drive_target) * (self.k * 7e-5) + EPS
        self.hh.drive = min(x, 1.0)

    def process(self):
        self.master -= (self.master - self.master_target) * self.glide_c + EPS
        self.open_decay_timer()
        n = self.noise.process()
        m1, m2 = self.metal.process()
        out = [self.bd.process(), self.sd.process(n)]
        if self.toms_linked:
            self.ht.L, self.ht.level_target = self.lt.L, self.lt.level_target
            low = self.lt.process(n)
            out += [low + self.ht.process(n), None]
        else:
            self.ht.level_target = self.hi_tom_level
            out += [self.lt.process(n), self.ht.process(n)]
        out.append(self.cy.process(m1, m2))
        if self.hats_linked:
            out += [self.hh.process_shared(m1), None]
        else:
            out.append(self.hh.process_oh(m1))
            out.append(self.hh.process_ch(m1))
        return [0.0 if o is None else o * self.master for o in out]


# ---- Fixtures of the metal voices and the core -----------------------------------------------------
# The metal voices take the core's own metal signal as input; the hats have two triggers per sample.

HAT_TRIGGERS = {0: (1.0, 0.0), 3000: (0.0, 0.5), 4500: (0.75, 0.0), 6000: (0.5, 1.0)}  # sample -> (open, closed)


def render_cymbal(sr):
    """Rows of (velocity, metal1, metal2, output)."""
    voice, metal = Cymbal(sr), Metal(sr)
    for name in ("level", "tone", "decay"):
        getattr(voice, "set_" + name)(PARAMETER_VALUE)
    rows = []
    for i in range(FRAMES):
        velocity = TRIGGERS.get(i, 0.0)
        voice.trigger(velocity)
        m1, m2 = metal.process()
        rows.append((velocity, m1, m2, voice.process(m1, m2)))
    return rows


def render_hi_hats(linked):
    def render(sr):
        """Rows of (open velocity, closed velocity, metal1, open output, closed output); linked, the shared
        path on the open output and 0 on the closed."""
        voice, metal = HiHats(sr), Metal(sr)
        for name in ("level_oh", "level_ch", "decay_ch"):
            getattr(voice, "set_" + name)(PARAMETER_VALUE)
        rows = []
        for i in range(FRAMES):
            v_open, v_closed = HAT_TRIGGERS.get(i, (0.0, 0.0))
            voice.trigger_oh(v_open)
            voice.trigger_ch(v_closed)
            m1, _ = metal.process()
            if linked:
                outputs = (voice.process_shared(m1), 0.0)
            else:
                outputs = (voice.process_oh(m1), voice.process_ch(m1))
            rows.append((v_open, v_closed, m1) + outputs)
        return rows

    return render


# Parameters 0-24 of the core renders, all exact in single precision. The open decay is short enough for
# the decay drive to pass 0.5 before the closed hit at 3500 at 44.1 kHz (the timer then overrides the
# choke), not at 96 kHz.
CORE_PARAMETERS = [0.75] * 7 + [0.5] * 13 + [0.125, 0.25, 0.0, 0.0, 0.5]
CORE_TRIGGERS = {  # sample -> {instrument: velocity}
    0: {0: 1.0, 5: 1.0},
    400: {1: 0.75, 4: 0.875},
    800: {2: 0.625, 3: 0.5},
    3500: {6: 0.5},
    4000: {0: 0.5, 7: 1.0, 5: 0.25},
    5000: {6: 1.0, 3: 1.0},
    6000: {1: 1.0, 4: 0.5},
    7000: {5: 0.75, 6: 0.25, 2: 0.25},
}
CORE_PULSE_INSTRUMENT = 0


def render_core(linked):
    def render(sr):
        """Rows of (velocities of instruments 0-7, outputs 0-6, trigger pulse); the trigger output follows
        instrument 0. Linked, both the toms and the hats are."""
        core = Core(sr)
        core.set_trigger_output(CORE_PULSE_INSTRUMENT)
        for index, value in enumerate(CORE_PARAMETERS):
            core.set_parameter(index, 1.0 if linked and index in (22, 23) else value)
        rows = []
        for i in range(FRAMES):
            hits = CORE_TRIGGERS.get(i, {})
            velocities = tuple(hits.get(instrument, 0.0) for instrument in range(8))
            for instrument, velocity in hits.items():
                core.trigger(instrument, velocity)
            outputs = core.process()
            rows.append(velocities + tuple(outputs) + (core.pulse.process(),))
        return rows

    return render


# fixture name, renderer
METAL_FIXTURES = [
    ("cymbal", render_cymbal),
    ("hihats-separate", render_hi_hats(False)),
    ("hihats-linked", render_hi_hats(True)),
    ("core-separate", render_core(False)),
    ("core-linked", render_core(True)),
]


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
    for name, renderer in METAL_FIXTURES:
        for sr in RATES:
            rows = renderer(sr)
            path = os.path.join(folder, "%s-%d.bin" % (name, int(sr)))
            write_fixture(path, sr, rows)
            print("%s: %d columns" % (os.path.normpath(path), len(rows[0])))


if __name__ == "__main__":
    main()
