#!/usr/bin/env python3
"""Writes processor/factory-image.txt, Veltrane's factory image, from sounds
described in musical units.

Each sound is given as the values the program decoder should produce; this
script inverts the decoder's curves to the nearest byte. Four blocks (0, 2, 4
and 11) are kept byte for byte as given. Bytes the decoder does not read are 0.

    python3 tools/design-factory-image.py > processor/factory-image.txt
"""
import math

BLOCK_SIZE = 54
SLOPE_BYTE, SLOPE_BIT = 47, 4

# Bytes kept exactly: offset -> byte.
FIXED = {
    0: ("Tritone Pulse Drone", {18: 255, 10: 154, 9: 0, 8: 0, 16: 94, 17: 136, 21: 122, 47: 199, 24: 102, 25: 140,
                                27: 0, 28: 255, 29: 255, 30: 221, 40: 229, 15: 0, 32: 0, 33: 183, 34: 23, 35: 200}),
    2: ("Glassy Pulse Pluck", {18: 255, 10: 0, 9: 0, 8: 0, 16: 125, 17: 0, 21: 123, 47: 145, 24: 102, 25: 171,
                               27: 0, 28: 212, 29: 0, 30: 0, 40: 154, 15: 54, 32: 9, 33: 100, 34: 0, 35: 158}),
    4: ("Closed Sub Thump", {18: 73, 10: 255, 9: 0, 8: 0, 16: 177, 17: 0, 21: 190, 47: 49, 24: 64, 25: 135,
                             27: 0, 28: 255, 29: 0, 30: 15, 40: 37, 15: 0, 32: 0, 33: 110, 34: 0, 35: 27}),
    11: ("Resonant Pulse Hold", {18: 255, 10: 0, 9: 0, 8: 0, 16: 125, 17: 0, 21: 123, 47: 150, 24: 127, 25: 173,
                                 27: 49, 28: 0, 29: 255, 30: 0, 40: 117, 15: 0, 32: 0, 33: 190, 34: 255, 35: 155}),
}

# Values every designed sound starts from; each entry below overrides some.
BASE = dict(mix=0.5, sub=0.3, noise=0.0, ring=0.0, detune=0.0, semi=0, pw=0.5, slope=24, cutoff=600.0, res=0.25,
            attack=0.002, decay=0.6, sustain=0.7, release=0.15, env=2.0, glide=0.0, fa=0.002, fd=0.3, fs=0.2, fr=0.3)

