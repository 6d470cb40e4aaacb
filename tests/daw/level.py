#!/usr/bin/python3
"""Checks a recording's level: level.py FILE silent|sounding

silent:   every sample of every channel below -120 dBFS
sounding: every channel's RMS above -45 dBFS
Both fail on a NaN or infinite sample. Prints each channel's RMS and peak."""
import sys

import numpy as np

import wav

SILENT_PEAK = 1e-6  # -120 dBFS
SOUNDING_RMS = 10 ** (-45 / 20)


def main():
    path, expected = sys.argv[1], sys.argv[2]
    rate, frames = wav.read(path)
    if len(frames) < rate // 2:
        sys.exit(f"FAILED: {path} holds only {len(frames)} frames")
    if not np.all(np.isfinite(frames)):
        sys.exit(f"FAILED: {path} holds NaN or infinite samples")
    rms = np.sqrt(np.mean(frames ** 2, axis=0))
    peak = np.max(np.abs(frames), axis=0)
    with np.errstate(divide="ignore"):
        print(path, " ".join(f"channel {c + 1}: RMS {20 * np.log10(rms[c]):.1f} dBFS, "
                             f"peak {20 * np.log10(peak[c]):.1f} dBFS;" for c in range(len(rms))))
    if expected == "silent" and np.any(peak >= SILENT_PEAK):
        sys.exit("FAILED: sound where there should be none")
    if expected == "sounding" and np.any(rms <= SOUNDING_RMS):
        sys.exit("FAILED: a channel is (nearly) silent where notes play")


if __name__ == "__main__":
    main()
