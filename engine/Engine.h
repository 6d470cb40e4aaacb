#pragma once

#include "Envelope.h"
#include "Memo.h"
#include "Oscillator.h"
#include "Params.h"
#include "Svf.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrane
{
// The whole voice: note logic, glide, two envelopes, LFO, oscillators, mixer,
// drive, filter, amplifier and stereo chorus, rendered one frame per call.
// Used by one thread at a time; allocates only in prepare().
class Engine
{
public:
    static constexpr int numNotes = 128;
    static constexpr double resetNote = 48.0;
    static constexpr std::uint32_t noiseSeed = 0x13579BDFu;

    double sampleRate = 48000.0;
    double phase1 = 0.0, phase2 = 0.0, subPhase = 0.0, lfoPhase = 0.0, chorusPhase = 0.0;
    double currentNote = resetNote;
    double targetNote = resetNote;
    double pitchBend = 0.0;
    double arpCountdown = 0.0;
    std::uint32_t noiseState = noiseSeed;
    bool sustainDown = false;
    bool keyDown[numNotes] = {};
    bool sustained[numNotes] = {};
    std::vector<int> heldNotes;
    int arpStep = 0;
    Envelope ampEnv;
    Envelope filterEnv;
    SvfState svf1;
    SvfState svf2;
    std::vector<double> delayLine;
    std::size_t delayWrite = 0;
    Params smoothed;
    bool reloadParams = true;
    bool arpActive = false;

    // Per-frame coefficients kept from the frames before: each is evaluated
    // again only when its inputs change, so the sound is bit for bit what
    // evaluating all of them in every frame gives, at a fraction of the cost
    // while a note is held steady.
    struct Coefficients
    {
        Memo<1> smoothing, glide, baseFrequency;
        Memo<2> lfoStep, chorusStep, ratio1, keyTracking, gain, normaliser1, normaliser2;
        Memo<3> increment1, increment2, cutoff;
        Memo<4> ratio2;
    } coefficients;

    void prepare(double newSampleRate);
    void reset() noexcept;

    void noteOn(int note, int velocity) noexcept;
    void noteOff(int note) noexcept;
    void setSustain(bool down) noexcept;
    void allNotesOff() noexcept;
    void setPitchBend(double semitones) noexcept { pitchBend = semitones; }

    void sample(const Params& p, float& left, float& right) noexcept;

    static double osc(double phase, double increment, int wave, double pulseWidth) noexcept
    {
        return veltrane::osc(phase, increment, wave, pulseWidth);
    }

private:
    void smoothParams(const Params& p) noexcept;
    void updateTarget(const Params& p) noexcept;
    void arpStepNote() noexcept;
    void releaseTail() noexcept;
    void retrigger() noexcept;
    void removeHeld(int note) noexcept;
    double renderVoice(const Params& p, double lfo) noexcept;
    double renderFilter(const Params& p, double lfo, double x) noexcept;
    double saturate(double filterOutput) const noexcept;
    void renderChorus(double y, float& left, float& right) noexcept;
};
} // namespace veltrane
