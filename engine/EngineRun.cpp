// The stages of one run. This source is compiled once for each instruction
// set (veltrane_pipeline_objects in cmake/VeltraneBuild.cmake): the build
// names the set, this unit instantiates the pipeline for it alone and the
// engine calls it only on a processor that has the set. Contraction stays off
// in every one, so each computes the exact form's values bit for bit alike.
#include "Engine.h"

#include "Chorus.h"
#include "Cutoff.h"
#include "Lfo.h"
#include "Mixer.h"
#include "Noise.h"
#include "Pitch.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

// Only what follows is compiled for the set: the headers' inline functions
// stay baseline code wherever a copy of them is kept out of line, and take the
// set's instructions where they are inlined here. A standard algorithm given
// a function of this unit is such a copy, which cannot inline the function
// (its instructions are the set's): a call per element. Loops here are
// written out.
#if defined(VELTRANE_PIPELINE_AVX512)
#pragma GCC target("avx512f,fma")
#define VELTRANE_PIPELINE_SET InstructionSet::avx512
#elif defined(VELTRANE_PIPELINE_AVX2)
#pragma GCC target("avx2,fma")
#define VELTRANE_PIPELINE_SET InstructionSet::avx2
#else
#define VELTRANE_PIPELINE_SET InstructionSet::baseline
#endif

