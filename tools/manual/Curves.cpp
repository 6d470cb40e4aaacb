#include "ManualData.h"

#include "engine/Engine.h"
#include "engine/Lfo.h"
#include "engine/Noise.h"

#include <cmath>
#include <complex>

// The plots' numbers, from the engine in its exact form at 48 kHz.
namespace manual
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// A prepared engine with one note held.
struct Voice
{
    veltrane::Engine engine;
    float left = 0.0f, right = 0.0f;

    explicit Voice(int note)
    {
        engine.prepare(sampleRate);
        engine.noteOn(note, 100);
    }
    void frames(const veltrane::Params& p, int count)
    {
        for (int i = 0; i < count; ++i)
            engine.sample(p, left, right);
    }
};

constexpr const char* oscWaveNames[] = { "saw", "pulse", "triangle", "sine" };

// An oscillator period of a whole number of frames, so that each harmonic
// falls on one frequency of the transform: 436 frames, 110.09 Hz.
constexpr int periodFrames = 436;
} // namespace

Curves oscillatorWaves()
{
    Curves curves { { "cycle" }, {} };
    for (const char* name : oscWaveNames)
        curves.columns.push_back(name);
    const double increment = 1.0 / periodFrames;
    for (int i = 0; i <= 2 * periodFrames; ++i)
    {
        const double phase = std::fmod(i * increment, 1.0);
        std::vector<double> row { i * increment };
        for (int wave = 0; wave < 4; ++wave)
            row.push_back(veltrane::Engine::osc(phase, increment, wave, 0.5));
        curves.rows.push_back(row);
    }
    return curves;
}

Curves oscillatorSpectra()
{
    Curves curves { { "harmonic" }, {} };
    for (const char* name : oscWaveNames)
        curves.columns.push_back(name);
    const double increment = 1.0 / periodFrames;
    for (int harmonic = 1; harmonic <= 32; ++harmonic)
    {
        std::vector<double> row { static_cast<double>(harmonic) };
        for (int wave = 0; wave < 4; ++wave)
        {
            std::complex<double> sum;
            for (int i = 0; i < periodFrames; ++i)
                sum += veltrane::Engine::osc(i * increment, increment, wave, 0.5)
                       * std::polar(1.0, -2.0 * pi * harmonic * i / periodFrames);
            const double amplitude = 2.0 * std::abs(sum) / periodFrames;
            row.push_back(20.0 * std::log10(std::max(amplitude, 1.0e-6))); // floor at -120 dB
        }
        curves.rows.push_back(row);
    }
    return curves;
}

// White noise through the whole voice at a low level, so that both
// saturation stages stay linear. The response at 60 frequencies from 20 Hz to
// 20 kHz is the sound's spectrum over the noise's own, both taken over
// windows of 8192 frames (Hann, half overlapping) and averaged: the sum of
// Y conj(X) over the sum of |X|^2, which leaves the noise's own ripple out.
// Levels are in dB against the 12 dB low-pass without resonance below 40 Hz.
Curves filterResponses()
{
    constexpr int window = 8192, windows = 63, frequencies = 60;
    std::vector<double> hann(window);
    for (int i = 0; i < window; ++i)
        hann[i] = 0.5 - 0.5 * std::cos(2.0 * pi * i / window);
    std::vector<double> hz(frequencies);
    for (int f = 0; f < frequencies; ++f)
        hz[f] = 20.0 * std::pow(1000.0, f / (frequencies - 1.0));

    const auto power = [&](int mode, int slope, float res) {
        veltrane::Params p;
        p.level1 = p.level2 = p.sub = 0.0f;
        p.noise = 0.02f;
        p.env = 0.0f;
        p.cutoff = 1000.0f;
        p.res = res;
        p.filtermode = mode;
        p.slope = slope;
        p.chorus = 0.0f;
        p.attack = 0.001f;
        p.sustain = 1.0f;
        p.volume = 1.0f;
        Voice voice(60);
        voice.frames(p, 4800); // the attack and the smoothing settle
        const std::size_t length = (windows + 1) * window / 2;
        std::vector<double> noise(length), sound(length);
        for (std::size_t i = 0; i < length; ++i)
        {
            voice.frames(p, 1);
            noise[i] = veltrane::noiseValue(voice.engine.noiseState); // the frame's noise
            sound[i] = voice.left;
        }
        std::vector<double> result(frequencies);
        for (int f = 0; f < frequencies; ++f)
        {
            const auto turn = std::polar(1.0, -2.0 * pi * hz[f] / sampleRate);
            std::complex<double> cross;
            double input = 0.0;
            for (int w = 0; w < windows; ++w)
            {
                std::complex<double> x, y, rotation { 1.0, 0.0 };
                const std::size_t start = static_cast<std::size_t>(w) * window / 2;
                for (int i = 0; i < window; ++i, rotation *= turn)
                {
                    x += noise[start + i] * hann[i] * rotation;
                    y += sound[start + i] * hann[i] * rotation;
                }
                cross += y * std::conj(x);
                input += std::norm(x);
            }
            result[f] = std::norm(cross / input);
        }
        return result;
    };

    const auto reference = power(1, 0, 0.0f);
    double referenceLevel = 0.0;
    int below = 0;
    for (int f = 0; hz[f] < 40.0; ++f, ++below)
        referenceLevel += reference[f];
    referenceLevel /= below;

    Curves curves { { "hz" }, {} };
    std::vector<std::vector<double>> columns { hz };
    constexpr const char* modeNames[] = { "bandpass", "lowpass", "highpass" };
    for (int mode = 0; mode < 3; ++mode)
        for (int slope = 0; slope < 2; ++slope)
            for (const float res : { 0.0f, 0.5f, 0.9f })
            {
                curves.columns.push_back(std::string(modeNames[mode]) + (slope == 0 ? " 12 dB" : " 24 dB") + " res "
                                         + (res == 0.0f ? "0" : res == 0.5f ? "0.5" : "0.9"));
                const auto level = power(mode, slope, res);
                std::vector<double> db(frequencies);
                for (int f = 0; f < frequencies; ++f)
                    db[f] = 10.0 * std::log10(level[f] / referenceLevel);
                columns.push_back(db);
            }
    for (int f = 0; f < frequencies; ++f)
    {
        std::vector<double> row;
        for (const auto& column : columns)
            row.push_back(column[f]);
        curves.rows.push_back(row);
    }
    return curves;
}

