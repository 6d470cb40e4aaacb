#!/usr/bin/python3
"""Writes the short bass phrase the host tests play (phrase.py FILE.mid): a
format 0 file at a steady 120 BPM, 480 ticks per beat, so that a host's own
tempo map puts every event where a MIDI file player does."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "examples"))
from midi_file import header, tempo, track  # noqa: E402

PPQ = 480
BPM = 120

# (start beat, length in beats, key, velocity, channel 0-15): staccato, legato
# overlaps (which glide), accents, and notes on channels 10 and 16.
NOTES = [
    (0.5, 0.4, 36, 100, 0),
    (0.75, 0.2, 36, 60, 0),
    (1.0, 0.6, 48, 127, 0),
    (1.5, 0.45, 43, 90, 0),
    (2.0, 0.25, 39, 1, 0),
    (2.5, 1.0, 41, 110, 15),
    (3.25, 0.5, 46, 80, 9),
    (4.0, 1.5, 31, 100, 9),
]

# Other messages a host passes on, at (beat, bytes): the processor acts on
# some and must ignore the rest.
OTHERS = [
    # All Sound Off first: an instrument with free-running oscillators then
    # plays the same whatever it did before the phrase.
    (0.0, bytes([0xB0, 120, 0])),
    (1.5, bytes([0xD0, 90])),                             # channel pressure
    (1.75, bytes([0xA0, 43, 70])),                        # key pressure
    (2.0, bytes([0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7])),  # system exclusive (as stored in a file)
    (3.0, bytes([0xB9, 64, 127])),                        # pedal down on channel 10...
    (4.75, bytes([0xB9, 64, 0])),                         # ...and up while its last note sounds
    (5.5, bytes([0xB0, 7, 0])),                           # a controller the instrument has no use for
]


def midi_file():
    events = [(0, 0, tempo(BPM))]
    for start, length, key, velocity, channel in NOTES:
        events.append((round(start * PPQ), 2, bytes([0x90 | channel, key, velocity])))
        # a note-on of velocity 0 ends the notes on channel 16
        off = bytes([0x90 | channel, key, 0]) if channel == 15 else bytes([0x80 | channel, key, 64])
        events.append((round((start + length) * PPQ), 1, off))
    events += [(round(beat * PPQ), 1, data) for beat, data in OTHERS]
    # at one tick: meta events, then endings and controllers, then note-ons
    events.sort(key=lambda e: e[:2])
    return header(0, 1, PPQ) + track([(tick, data) for tick, _, data in events])

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: phrase.py FILE.mid")
    with open(sys.argv[1], "wb") as f:
        f.write(midi_file())
