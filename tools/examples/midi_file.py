"""Standard MIDI file pieces shared by the scripts that write our phrases."""
import struct


def var_len(n):
    """A variable-length quantity: 7 bits a byte, the high bit on all but the last."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) pairs, sorted by tick on the way (equal ticks keep
    their order); returns an MTrk chunk ending with End of Track."""
    body = b""
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += var_len(tick - now) + data
        now = tick
    body += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def header(file_format, tracks, ppq):
    return b"MThd" + struct.pack(">IHHH", 6, file_format, tracks, ppq)


def tempo(bpm):
    """A Set Tempo meta event, in microseconds per beat."""
    return b"\xff\x51\x03" + struct.pack(">I", round(60_000_000 / bpm))[1:]
