#pragma once

#include "Params.h"

#include <algorithm>
#include <cmath>

namespace veltrane
{
// Key tracking in octaves, (note - 60) x keytrack / 12: the glided note
// without the pitch bend, relative to middle C.
inline double keyTrackOctaves(double note, float keytrack) noexcept { return (note - 60.0) * keytrack / 12.0; }

// Octaves the cutoff moves: env x envLevel + filtermod x L, plus L (4 lfodepth)
// when the LFO drives the filter, plus the key tracking.
inline double cutoffOctaves(const Params& p, double envLevel, double lfo, double keyOctaves) noexcept
{
    double octaves = p.env * envLevel + p.filtermod * lfo;
    if (p.lfodest == LfoDest::filter)
        octaves += lfo * static_cast<double>(4.0f * p.lfodepth);
    return octaves + keyOctaves;
}

// fc = base x 2^octaves held to [20 Hz, 0.2 x rate]: the ceiling keeps the
// filter well below Nyquist.
inline double limitCutoff(double fc, double sampleRate) noexcept
{
    return fc < 20.0 ? 20.0 : std::min(fc, 0.2 * sampleRate);
}

inline double cutoffHz(double base, double octaves, double sampleRate) noexcept
{
    return limitCutoff(base * std::exp2(octaves), sampleRate);
}
} // namespace veltrane