# mix: 0 = silent, 1/3 = saw (OSC 1) alone, 2/3 = saw and pulse, 1 = pulse (OSC 2) alone.
DESIGNED = {
    1: ("Round Sub Bass", dict(mix=0.33, sub=0.8, cutoff=220, res=0.1, env=1.0, decay=1.0, sustain=0.9, fd=0.4)),
    3: ("Fat Detuned Saws", dict(mix=0.6, detune=12, cutoff=900, res=0.3, env=2.5, fd=0.35, sustain=0.8)),
    5: ("Acid Squelch", dict(mix=0.33, sub=0.0, cutoff=300, res=0.85, env=4.5, fd=0.18, fs=0.0, glide=0.08,
                             decay=0.3, sustain=0.7, release=0.05)),
    6: ("Rubber Pluck 12", dict(slope=12, cutoff=90, res=0.5, env=3.5, fd=0.12, fs=0.0, decay=0.35, sustain=0.0,
                                release=0.08)),
    7: ("Square Sub", dict(mix=1.0, pw=0.5, sub=0.7, cutoff=150, res=0.05, env=0.8, sustain=1.0, decay=1.0)),
    8: ("Octave Stack", dict(semi=12, mix=0.66, detune=3, cutoff=1400, env=1.5, fd=0.5, sustain=0.85)),
    9: ("Fifth Growl", dict(semi=7, mix=0.66, res=0.55, cutoff=450, env=3.0, fd=0.25, fs=0.3, sub=0.3)),
    10: ("Noise Thump", dict(noise=0.35, sub=0.8, mix=0.3, slope=12, cutoff=200, env=5.0, fd=0.06, fs=0.0,
                             decay=0.25, sustain=0.0, release=0.06)),
    12: ("Slow Swell", dict(attack=0.6, cutoff=400, env=2.0, fa=1.2, fd=1.0, fs=0.6, sustain=1.0, release=0.8)),
    13: ("Ring Metal", dict(ring=0.6, semi=7, mix=0.5, cutoff=2500, res=0.3, env=-1.5, decay=0.5, sustain=0.4)),
    14: ("Bright Saw", dict(mix=0.33, sub=0.2, cutoff=6000, res=0.2, env=0.0, sustain=0.9)),
    15: ("Portamento Saw", dict(glide=0.35, mix=0.33, cutoff=500, res=0.6, env=2.5, fd=0.5, fs=0.3, sustain=0.9)),
    16: ("Falling Sweep 12", dict(slope=12, cutoff=4000, env=-4.0, fa=0.2, fd=0.8, fs=0.3, sustain=0.9, res=0.35)),
    17: ("Hollow Square Pluck", dict(mix=1.0, slope=12, cutoff=550, res=0.6, env=3.0, fd=0.1, fs=0.0, decay=0.4,
                                    sustain=0.0, release=0.1)),
    18: ("Narrow Pulse Buzz", dict(mix=1.0, pw=0.1, cutoff=1800, res=0.2, env=1.0, sustain=0.9, sub=0.4)),
    19: ("Slow Resonant Rise", dict(cutoff=100, res=0.8, env=5.0, fa=1.5, fd=2.0, fs=0.5, sustain=1.0, decay=1.0)),
    20: ("Dark Drone", dict(cutoff=60, sub=1.0, res=0.6, env=1.0, sustain=1.0, decay=1.0, release=1.5, mix=0.4)),
    21: ("Click Bass", dict(cutoff=3000, env=2.0, fd=0.03, fs=0.0, decay=0.08, sustain=0.0, release=0.03, mix=0.4)),
    22: ("Fourth Bass 12", dict(semi=5, mix=0.55, slope=12, cutoff=1300, env=2.0, res=0.3)),
    23: ("Minor Third Bass", dict(semi=3, mix=0.6, cutoff=800, env=1.5, res=0.2, sub=0.5)),
    24: ("Breathy Swell 12", dict(noise=0.5, attack=0.4, slope=12, cutoff=3200, res=0.3, env=-1.0, sustain=0.9,
                                 release=1.2, mix=0.4)),
    25: ("Pure Sub 12", dict(mix=0.0, sub=1.0, slope=12, cutoff=45, env=0.5, res=0.1, sustain=1.0, decay=1.0)),
    26: ("Ring Bell Bass", dict(ring=1.0, mix=0.2, semi=12, detune=20, cutoff=5000, res=0.2, env=0.5, decay=1.2,
                                sustain=0.0, release=0.6)),
    27: ("Plucked Fifth", dict(semi=7, mix=0.66, cutoff=500, env=3.5, fd=0.15, fs=0.0, decay=0.45, sustain=0.0,
                               release=0.1)),
    28: ("Long Downsweep", dict(cutoff=5000, env=-5.0, fd=1.5, fs=0.2, sustain=0.9, res=0.4, mix=0.66)),
    29: ("Soft Attack Sub", dict(attack=0.12, cutoff=180, sub=0.9, mix=0.4, env=0.6, sustain=1.0, release=0.3)),
    30: ("Resonant Bubble 12", dict(slope=12, cutoff=380, res=0.95, env=3.0, fd=0.09, fs=0.0, decay=0.2,
                                   sustain=0.3, glide=0.05)),
    31: ("Wide Detune", dict(mix=0.66, detune=25, cutoff=1200, env=1.0, res=0.15, sustain=0.9)),
    32: ("Gated Stab", dict(cutoff=2000, env=2.0, fd=0.1, fs=0.0, decay=0.15, sustain=0.0, release=0.005,
                            mix=0.66)),
    33: ("Long Release", dict(decay=2.0, sustain=0.5, release=4.0, cutoff=500, fr=3.0)),
    34: ("Dark Pulse Pluck 12", dict(slope=12, cutoff=100, mix=1.0, pw=0.3, env=2.5, res=0.7, fd=0.2, fs=0.0,
                                    decay=0.5, sustain=0.1)),
    35: ("Open Bright 12", dict(slope=12, cutoff=10000, res=0.1, env=0.0, mix=0.66, sustain=0.8)),
    36: ("Noise Snap 12", dict(noise=0.8, sub=0.5, slope=12, cutoff=2400, env=2.0, fd=0.05, fs=0.0, decay=0.15,
                               sustain=0.0, release=0.05)),
    37: ("Reverse Swell", dict(attack=1.5, decay=3.0, sustain=0.3, fa=2.0, fd=2.0, env=3.0, cutoff=120,
                               release=1.0)),
    38: ("Octave Glide", dict(semi=12, glide=0.6, mix=1.0, sub=0.8, cutoff=1800, res=0.2, env=0.5)),
    39: ("Thin Pulse Fall", dict(sub=0.0, mix=0.8, pw=0.15, env=-2.5, cutoff=4000, res=0.6, fd=0.5, fs=0.0,
                                decay=0.35, sustain=0.2)),
    40: ("Ring Octave Square", dict(ring=0.8, semi=12, mix=1.0, cutoff=2500, res=0.1, env=0.0, attack=0.02,
                                   release=0.4)),
    41: ("Resonant Whistle", dict(res=1.0, cutoff=800, env=0.5, sustain=1.0, decay=1.0, mix=0.33)),
    42: ("Muted Thud", dict(cutoff=60, env=2.0, fd=0.05, fs=0.0, decay=0.3, sustain=0.0, sub=1.0, release=0.05)),
    43: ("Squelch Glide 12", dict(slope=12, cutoff=150, res=0.8, glide=0.15, env=4.0, fd=0.3, fs=0.1)),
    44: ("Wide Pulse Dip", dict(mix=1.0, pw=0.8, detune=5, cutoff=700, res=0.5, env=-1.5, fa=0.05, fd=0.6, fs=0.5,
                               attack=0.03, sustain=0.9)),
    45: ("Slow Filter Drone", dict(fa=4.0, env=6.0, cutoff=40, attack=0.05, sustain=1.0, decay=1.0, fd=3.0, fs=0.8,
                                   res=0.3, release=1.0)),
    46: ("Fifth Stab", dict(semi=7, cutoff=1500, env=1.5, res=0.5, decay=0.12, sustain=0.0, release=0.04,
                            fd=0.08, fs=0.0)),
    47: ("Noise Sweep", dict(noise=1.0, mix=0.33, env=-6.0, cutoff=9000, fd=2.0, fs=0.0, sustain=0.8)),
    48: ("Warm Analog Bass", dict(mix=0.5, detune=6, sub=0.4, cutoff=600, res=0.25, env=2.0, fd=0.4, fs=0.3,
                                  decay=0.6, sustain=0.8, release=0.2)),
    49: ("Ring Glide Growl 12", dict(ring=0.5, glide=0.2, semi=7, slope=12, cutoff=1000, env=2.5, res=0.55)),
}


