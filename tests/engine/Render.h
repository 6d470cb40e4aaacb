#pragma once

#include "engine/Engine.h"

#include <cstddef>
#include <vector>

namespace testing_support
{
struct Stereo
{
    std::vector<float> left, right;
};

// A fresh engine prepared at `rate`, with `note` pressed before its first frame.
inline veltrane::Engine playing(int note, double rate = 48000.0)
{
    veltrane::Engine engine;
    engine.prepare(rate);
    engine.noteOn(note, 100);
    return engine;
}

// Renders `frames` frames of one record into a fresh pair of channels.
inline Stereo render(veltrane::Engine& engine, const veltrane::Params& p, int frames)
{
    Stereo out;
    out.left.resize(static_cast<std::size_t>(frames));
    out.right.resize(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < out.left.size(); ++i)
        engine.sample(p, out.left[i], out.right[i]);
    return out;
}

inline void run(veltrane::Engine& engine, const veltrane::Params& p, int frames)
{
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < frames; ++i)
        engine.sample(p, left, right);
}
} // namespace testing_support