// Both envelopes of a note held 0.6 s and then released, sampled every
// millisecond for 1.2 s: at the default settings and at short ones.
Curves envelopes()
{
    veltrane::Params standard;
    veltrane::Params shortSettings;
    shortSettings.attack = shortSettings.fa = 0.001f;
    shortSettings.decay = 0.4f;
    shortSettings.sustain = 0.3f;
    shortSettings.release = 0.08f;
    shortSettings.fd = 0.1f;
    shortSettings.fs = 0.0f;
    shortSettings.fr = 0.05f;

    constexpr int step = 48, held = 600, total = 1200; // in steps of 1 ms
    Curves curves { { "seconds", "amp default", "filter default", "amp short", "filter short" }, {} };
    Voice standardVoice(45), shortVoice(45);
    for (int ms = 0; ms <= total; ++ms)
    {
        curves.rows.push_back({ ms / 1000.0, standardVoice.engine.ampEnv.level, standardVoice.engine.filterEnv.level,
                                shortVoice.engine.ampEnv.level, shortVoice.engine.filterEnv.level });
        if (ms == held)
        {
            standardVoice.engine.noteOff(45);
            shortVoice.engine.noteOff(45);
        }
        standardVoice.frames(standard, step);
        shortVoice.frames(shortSettings, step);
    }
    return curves;
}

// Two cycles of each LFO shape.
Curves lfoShapes()
{
    constexpr int points = 400;
    constexpr const char* names[] = { "sine", "triangle", "pulse", "saw" };
    Curves curves { { "cycle" }, {} };
    for (const char* name : names)
        curves.columns.push_back(name);
    for (int i = 0; i <= points; ++i)
    {
        const double cycle = 2.0 * i / points;
        std::vector<double> row { cycle };
        for (int wave = 0; wave < 4; ++wave)
            row.push_back(veltrane::lfoShape(std::fmod(cycle, 1.0), wave));
        curves.rows.push_back(row);
    }
    return curves;
}

// The pitch, in semitones above the held key, when a key an octave above it
// is pressed, sampled every millisecond, at two glide times.
Curves glides()
{
    constexpr int step = 48, total = 1000;
    constexpr int first = 36, second = 48;
    constexpr float times[] = { 0.1f, 0.5f };
    Curves curves { { "seconds", "glide 0.1 s", "glide 0.5 s" }, {} };
    std::vector<Voice> voices;
    voices.reserve(2);
    veltrane::Params p[2];
    for (int i = 0; i < 2; ++i)
    {
        p[i].glide = times[i];
        voices.emplace_back(first);
        while (std::abs(voices[i].engine.currentNote - first) > 1.0e-4) // the first key's pitch is reached
            voices[i].frames(p[i], step);
        voices[i].engine.noteOn(second, 100);
    }
    for (int ms = 0; ms <= total; ++ms)
    {
        std::vector<double> row { ms / 1000.0 };
        for (int i = 0; i < 2; ++i)
        {
            row.push_back(voices[i].engine.currentNote - first);
            voices[i].frames(p[i], step);
        }
        curves.rows.push_back(row);
    }
    return curves;
}
} // namespace manual
