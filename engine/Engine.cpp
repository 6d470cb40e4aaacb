#include "Engine.h"

#include "Arpeggiator.h"
#include "Chorus.h"
#include "Cutoff.h"
#include "Lfo.h"
#include "Mixer.h"
#include "Noise.h"
#include "Pitch.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace veltrane
{
namespace
{
bool validNote(int note) noexcept { return note >= 0 && note < Engine::numNotes; }

double divide(double a, double b) noexcept { return a / b; }

// The LFO value reaches the sound only through its depths. With every depth
// that applies at zero, each product with the value is a signed zero added to
// a sum that it cannot change (the sums it meets are never -0, or feed exp2 or
// the pulse-width clamp, which treat both zeros alike), so the value need not
// be computed.
bool lfoHeard(const Params& p) noexcept
{
    const bool destinationUsed = p.lfodest == LfoDest::filter || p.lfodest == LfoDest::pitch
                                 || p.lfodest == LfoDest::amplitude;
    return p.pitch != 0.0f || p.filtermod != 0.0f || p.pwm != 0.0f || (destinationUsed && p.lfodepth != 0.0f);
}
} // namespace

void Engine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    delayLine.assign(static_cast<std::size_t>(newSampleRate * 0.08) + 4, 0.0);
    if (heldNotes.capacity() < numNotes)
        heldNotes.reserve(numNotes);
    reset();
}

void Engine::reset() noexcept
{
    phase1 = phase2 = subPhase = lfoPhase = chorusPhase = 0.0;
    currentNote = targetNote = resetNote;
    pitchBend = 0.0;
    arpCountdown = 0.0;
    ampEnv.reset();
    filterEnv.reset();
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(sustained), std::end(sustained), false);
    svf1.reset();
    svf2.reset();
    heldNotes.clear();
    sustainDown = false;
    reloadParams = true;
    arpActive = false;
    delayWrite = 0;
    std::fill(delayLine.begin(), delayLine.end(), 0.0);
}

//==============================================================================
void Engine::retrigger() noexcept
{
    ampEnv.stage = Envelope::Attack;
    filterEnv.stage = Envelope::Attack;
}

