#!/usr/bin/env python3
"""Golden renders of the drum voices, written straight from their formulas.

Plain Python floats are IEEE doubles; the few values that the voices hold in single precision are
rounded here through struct. Every voice is a generator that keeps its state in local variables: it is
sent (velocity, inputs) once per sample (velocity 0 means no trigger) and yields the output sample.

    python3 tests/reference/voices_reference.py [output-folder]

writes one fixture per voice and rate into tests/data/voices/ (or the folder given). A fixture is
little-endian: the magic b"KVGR", uint32 column count, uint32 frame count, float64 sample rate, then
frames x columns float64 values. Column 0 is the trigger velocity of the sample (0 for none), the last
column the expected output, and any columns between are the voice's input signals.

To add a voice: write its generator and add a line to VOICES.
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


def bass_drum(sr, p):
    r = rate_constants(sr)
    k, glide_c = r["k"], r["level"]
    F = p["tune"] + 0.5
    u = 1.0 - p["tone"] * p["tone"]
    a_lp = math.exp(-2.0 * math.pi * (1600.0 - 1580.0 * u) / sr)
    gain_target = math.pow(16321.433236935407, 1.0 - p["tone"]) * 0.0001838186496918834 + 0.999816181350308
    D = 1.0 - p["decay"] + 0.5
    a_hp, b_hp = one_pole_high_pass(30.0, sr)
    end, hold = Ending(k), Hold(r)
    L = T = 0.0
    count = P = A = Q = c_Q = 0.0
    y = x_prev = z = 0.0
    l1 = b1 = l2 = b2 = 0.0
    out = None
    while True:
        velocity, _ = yield out
        if velocity != 0.0:
            end.start()
            A, count, P, c_Q = velocity * 3.4385, sr * 0.001125, 1.0, 0.006 * k
        L -= (L - p["level"]) * glide_c + EPS
        T -= (T - gain_target) * glide_c + EPS
        s = 0.0
        if end.active:
            if math.trunc(count) == 0 and P != 0.0:
                P = 0.0
            count -= 1.0
            e = (P - Q) * A
            c1 = 2.0 * math.sin(math.pi * 61.34 * F / sr)
            c2 = 2.0 * math.sin(math.pi * 130.0 * F / sr)
            l1, b1 = svf_step(e - D * 0.13 * b1, c1, l1, b1)
            l2, b2 = svf_step(0.5 * e - 0.285 * b2, c2, l2, b2)
            m = 0.5 * min(b2 + 0.1 * e, 1.1) + min(b1 + 0.1 * e, 1.1)
            z = m * (1.0 - a_lp) + a_lp * z + EPS
            Q -= (Q - P) * c_Q + EPS
            s = hold(z)
        s *= 0.2
        y = s * b_hp - b_hp * x_prev + y * a_hp + EPS
        x_prev = s
        end.watch(y)
        out = y * L * T


def snare_drum(sr, p):
    r = rate_constants(sr)
    k, glide_c = r["k"], r["level"]
    tone, tune = p["tone"], p["tune"]
    D_t = (math.pow(100.00000220003417, 1.0 - tone) * 0.010101009876539765 - 0.01010100987653858) * 0.0077 - 0.0007
    F_t = ((tune * 0.6660000000000013 + 1.6669999999999985) * tune + 2.662852626261615e-16) * 52.75 - 52.75
    S = p["snappy"]
    c_P = 0.0028 * k
    a_c, b_c = one_pole_high_pass(3000.0, sr)
    a_n = math.exp(-2.0 * math.pi * 3400.0 / sr)
    w = min(2.0 * math.pi * 4100.0, 0.9 * math.pi * sr) / sr
    b0, b1, b2, a1, a2 = band_pass(w, math.sin(w))
    end = Ending(k)
    L = 0.0
    count = 0
    G = A = N = c_N = P = 0.0
    h_c = c_prev = g = h_n = n_prev = 0.0
    x1 = x2 = y1 = y2 = 0.0
    low = band = 0.0
    out = None
    while True:
        velocity, (x,) = yield out
        if velocity != 0.0:
            end.start()
            A = velocity * f32(2.645)
            count, G, N, c_N, P = int(sr * 0.001125), A, 0.0, 0.02 * k, 0.0
        L -= (L - p["level"]) * glide_c + EPS
        if not end.active:
            end.watch(0.0)
            out = 0.0
            continue
        count -= 1
        if count == -1:
            G = 0.0
        h_c = b_c * G - b_c * c_prev + h_c * a_c + EPS
        c_prev = G
        drive = max(h_c * 2.2 * A - 0.07 * band, -1.0)
        c = 2.0 * math.sin(math.pi * (P * 7.7 * 60.0 + 211.0 + F_t) / sr)
        low, band = svf_step(drive, c, low, band)
        if band < -1.0:
            band = (band + 1.0) * 0.5 - 1.0
        tone_part = (1.0 / A) * band
        g = (g - 1.0) * k * -0.2 + g
        if x < 0.0:
            g = 0.0
        n = g * (N - 0.0001) if N > 0.0001 else 0.0
        h_n = b_c * n - b_c * n_prev + h_n * a_n + EPS
        n_prev = n
        zb = b0 * h_n + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + EPS
        x2, x1, y2, y1 = x1, h_n, y1, zb
        o = (-tone_part - 2.0 * zb * S) * 0.7448 * 0.2
        if G == 0.0:
            c_N = (D_t + 0.0008) * k
        P -= (P - G / A) * c_P + EPS
        N -= (N - G) * c_N + EPS
        end.watch(o)
        out = o * L


def tom(pitch_decay, base_hz, depth_hz, gain):
    def voice(sr, p):
        r = rate_constants(sr)
        k, glide_c = r["k"], r["level"]
        R = math.pow(1.7774222400038204, p["tune"]) * 0.7503001200463707 - 0.0003001200472511946
        d = p["decay"]
        D = math.pow(24.99999999995606, 1.0 - d) * 0.010000000000017375 - 1.5827973089844548e-14
        D_n = (math.exp(d * 10.0 * -0.33928985789910066) * 0.0014693877550699854 + 3.0612244943244945e-05) * 0.5
        c_P = pitch_decay * k
        a_c, b_c = one_pole_high_pass(3000.0, sr)
        w = 2.0 * math.pi * 230.0 / sr
        b0, b1, b2, a1, a2 = band_pass(w, math.sin(w) * math.sinh(w * 0.08664339756999316 / math.sin(w)))
        end, hold = Ending(k), Hold(r)
        L = 0.0
        count = 0
        G = A = P = E = E_t = 0.0
        c_E = D_n * k
        h = h_prev = 0.0
        x1 = x2 = y1 = y2 = 0.0
        low = band = 0.0
        out = None
        while True:
            velocity, (x,) = yield out
            if velocity != 0.0:
                end.start()
                A = velocity * f32(2.645)
                count, G, E_t, P = int(0.001125 * sr), A, A, 1.0
                c_E = min(0.2 * r["ratio"], 1.0)
            L -= (L - p["level"]) * glide_c + EPS
            if not end.active:
                end.watch(0.0)
                out = 0.0
                continue
            count -= 1
            if count == -1:
                G = E_t = 0.0
            if G == 0.0:
                c_E = D_n * k
            h = b_c * G - b_c * h_prev + h * a_c + EPS
            h_prev = G
            c = 2.0 * math.sin(math.pi * (base_hz * R + P * depth_hz) / sr)
            low, band = svf_step(h * 6.5 - D * band, c, low, band)
            if band < -1.0:
                band = (band + 1.0) * 0.4 - 1.0
            zb = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + EPS
            x2, x1, y2, y1 = x1, x, y1, zb
            o = (band + zb * 0.15 * E) * gain
            E -= (E - E_t) * c_E + EPS
            P -= P * c_P + EPS
            o = hold(o) * 0.2
            end.watch(o)
            out = o * L

    return voice


def noise(frames):
    """Uniform noise in [-0.75, 0.75) from a 32-bit linear congruential generator."""
    state, values = 12345, []
    for _ in range(frames):
        state = (state * 1664525 + 1013904223) % 2**32
        values.append((state / 2**32 - 0.5) * 1.5)
    return values


# name, generator, parameter names, number of noise inputs
VOICES = [
    ("bassdrum", bass_drum, ("tune", "tone", "decay", "level"), 0),
    ("snaredrum", snare_drum, ("tone", "snappy", "tune", "level"), 1),
    ("lowtom", tom(0.00045, 132.0, 43.0, 1.3645), ("tune", "decay", "level"), 1),
    ("hitom", tom(0.0001, 199.0, 15.0, 0.955), ("tune", "decay", "level"), 1),
]


def render(generator, sr, parameters, inputs):
    voice = generator(sr, {name: PARAMETER_VALUE for name in parameters})
    next(voice)
    rows = []
    for i in range(FRAMES):
        velocity = TRIGGERS.get(i, 0.0)
        sample_inputs = tuple(column[i] for column in inputs)
        rows.append((velocity,) + sample_inputs + (voice.send((velocity, sample_inputs)),))
    return rows


def write_fixture(path, sr, rows):
    with open(path, "wb") as f:
        f.write(b"KVGR" + struct.pack("<IId", len(rows[0]), len(rows), sr))
        for row in rows:
            f.write(struct.pack("<%dd" % len(row), *row))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "voices")
    os.makedirs(folder, exist_ok=True)
    for name, generator, parameters, input_count in VOICES:
        for sr in RATES:
            inputs = [noise(FRAMES) for _ in range(input_count)]
            rows = render(generator, sr, parameters, inputs)
            path = os.path.join(folder, "%s-%d.bin" % (name, int(sr)))
            write_fixture(path, sr, rows)
            peak = max(abs(row[-1]) for row in rows)
            print("%s: peak %.6f" % (os.path.normpath(path), peak))


if __name__ == "__main__":
    main()