namespace veltrane
{
namespace
{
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

// A run's phase increments as the oscillators take them, each times `scale`
// (the sub's is half of oscillator 1's): divided by in the exact form, and in
// the fast form multiplied by their inverses, which phaseRun works out.
struct ExactIncrements
{
    const double* dt;
    double scale;
    ExactIncrement operator[](int i) const noexcept { return { dt[i] * scale }; }
};
struct FastIncrements
{
    const double *dt, *inverse;
    double scale;
    FastIncrement operator[](int i) const noexcept { return { dt[i] * scale, inverse[i] / scale }; }
};

// Whether the amplitude envelope stays at 0 through a run.
bool atZero(const double* level, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (level[i] != 0.0)
            return false;
    return true;
}

// Whether every frame of a run holds the first frame's value, bit for bit.
// A quantity worked out from such values alone is worked out once per run.
template <typename T>
bool holdsStill(const std::vector<T>& values, int n) noexcept
{
    for (int i = 1; i < n; ++i)
        if (std::memcmp(&values[i], &values[0], sizeof(T)) != 0)
            return false;
    return true;
}
} // namespace

// Parameter smoothing of level1, level2, cutoff, res, mix, volume, pw, drive
// and chorus, field by field (no field reads another). A field that one step
// leaves as it is, bit for bit, stays so through any number of steps, and is
// taken as it stands: one at its target, or one the step no longer moves in
// single precision, which is where the step comes to rest short of most
// targets (900 Hz from 1800 Hz rests at 900.0146). Once every field rests,
// their frames stay as the last run left them until a target changes.
template <InstructionSet set>
void Engine::smoothRun(const Params& p, int n) noexcept
{
    struct Field
    {
        float Params::*value;
        std::vector<float> RunArrays::*frames;
    };
    static constexpr Field fields[] = {
        { &Params::level1, &RunArrays::level1 }, { &Params::level2, &RunArrays::level2 },
        { &Params::cutoff, &RunArrays::cutoff }, { &Params::res, &RunArrays::res },
        { &Params::mix, &RunArrays::mix },       { &Params::volume, &RunArrays::volume },
        { &Params::pw, &RunArrays::pw },         { &Params::drive, &RunArrays::drive },
        { &Params::chorus, &RunArrays::chorus },
    };
    static_assert(std::size(fields) == std::size(Resting {}.targets));
    float targets[std::size(fields)];
    for (std::size_t j = 0; j < std::size(fields); ++j)
        targets[j] = p.*fields[j].value;
    if (resting.frames >= n && std::memcmp(targets, resting.targets, sizeof targets) == 0)
        return;
    const double a = coefficients.smoothing(smoothingCoefficient, sampleRate);
    bool allRest = true;
    for (const Field& f : fields)
    {
        float value = smoothed.*f.value;
        const float target = p.*f.value;
        float* frames = (run.*f.frames).data();
        float stepped = value;
        smoothToward(stepped, target, a);
        if (std::isfinite(value) && std::memcmp(&stepped, &value, sizeof value) == 0)
        {
            std::fill_n(frames, n, value);
            continue;
        }
        allRest = false;
        for (int i = 0; i < n; ++i)
        {
            smoothToward(value, target, a);
            frames[i] = value;
        }
        smoothed.*f.value = value;
    }
    resting.frames = allRest ? n : 0;
    std::memcpy(resting.targets, targets, sizeof targets);
}

// Note target and arpeggiator and both envelopes, then glide, the LFO phase,
// the noise and the chorus phase: everything that runs on from frame to
// frame without waiting for the signal. The states are held in locals through
// each loop, so that they stay in registers; the envelopes too, unless the
// arpeggiator can retrigger them from within the loop. The fast form takes
// the envelopes in their closed forms where it can; not the glide, whose
// recursion comes to rest a little short of its target, which a closed form
// would not: the pitches would differ for as long as the note is held, and
// the phases drift apart.
template <InstructionSet set>
void Engine::controlRun(const Params& p, int n) noexcept
{
    const double glide = coefficients.glide(approachCoefficient, sampleRate * p.glide);
    const double lfoStep = coefficients.lfoStep(divide, p.rate, sampleRate);
    const double chorusStep = coefficients.chorusStep(divide, chorus::rateHz, sampleRate);
    const Envelope::Rates ampRates = ampEnv.rates(p.attack, p.decay, p.release, sampleRate);
    const Envelope::Rates filterRates = filterEnv.rates(p.fa, p.fd, p.fr, sampleRate);
    double *notes = run.note.data(), *ampLevels = run.ampLevel.data(), *filterLevels = run.filterLevel.data();
    const float ampSustain = p.sustain, filterSustain = p.fs;
    // Each frame's target note goes into `notes`, for the glide below.
    const auto stepEnvelopes = [&](Envelope& amp, Envelope& filter, auto arpeggiated) {
        for (int i = 0; i < n; ++i)
        {
            if constexpr (decltype(arpeggiated)::value)
            {
                updateTarget(p);
                notes[i] = targetNote;
            }
            amp.step(ampRates, ampSustain);
            filter.step(filterRates, filterSustain);
            ampLevels[i] = amp.level;
            filterLevels[i] = filter.level;
        }
    };
    if (p.arp)
    {
        stepEnvelopes(ampEnv, filterEnv, std::true_type {});
        forgetCurves();
    }
    else
    {
        // Without the arpeggiator the target can change only between runs,
        // with a note event, so one update holds for the whole run, and the
        // loop calls nothing: nothing it reads need be read again from memory
        // in each frame.
        updateTarget(p);
        std::fill_n(notes, n, targetNote);
        if (form == MathForm::fast)
        {
            const bool cellStart = cellOffset == 0;
            ampEnv.run(ampRates, ampSustain, ampLevels, n, cellStart);
            filterEnv.run(filterRates, filterSustain, filterLevels, n, cellStart);
        }
        else
        {
            Envelope amp = ampEnv, filter = filterEnv;
            stepEnvelopes(amp, filter, std::false_type {});
            ampEnv = amp;
            filterEnv = filter;
        }
    }

    double note = currentNote, phase = lfoPhase, modulator = chorusPhase;
    std::uint32_t noise = noiseState;
    double *lfo = run.lfo.data(), *noises = run.noise.data(), *angles = run.chorusSines.data();
    std::uint32_t* noiseStates = run.noiseState.data();
    for (int i = 0; i < n; ++i)
    {
        note += (notes[i] - note) * glide;
        notes[i] = note;
        phase = frac(phase + lfoStep);
        lfo[i] = phase;
        noise = nextNoiseState(noise);
        noiseStates[i] = noise;
        modulator = frac(modulator + chorusStep);
        angles[n + i] = modulator; // the chorus phase, until the angles below
    }
    for (int i = 0; i < n; ++i)
    {
        noises[i] = noiseValue(noiseStates[i]);
        angles[i] = chorus::leftAngle(angles[n + i]);
        angles[n + i] = chorus::rightAngle(angles[n + i]);
    }
    if (form == MathForm::fast && (cellOffset == 0 || !tapRotation.isAnchored()))
    {
        double first[2] = { angles[0], angles[n] };
        math->sin(first, first, 2);
        tapRotation.anchorAt(cellOffset, first[0], first[1]);
    }
    currentNote = note;
    lfoPhase = phase;
    chorusPhase = modulator;
    noiseState = noise;
}

// The LFO's phases become its values.
template <InstructionSet set>
void Engine::lfoRun(const Params& p, int n) noexcept
{
    double* lfo = run.lfo.data();
    if (!lfoHeard(p))
        std::fill_n(lfo, n, 0.0);
    else if (lfoIsSine(p.lfowave))
    {
        for (int i = 0; i < n; ++i)
            lfo[i] = cycleAngle(lfo[i]);
        math->sin(lfo, lfo, n);
    }
    else
        for (int i = 0; i < n; ++i)
            lfo[i] = lfoShape(lfo[i], p.lfowave);
}

// Base pitch, both increments, phase advance with hard sync, sub phase.
template <InstructionSet set>
void Engine::phaseRun(const Params& p, int n) noexcept
{
    const bool steady = holdsStill(run.note, n) && holdsStill(run.lfo, n);
    const int frames = steady ? 1 : n; // those whose pitch is worked out
    double* power = run.increment1.data(); // 2^(s/12), before it becomes the increment
    for (int i = 0; i < frames; ++i)
        power[i] = baseOctaves(semitonesFromA4(p, run.note[i], pitchBend, run.lfo[i]));
    coefficients.pitchPower(math->exp2, power, power, frames);

    // the ratios are keyed on every field they read
    const double ratio1 = coefficients.ratio1([&p](double, double) { return osc1Ratio(p); }, p.tune1, p.range1);
    const double ratio2 = coefficients.ratio2([&p](double, double, double, double) { return osc2Ratio(p); }, p.semi,
                                              p.detune, p.tune2, p.range2);
    if (form == MathForm::fast)
    {
        // While the pitch moves, one division per frame instead of four: the
        // increments as f0 times the ratios per sample, their inverses from 1 / f0.
        const double perSample1 = ratio1 / sampleRate, perSample2 = ratio2 / sampleRate;
        const double samples1 = sampleRate / ratio1, samples2 = sampleRate / ratio2;
        for (int i = 0; i < frames; ++i)
        {
            const double f0 = a4Hz * power[i];
            const double period = 1.0 / f0;
            run.increment1[i] = std::min(f0 * perSample1, maxIncrement);
            run.increment2[i] = std::min(f0 * perSample2, maxIncrement);
            run.inverse1[i] = run.increment1[i] < maxIncrement ? period * samples1 : 1.0 / maxIncrement;
            run.inverse2[i] = run.increment2[i] < maxIncrement ? period * samples2 : 1.0 / maxIncrement;
        }
        std::fill_n(run.inverse1.begin() + 1, n - frames, run.inverse1[0]);
        std::fill_n(run.inverse2.begin() + 1, n - frames, run.inverse2[0]);
    }
    else
        for (int i = 0; i < frames; ++i)
        {
            const double f0 = a4Hz * power[i];
            run.increment1[i] = phaseIncrement(f0, ratio1, sampleRate);
            run.increment2[i] = phaseIncrement(f0, ratio2, sampleRate);
        }
    std::fill_n(run.increment1.begin() + 1, n - frames, run.increment1[0]);
    std::fill_n(run.increment2.begin() + 1, n - frames, run.increment2[0]);

    double t1 = phase1, t2 = phase2, s = subPhase;
    for (int i = 0; i < n; ++i)
    {
        const double inc1 = run.increment1[i];
        const double inc2 = run.increment2[i];
        t1 += inc1;
        if (t1 >= 1.0)
        {
            t1 -= 1.0;
            if (p.sync)
                t2 = 0.0;
        }
        t2 = frac(t2 + inc2);
        s = frac(s + inc1 * 0.5);
        run.phase1[i] = t1;
        run.phase2[i] = t2;
        run.subPhase[i] = s;
    }
    phase1 = t1;
    phase2 = t2;
    subPhase = s;
}

template <InstructionSet set>
void Engine::sineOscillator(const double* phase, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = cycleAngle(phase[i]);
    math->sin(out, out, n);
}

// One oscillator's values over the run, in a loop of its waveform's own.
template <InstructionSet set, typename Increments>
void Engine::oscillatorWave(int wave, const double* phase, Increments increment, double* out, int n) noexcept
{
    const double* width = run.width.data();
    switch (wave)
    {
    case Wave::saw:
        for (int i = 0; i < n; ++i)
            out[i] = sawWave(phase[i], increment[i]);
        break;
    case Wave::pulse:
        for (int i = 0; i < n; ++i)
            out[i] = pulseWave(phase[i], increment[i], width[i]);
        break;
    case Wave::triangle:
        for (int i = 0; i < n; ++i)
            out[i] = triangleWave(phase[i]);
        break;
    default:
        sineOscillator<set>(phase, out, n);
        break;
    }
}

// Pulse width, both oscillators, sub, noise, mixer and drive: the filter
// input, each worked out over the whole run.
template <InstructionSet set>
void Engine::oscillatorRun(const Params& p, int n) noexcept
{
    double* width = run.width.data();
    for (int i = 0; i < n; ++i)
        width[i] = pulseWidth(run.pw[i], p.pwm, run.lfo[i]);
    const double *inc1 = run.increment1.data(), *inc2 = run.increment2.data();
    if (form == MathForm::fast)
    {
        const double *inverse1 = run.inverse1.data(), *inverse2 = run.inverse2.data();
        voiceRun<set>(p, FastIncrements { inc1, inverse1, 1.0 }, FastIncrements { inc2, inverse2, 1.0 },
                      FastIncrements { inc1, inverse1, 0.5 }, n);
    }
    else
        voiceRun<set>(p, ExactIncrements { inc1, 1.0 }, ExactIncrements { inc2, 1.0 }, ExactIncrements { inc1, 0.5 },
                      n);
}

template <InstructionSet set, typename Increments>
void Engine::voiceRun(const Params& p, Increments one, Increments two, Increments sub, int n) noexcept
{
    oscillatorWave<set>(p.wave1, run.phase1.data(), one, run.osc1.data(), n);
    oscillatorWave<set>(p.wave2, run.phase2.data(), two, run.osc2.data(), n);
    const double *o1 = run.osc1.data(), *o2 = run.osc2.data(), *noise = run.noise.data();
    const double* subPhases = run.subPhase.data();
    const float *mix = run.mix.data(), *level1 = run.level1.data(), *level2 = run.level2.data();
    const float* drive = run.drive.data();
    double* input = run.filterInput.data();
    for (int i = 0; i < n; ++i)
    {
        const MixerGains gains = mixerGains(mix[i]);
        const double sum = o1[i] * gains.osc1 * level1[i] + o2[i] * gains.osc2 * level2[i]
                           + subSquare(subPhases[i], sub[i]) * p.sub + noise[i] * p.noise + p.ring * o1[i] * o2[i];
        input[i] = driveArgument(sum, drive[i]);
    }
    math->tanh(input, input, n);
}

// Cutoff from envelope, LFO and key tracking, then the stages' gain.
template <InstructionSet set>
void Engine::coefficientRun(const Params& p, int n) noexcept
{
    const bool steady = holdsStill(run.note, n) && holdsStill(run.filterLevel, n) && holdsStill(run.lfo, n)
                        && holdsStill(run.cutoff, n);
    const int frames = steady ? 1 : n; // those whose cutoff is worked out
    double* g = run.gain.data(); // 2^E, then the prewarped angle, then the gain
    for (int i = 0; i < frames; ++i)
        g[i] = cutoffOctaves(p, run.filterLevel[i], run.lfo[i], keyTrackOctaves(run.note[i], p.keytrack));
    coefficients.cutoffPower(math->exp2, g, g, frames);
    for (int i = 0; i < frames; ++i)
        g[i] = prewarpAngle(limitCutoff(run.cutoff[i] * g[i], sampleRate), sampleRate);
    coefficients.integratorGain(math->tan, g, g, frames);
    std::fill_n(g + 1, n - frames, g[0]);
}

// One or two filter stages, then the output saturation. Each stage's damping
// and normaliser are worked out over the run first, in vector lanes, so that
// the filter's own loop holds only its frame-to-frame chain; in the fast form
// once for the whole run while the cutoff and the resonance hold still. While
// the amplitude envelope is at 0 only the sign of the saturated value can
// reach the output (as the sign of a zero), and tanh keeps the sign of its
// finite argument, so the amplifier takes the argument in its place (and a
// run at 0 throughout needs no tanh).
template <InstructionSet set>
void Engine::filterRun(const Params& p, int n, bool silent) noexcept
{
    const bool fast = form == MathForm::fast;
    const bool still = fast && holdsStill(run.gain, n) && holdsStill(run.res, n);
    const int frames = still ? 1 : n; // those whose coefficients are worked out
    const double* gain = run.gain.data();
    const float* res = run.res.data();
    double *k1 = run.damping1.data(), *a1 = run.normaliser1.data();
    double *k2 = run.damping2.data(), *a2 = run.normaliser2.data();
    for (int i = 0; i < frames; ++i)
    {
        k1[i] = damping(res[i]);
        a1[i] = svfNormaliser(gain[i], k1[i]);
    }
    if (p.slope != 0)
        for (int i = 0; i < frames; ++i)
        {
            k2[i] = damping(0.7 * static_cast<double>(res[i]));
            a2[i] = svfNormaliser(gain[i], k2[i]);
        }
    SvfState stage1 = svf1, stage2 = svf2;
    const double* input = run.filterInput.data();
    double* output = run.filterOutput.data();
    const int mode = p.filtermode;
    if (fast)
    {
        // the state steps, in lanes, then the chains of the steps alone
        SvfStep *step1 = run.step1.data(), *step2 = run.step2.data();
        for (int i = 0; i < frames; ++i)
            step1[i] = SvfStep::of({ gain[i], k1[i], a1[i] });
        if (p.slope != 0)
            for (int i = 0; i < frames; ++i)
                step2[i] = SvfStep::of({ gain[i], k2[i], a2[i] });
        // `at` maps a frame to its coefficients: the first for a still run,
        // which then stay in registers
        constexpr bool fused = fusesMultiplyAdds(set);
        const auto chains = [&](auto at) {
            if (p.slope == 0)
                for (int i = 0; i < n; ++i)
                    output[i] = step1[at(i)].template advance<fused>(stage1, input[i], k1[at(i)], mode);
            else
                for (int i = 0; i < n; ++i)
                    output[i] = step2[at(i)].template advance<fused>(
                        stage2, step1[at(i)].template advance<fused>(stage1, input[i], k1[at(i)], mode), k2[at(i)],
                        mode);
        };
        if (still)
            chains([](int) { return 0; });
        else
            chains([](int i) { return i; });
    }
    else
        for (int i = 0; i < n; ++i)
        {
            double out = stage1.process(input[i], { gain[i], k1[i], a1[i] }, mode);
            if (p.slope != 0)
                out = stage2.process(out, { gain[i], k2[i], a2[i] }, mode);
            output[i] = out;
        }
    svf1 = stage1;
    svf2 = stage2;
    if (!silent)
        math->tanh(run.filterOutput.data(), run.saturated.data(), n);
}

// Amplifier, then the chorus: the mono sample enters the delay line and two
// taps swept by one slow sine in quadrature are blended with it.
// While the amplitude envelope stays at 0 and the line holds nothing but
// zeros, every sample is a zero: the exact form works out each one's sign,
// which the fast form (zero being zero) leaves to +0, skipping the stage.
template <InstructionSet set>
void Engine::outputRun(const Params& p, float* left, float* right, int n, bool silent) noexcept
{
    const double* level = run.ampLevel.data();
    const auto length = static_cast<int>(delayLine.size());
    const auto start = static_cast<int>(delayWrite);
    const auto advanced = static_cast<std::size_t>(start + n < length ? start + n : start + n - length);
    if (silent && form == MathForm::fast && silentLineFrames >= delayLine.size())
    {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        delayWrite = advanced;
        return;
    }
    double* delays = run.chorusSines.data(); // the angles from controlRun, then their sines
    if (form == MathForm::fast)
        tapRotation.sines(coefficients.chorusStep(divide, chorus::rateHz, sampleRate), cellOffset, delays,
                          delays + n, n);
    else
        math->sin(delays, delays, 2 * n);
    for (int i = 0; i < n; ++i)
    {
        delays[i] = chorus::tapDelay(chorus::leftCentre, delays[i], sampleRate);
        delays[n + i] = chorus::tapDelay(chorus::rightCentre, delays[n + i], sampleRate);
    }
    double* amplified = run.filterOutput.data(); // the filter's output is read for the last time here
    const double *saturated = run.saturated.data(), *lfo = run.lfo.data();
    const float* volume = run.volume.data();
    const bool lfoGain = p.lfodest == LfoDest::amplitude;
    for (int i = 0; i < n; ++i)
    {
        const double filtered = level[i] == 0.0 ? amplified[i] : saturated[i];
        const double gain = lfoGain ? lfoAmplitudeGain(p.lfodepth, lfo[i]) : 1.0;
        amplified[i] = level[i] * filtered * volume[i] * gain;
    }

    // The taps reach further back than a run is long, so the whole run is
    // written into the line before any of its taps is read.
    double* line = delayLine.data();
    const int first = std::min(n, length - start); // frames before the write wraps
    std::copy_n(amplified, first, line + start);
    std::copy_n(amplified + first, n - first, line);
    const float* chorusMix = run.chorus.data();
    for (int i = 0; i < n; ++i)
    {
        const int w = start + i < length ? start + i : start + i - length;
        const double y = amplified[i];
        const double tapL = chorus::tap(line, length, w, delays[i]);
        const double tapR = chorus::tap(line, length, w, delays[n + i]);
        const float c = chorusMix[i];
        const float dry = 1.0f - c;
        left[i] = static_cast<float>(y * dry + tapL * c);
        right[i] = static_cast<float>(y * dry + tapR * c);
    }
    delayWrite = advanced;
    int lastSound = n - 1; // the run's last sample other than zero, if any
    while (lastSound >= 0 && amplified[lastSound] == 0.0)
        --lastSound;
    silentLineFrames = lastSound < 0 ? silentLineFrames + static_cast<std::size_t>(n)
                                     : static_cast<std::size_t>(n - 1 - lastSound);
}

template <InstructionSet set>
void Engine::renderRun(const Params& p, float* left, float* right, int n) noexcept
{
    if (reloadParams)
    {
        smoothed = p;
        reloadParams = false;
        resting.frames = 0;
    }
    smoothRun<set>(p, n);
    controlRun<set>(p, n);
    const bool silent = atZero(run.ampLevel.data(), n); // the amplifier held at 0 throughout
    lfoRun<set>(p, n);
    phaseRun<set>(p, n);
    oscillatorRun<set>(p, n);
    coefficientRun<set>(p, n);
    filterRun<set>(p, n, silent);
    outputRun<set>(p, left, right, n, silent);
}


template void Engine::renderRun<VELTRANE_PIPELINE_SET>(const Params&, float*, float*, int) noexcept;
} // namespace veltrane
