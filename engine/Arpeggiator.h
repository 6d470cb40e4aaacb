#pragma once

#include <algorithm>

namespace veltrane
{
// Samples per arpeggiator step, a sixteenth note: rate x 60 / d with the
// divisor d = 4 x min(tempo, 300) formed in single precision, and d = 80
// below 20 BPM, so the tempo counts as held to 20..300 BPM.
inline double arpStepLength(float tempo, double sampleRate) noexcept
{
    const float divisor = tempo < 20.0f ? 80.0f : 4.0f * std::min(tempo, 300.0f);
    return sampleRate * 60.0 / divisor;
}
} // namespace veltrane