void Engine::removeHeld(int note) noexcept
{
    heldNotes.erase(std::remove(heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
}

// After a release: return to the newest key still held, or release both
// envelopes when none is left.
void Engine::releaseTail() noexcept
{
    if (!heldNotes.empty())
    {
        targetNote = heldNotes.back();
        return;
    }
    for (Envelope* e : { &ampEnv, &filterEnv })
        if (e->stage != Envelope::Idle)
            e->stage = Envelope::Release;
}

void Engine::noteOn(int note, int velocity) noexcept
{
    if (!validNote(note))
        return;
    if (velocity == 0)
    {
        noteOff(note);
        return;
    }
    keyDown[note] = true;
    sustained[note] = false;
    removeHeld(note);
    heldNotes.push_back(note); // never beyond the 128 reserved in prepare()
    targetNote = note;
    retrigger();
}

void Engine::noteOff(int note) noexcept
{
    if (!validNote(note))
        return;
    keyDown[note] = false;
    if (sustainDown)
    {
        sustained[note] = true;
        return;
    }
    removeHeld(note);
    releaseTail();
}

void Engine::setSustain(bool down) noexcept
{
    sustainDown = down;
    if (down)
        return;
    for (int note = 0; note < numNotes; ++note)
    {
        if (sustained[note] && !keyDown[note])
        {
            removeHeld(note);
            sustained[note] = false;
        }
    }
    releaseTail();
}

void Engine::allNotesOff() noexcept
{
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(sustained), std::end(sustained), false);
    heldNotes.clear();
    for (Envelope* e : { &ampEnv, &filterEnv })
        if (e->stage != Envelope::Idle)
            e->stage = Envelope::Release;
}

//==============================================================================
void Engine::smoothParams(const Params& p) noexcept
{
    const double a = coefficients.smoothing(smoothingCoefficient, sampleRate);
    smoothToward(smoothed.level1, p.level1, a);
    smoothToward(smoothed.level2, p.level2, a);
    smoothToward(smoothed.cutoff, p.cutoff, a);
    smoothToward(smoothed.res, p.res, a);
    smoothToward(smoothed.mix, p.mix, a);
    smoothToward(smoothed.volume, p.volume, a);
    smoothToward(smoothed.pw, p.pw, a);
    smoothToward(smoothed.drive, p.drive, a);
    smoothToward(smoothed.chorus, p.chorus, a);
}

// The arpeggiator plays the held keys in ascending order, one per sixteenth
// note; the fractional part of the step length carries over.
void Engine::arpStepNote() noexcept
{
    int sorted[numNotes];
    const auto count = static_cast<unsigned>(heldNotes.size());
    std::copy(heldNotes.begin(), heldNotes.end(), sorted);
    std::sort(sorted, sorted + count);
    const auto n = static_cast<unsigned>(arpStep);
    arpStep = static_cast<int>(n + 1u);
    targetNote = sorted[n % count];
    retrigger();
}

void Engine::updateTarget(const Params& p) noexcept
{
    if (!p.arp)
    {
        arpActive = false;
        if (!heldNotes.empty())
            targetNote = heldNotes.back();
        return;
    }
    if (!arpActive)
    {
        arpCountdown = 0.0;
        arpStep = 0;
    }
    arpActive = true;
    if (heldNotes.empty())
        return;
    arpCountdown -= 1.0;
    if (arpCountdown > 0.0)
        return;
    arpStepNote();
    arpCountdown += arpStepLength(p.tempo, sampleRate);
}

// Pitch, phases, oscillators, sub, noise, mixer and drive: the filter input.
double Engine::renderVoice(const Params& p, double lfo) noexcept
{
    const double f0 = coefficients.baseFrequency(baseFrequency, semitonesFromA4(p, currentNote, pitchBend, lfo));
    // the ratios are keyed on every field they read
    const double ratio1 = coefficients.ratio1([&p](double, double) { return osc1Ratio(p); }, p.tune1, p.range1);
    const double ratio2 = coefficients.ratio2([&p](double, double, double, double) { return osc2Ratio(p); }, p.semi,
                                              p.detune, p.tune2, p.range2);
    const double inc1 = coefficients.increment1(phaseIncrement, f0, ratio1, sampleRate);
    const double inc2 = coefficients.increment2(phaseIncrement, f0, ratio2, sampleRate);
    phase1 += inc1;
    if (phase1 >= 1.0)
    {
        phase1 -= 1.0;
        if (p.sync)
            phase2 = 0.0;
    }
    phase2 = frac(phase2 + inc2);
    subPhase = frac(subPhase + inc1 * 0.5);

    const double width = pulseWidth(smoothed.pw, p.pwm, lfo);
    const double o1 = osc(phase1, inc1, p.wave1, width);
    const double o2 = osc(phase2, inc2, p.wave2, width);
    const double sub = subSquare(subPhase, inc1 * 0.5);
    const double noise = nextNoise(noiseState);

    const MixerGains gains = mixerGains(smoothed.mix);
    const double sum = o1 * gains.osc1 * smoothed.level1 + o2 * gains.osc2 * smoothed.level2 + sub * p.sub
                       + noise * p.noise + p.ring * o1 * o2;
    return driveStage(sum, smoothed.drive);
}

// Cutoff from envelope, LFO and key tracking, then one or two filter stages;
// the output saturation follows in saturate().
double Engine::renderFilter(const Params& p, double lfo, double x) noexcept
{
    const double keyOctaves = coefficients.keyTracking(keyTrackOctaves, currentNote, p.keytrack);
    const double octaves = cutoffOctaves(p, filterEnv.level, lfo, keyOctaves);
    const double fc = coefficients.cutoff(cutoffHz, smoothed.cutoff, octaves, sampleRate);
    const double g = coefficients.gain(integratorGain, fc, sampleRate);
    const double k = damping(smoothed.res);
    double out = svf1.process(x, { g, k, coefficients.normaliser1(svfNormaliser, g, k) }, p.filtermode);
    if (p.slope != 0)
    {
        const double k2 = damping(0.7 * static_cast<double>(smoothed.res));
        out = svf2.process(out, { g, k2, coefficients.normaliser2(svfNormaliser, g, k2) }, p.filtermode);
    }
    return out;
}

// tanh of the filter output. While the amplitude envelope is at 0 only the
// sign of the result can reach the output (as the sign of a zero), and tanh
// keeps the sign of its finite argument, so the argument stands in for it.
double Engine::saturate(double filterOutput) const noexcept
{
    return ampEnv.level == 0.0 ? filterOutput : std::tanh(filterOutput);
}

void Engine::renderChorus(double y, float& left, float& right) noexcept
{
    const std::size_t n = delayLine.size();
    const std::size_t w = delayWrite;
    delayLine[w] = y;
    chorusPhase = frac(chorusPhase + coefficients.chorusStep(divide, chorus::rateHz, sampleRate));
    const chorus::TapDelays delays = chorus::tapDelays(chorusPhase, sampleRate);
    const double tapL = chorus::tap(delayLine.data(), n, w, delays.left);
    const double tapR = chorus::tap(delayLine.data(), n, w, delays.right);

    const float c = smoothed.chorus;
    const float dry = 1.0f - c;
    left = static_cast<float>(y * dry + tapL * c);
    right = static_cast<float>(y * dry + tapR * c);
    delayWrite = w + 1 == n ? 0 : w + 1; // w is always below n
}

void Engine::sample(const Params& p, float& left, float& right) noexcept
{
    if (delayLine.empty())
    {
        left = right = 0.0f;
        return;
    }
    if (reloadParams)
    {
        smoothed = p;
        reloadParams = false;
    }
    smoothParams(p);
    updateTarget(p);
    currentNote += (targetNote - currentNote) * coefficients.glide(approachCoefficient, sampleRate * p.glide);
    ampEnv.step(p.attack, p.decay, p.sustain, p.release, sampleRate);
    filterEnv.step(p.fa, p.fd, p.fs, p.fr, sampleRate);
    lfoPhase = frac(lfoPhase + coefficients.lfoStep(divide, p.rate, sampleRate));
    const double lfo = lfoHeard(p) ? lfoShape(lfoPhase, p.lfowave) : 0.0;

    const double x = renderVoice(p, lfo);
    const double filtered = saturate(renderFilter(p, lfo, x));

    const double gain = p.lfodest == LfoDest::amplitude ? lfoAmplitudeGain(p.lfodepth, lfo) : 1.0;
    const double y = ampEnv.level * filtered * smoothed.volume * gain;
    renderChorus(y, left, right);
}
} // namespace veltrane