def byte(x):
    return max(0, min(255, round(x)))


def log_curve(value, base, ratio):
    return byte(255 * math.log(value / base) / math.log(ratio))


def encode(v):
    """The bytes that decode to the sound v."""
    b = [0] * BLOCK_SIZE
    b[18], b[10], b[9], b[8] = (byte(255 * v[k]) for k in ("mix", "sub", "noise", "ring"))
    b[16] = byte((v["detune"] + 50) / 100 * 255)
    b[17] = 21 * v["semi"]
    b[21] = byte((v["pw"] - 0.05) / 0.9 * 255)
    b[25], b[29], b[34] = (byte(255 * v[k]) for k in ("res", "sustain", "fs"))
    x = math.log(v["cutoff"] / 20) / math.log(500)
    if v["slope"] == 24:
        b[SLOPE_BYTE] = SLOPE_BIT
        b[24] = byte(255 * x)
    else:
        b[24] = byte(64 + x * 17340 / 256)
    b[27], b[32] = log_curve(v["attack"], 0.001, 5000), log_curve(v["fa"], 0.001, 5000)
    b[28], b[33] = log_curve(v["decay"], 0.005, 1000), log_curve(v["fd"], 0.005, 1000)
    b[30], b[35] = log_curve(v["release"], 0.005, 1600), log_curve(v["fr"], 0.005, 1600)
    b[40] = byte(128 + v["env"] * 127 / 6)
    b[15] = byte(255 * (v["glide"] / 2) ** (1 / 3))
    return b


def decode(b):
    """What the program decoder makes of a block, for the comment."""
    n = lambda at: b[at] / 255
    slope = 24 if b[SLOPE_BYTE] & SLOPE_BIT else 12
    x = n(24) if slope == 24 else min(1.0, max(0.0, (b[24] - 64) * 256 / 17340))
    return dict(mix=n(18), sub=n(10), noise=n(9), ring=n(8), semi=b[17] // 21, slope=slope, cutoff=20 * 500 ** x,
                res=n(25), attack=0.001 * 5000 ** n(27), decay=0.005 * 1000 ** n(28), sustain=n(29),
                env=max(-6.0, min(6.0, (b[40] - 128) * 6 / 127)), glide=2 * n(15) ** 3)


def summary(v):
    parts = [f"{v['slope']} dB {v['cutoff']:.0f} Hz res {v['res']:.2f} env {v['env']:+.1f} oct",
             f"mix {v['mix']:.2f} sub {v['sub']:.2f}"]
    parts += [f"{k} {v[k]:.2f}" for k in ("noise", "ring") if v[k] > 0]
    if v["semi"]:
        parts.append(f"osc2 +{v['semi']} st")
    parts.append(f"amp A {v['attack']:.3f} D {v['decay']:.2f} S {v['sustain']:.2f}")
    if v["glide"] > 0.001:
        parts.append(f"glide {v['glide']:.2f} s")
    return ", ".join(parts)


def main():
    print("# Veltrane's factory image: 50 blocks of 54 bytes in hex, one block per line,")
    print("# block k being program k + 1. Written by tools/design-factory-image.py; the")
    print("# comment names the sound and says what the decoder reads from it.")
    for k in range(50):
        if k in FIXED:
            name, fixed = FIXED[k]
            b = [fixed.get(at, 0) for at in range(BLOCK_SIZE)]
        else:
            name, overrides = DESIGNED[k]
            b = encode({**BASE, **overrides})
        print(" ".join(f"{x:02x}" for x in b) + f"  # {k:02d} {name}: {summary(decode(b))}")


main()
