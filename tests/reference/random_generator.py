#!/usr/bin/env python3
"""Golden values of the randomizer's generator and of the random sequences built from it.

The generator is MT19937 with its state filled by the recurrence x[i] = 69069 * x[i - 1] mod 2**32 from
the seed (not the initialisation of Python's random module, which this script does not use). Written
here from the published algorithm, apart from the C++ code.

    python3 tests/reference/random_generator.py [output-file]

prints, or writes to the file (default tests/data/random/generator.txt), lines of whitespace-separated
words:

    outputs <seed> <v1> ... <v10>            the first ten tempered outputs
    sequence <clock> <selection> <seed> <instrument> <ranks x16> <kinds x16>
                                             one line per selected instrument after one "Next" from a
                                             generator seeded with the clock: the drawn seed, then for
                                             each step its rank (0-15) and its kind (1 normal, 2 accented)
"""

import os
import sys

MASK = 0xFFFFFFFF
N, M = 624, 397


class MT:
    def __init__(self, seed):
        self.reseed(seed)

    def reseed(self, seed):
        self.mt = [seed & MASK]
        for _ in range(1, N):
            self.mt.append((69069 * self.mt[-1]) & MASK)
        self.i = N

    def twist(self):
        mt = self.mt
        for k in range(N):
            y = (mt[k] & 0x80000000) | (mt[(k + 1) % N] & 0x7FFFFFFF)
            v = mt[(k + M) % N] ^ (y >> 1)
            if y & 1:
                v ^= 0x9908B0DF
            mt[k] = v
        self.i = 0

    def next(self):
        if self.i >= N:
            self.twist()
        y = self.mt[self.i]
        self.i += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & MASK

    def below(self, m):
        limit = MASK - (MASK % m)
        while True:
            v = self.next()
            if v < limit:
                return v % m


def next_sequence(clock, selection):
    """One Next from a generator seeded with clock: the seed it draws, then per selected instrument the
    ranks and kinds of its 16 steps, in the order the draws are made."""
    g = MT(clock)
    seed = g.below(1000000) + 1
    g.reseed(seed)
    tracks = []
    for instrument in selection:
        order = []
        for k in range(16):
            order.insert(g.below(len(order) + 1), k)
        kinds = [1 + g.below(2) for _ in range(16)]
        tracks.append((instrument, order, kinds))
    return seed, tracks


def lines():
    for seed in (1234, 5489):
        g = MT(seed)
        yield "outputs %d %s" % (seed, " ".join(str(g.next()) for _ in range(10)))
    for clock, selection in ((1700000000, [0]), (86400, [0, 7]), (424242, [1, 3, 6])):
        seed, tracks = next_sequence(clock, selection)
        for instrument, ranks, kinds in tracks:
            yield "sequence %d %s %d %d %s %s" % (clock, ",".join(map(str, selection)), seed, instrument,
                                                   " ".join(map(str, ranks)), " ".join(map(str, kinds)))


def main():
    text = "\n".join(lines()) + "\n"
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "random",
                                                             "generator.txt")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
