"""Reads the WAV files that hosts and veltrane-render write: 32-bit float, or
16/24/32-bit integer PCM, plain or WAVE_FORMAT_EXTENSIBLE."""
import struct
import sys

import numpy as np

PCM, FLOAT, EXTENSIBLE = 1, 3, 0xFFFE


def read(path):
    """(sample rate, frames x channels float64 array in -1..1)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = body
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == EXTENSIBLE:
        tag = struct.unpack("<H", fmt[24:26])[0]  # the sub-format GUID starts with the tag
    width = bits // 8
    samples = samples[:len(samples) // (width * channels) * width * channels]
    if tag == FLOAT and bits == 32:
        frames = np.frombuffer(samples, dtype="<f4").astype(np.float64)
    elif tag == PCM and bits in (16, 32):
        frames = np.frombuffer(samples, dtype=f"<i{width}") / float(1 << (bits - 1))
    elif tag == PCM and bits == 24:
        raw = np.frombuffer(samples, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        frames = ((raw[:, 0] | raw[:, 1] << 8 | raw[:, 2] << 16) << 8 >> 8) / float(1 << 23)
    else:
        sys.exit(f"{path}: format {tag} with {bits} bits is not read here")
    return rate, frames.reshape(-1, channels)
