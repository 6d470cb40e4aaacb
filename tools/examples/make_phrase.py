#!/usr/bin/env python3
"""Writes phrase.mid, the short bass phrase used to try veltrane-render:
a format 1 file, 480 ticks per beat, 120 BPM slowing to 96 BPM in bar 3,
a bass line on channel 2 with legato overlaps, a pitch bend and the pedal."""
import sys

from midi_file import header, tempo, track

PPQ = 480


def note(tick, key, length, channel=1, velocity=100):
    return [(tick, bytes([0x90 | channel, key, velocity])),
            (tick + length, bytes([0x80 | channel, key, 0]))]


conductor = [(0, tempo(120)), (8 * PPQ, tempo(96))]

eighth = PPQ // 2
line = [36, 36, 48, 36, 43, 46, 36, 41, 36, 36, 48, 39, 41, 43, 31, 34]
bass = []
for i, key in enumerate(line):
    # the third note of each group of four slides into the next (legato overlap)
    length = eighth + 60 if i % 4 == 2 else eighth - 40
    bass += note(i * eighth, key, length)
end = len(line) * eighth
bass += [(end, bytes([0xB1, 64, 127]))]          # pedal down
bass += note(end, 36, PPQ)
bass += [(end + PPQ // 2, bytes([0xE1, 0x00, 0x60]))]  # bend up
bass += [(end + PPQ, bytes([0xE1, 0x00, 0x40]))]       # back to centre
bass += [(end + 2 * PPQ, bytes([0xB1, 64, 0]))]        # pedal up

path = sys.argv[1] if len(sys.argv) > 1 else "phrase.mid"
with open(path, "wb") as f:
    f.write(header(1, 2, PPQ) + track(conductor) + track(bass))
