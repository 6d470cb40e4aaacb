#!/usr/bin/python3
"""Compares a host's rendering of the phrase with veltrane-render's:

  compare.py HOST.wav REFERENCE.wav MAX_OFFSET MIN_CORRELATION MAX_RESIDUAL_DB MAX_GAIN_ERROR

Both at one rate and channel count. The host's take is aligned to the
reference by the first sample above -80 dBFS in each, refined to the best
cross-correlation within 64 samples, and compared over the length both
cover, all channels as one signal. The host's gain (fader, pan law) is
measured by least squares and taken out; what is left, relative to the
reference, is the residual. Prints the offset (host minus reference, in
samples), the gain, the correlation and the residual; fails when the offset
is larger than MAX_OFFSET, the gain further from 1 than MAX_GAIN_ERROR (a
level fault that shows only in a host), or the match worse than the limits."""
import sys

import numpy as np

import wav

ONSET = 1e-4  # -80 dBFS
SEARCH = 64   # samples either side of the onsets' offset


def first_sound(frames, path):
    loud = np.nonzero(np.abs(frames).max(axis=1) > ONSET)[0]
    if len(loud) == 0:
        sys.exit(f"FAILED: {path} is silent")
    return loud[0]


def correlation(a, b):
    return float(np.sum(a * b) / np.sqrt(np.sum(a * a) * np.sum(b * b)))


def main():
    host_path, reference_path = sys.argv[1], sys.argv[2]
    max_offset, min_correlation, max_residual_db = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
    max_gain_error = float(sys.argv[6])
    rate, host = wav.read(host_path)
    reference_rate, reference = wav.read(reference_path)
    if (rate, host.shape[1]) != (reference_rate, reference.shape[1]):
        sys.exit(f"FAILED: {rate} Hz x {host.shape[1]} against {reference_rate} Hz x {reference.shape[1]}")
    if not (np.all(np.isfinite(host)) and np.all(np.isfinite(reference))):
        sys.exit("FAILED: NaN or infinite samples")

    coarse = first_sound(host, host_path) - first_sound(reference, reference_path)
    length = min(len(host) - max(coarse, 0), len(reference) - max(-coarse, 0)) - SEARCH

    def aligned(offset, n):
        h, r = max(offset, 0), max(-offset, 0)
        return host[h:h + n], reference[r:r + n]

    window = min(length, rate)  # the first second decides the alignment
    offset = max(range(coarse - SEARCH, coarse + SEARCH + 1), key=lambda o: correlation(*aligned(o, window)))
    h, r = aligned(offset, length)
    gain = float(np.sum(h * r) / np.sum(r * r))
    residual = h - gain * r
    corr = correlation(h, r)
    residual_energy = np.sum(residual ** 2)
    residual_db = 10 * np.log10(residual_energy / np.sum((gain * r) ** 2)) if residual_energy > 0 else -np.inf
    print(f"offset {offset} samples, gain {gain:.9f} ({20 * np.log10(abs(gain)):+.6f} dB), correlation {corr:.9f}, "
          f"residual {residual_db:.1f} dB over {length} frames"
          + (" (sample for sample identical)" if np.array_equal(h, r) else ""))
    problems = []
    if abs(offset) > max_offset:
        problems.append(f"offset beyond {max_offset} samples")
    if abs(gain - 1) > max_gain_error:
        problems.append(f"gain {gain:.9f} further than {max_gain_error} from 1")
    if corr < min_correlation:
        problems.append(f"correlation below {min_correlation}")
    if residual_db > max_residual_db:
        problems.append(f"residual above {max_residual_db} dB")
    if problems:
        sys.exit("FAILED: " + ", ".join(problems))


if __name__ == "__main__":
    main()
