// What a musician would hear, measured from rendered audio.
#include "Render.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using veltrane::Engine;
using veltrane::Params;

namespace
{
// Oscillator 1 alone as a sine, the filter wide open, no chorus, no glide.
Params pureTone()
{
    Params p;
    p.wave1 = 3;
    // A mix of one third is where Mixer.CrossfadeLaw expects oscillator 1 at full gain and
    // oscillator 2 silent.
    p.mix = 1.0f / 3.0f;
    p.sub = 0.0f;
    // The cutoff is held to a fifth of the rate (9600 Hz at 48 kHz), which is still far above
    // every test tone here.
    p.cutoff = 18000.0f;
    // No filter envelope, so the cutoff stays put while the note starts.
    p.env = 0.0f;
    p.chorus = 0.0f;
    p.glide = 0.0f;
    return p;
}

// Frequency from the first and last rising zero crossings, each placed
// between its two samples by linear interpolation.
double frequencyOf(const std::vector<float>& x, double rate)
{
    // Crossing positions are never negative, so -1 marks "no crossing yet".
    double first = -1.0, last = -1.0;
    // Starting at -1 makes N rising crossings count the N - 1 whole periods between the first and
    // the last, so the input needs at least two of them.
    int periods = -1;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The fraction is how far zero lies from the earlier sample: x[i-1] = -0.2 and x[i] =
            // 0.6 give -0.2 / -0.8 = 0.25, a crossing a quarter of a sample after i - 1.
            last = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - static_cast<double>(x[i]));
            if (first < 0.0)
                first = last;
            ++periods;
        }
    return periods * rate / (last - first);
}

// Root mean square of the samples from `from` on, which skips the onset; `from` must be below the
// size.
double rms(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}
} // namespace

TEST(Sound, Note69SoundsAt440Hz)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Engine engine = testing_support::playing(69, rate);
        // One second of audio at each rate.
        const auto out = testing_support::render(engine, pureTone(), static_cast<int>(rate));
        // The first tenth of a second is dropped so that the onset does not shift the first
        // crossing.
        const std::vector<float> settled(out.left.begin() + static_cast<long>(rate / 10), out.left.end());
        const double cents = 1200.0 * std::log2(frequencyOf(settled, rate) / 440.0);
        // 0.1 cent is about 0.025 Hz at 440 Hz.
        EXPECT_NEAR(cents, 0.0, 0.1) << rate << " Hz";
    }
}

// An octave above the cutoff the second stage adds its own attenuation.
TEST(Sound, TwentyFourDbSlopeCutsAnOctaveAboveMuchMoreThanTwelve)
{
    auto level = [](int slope, float cutoff) {
        // Each level comes from a fresh engine, so one measurement cannot leak filter state into
        // the next.
        Engine engine = testing_support::playing(69); // 440 Hz
        Params p = pureTone();
        p.slope = slope;
        p.res = 0.0f;
        p.cutoff = cutoff;
        // Half a second at 48 kHz, measured after its first tenth.
        return rms(testing_support::render(engine, p, 24000).left, 4800);
    };
    // The level with the filter open, over the level with the cutoff at 220 Hz, one octave below
    // the 440 Hz tone, in dB.
    auto attenuationDb = [&](int slope) { return 20.0 * std::log10(level(slope, 18000.0f) / level(slope, 220.0f)); };
    const double twelve = attenuationDb(0), twentyFour = attenuationDb(1);
    EXPECT_GT(twelve, 10.0);
    // The second stage must add at least 10 dB on top of the 12 dB slope's own cut.
    EXPECT_GT(twentyFour - twelve, 10.0) << "12 dB: " << twelve << " dB, 24 dB: " << twentyFour << " dB";
}

TEST(Sound, ChorusIsMonoAtZeroAndDecorrelatedAtOne)
{
    auto correlation = [](float chorus) {
        Engine engine = testing_support::playing(45);
        Params p;
        p.chorus = chorus;
        // Mix 0 silences both main oscillators and the sub is off, so only the noise sounds.
        p.mix = 0.0f;
        p.sub = 0.0f;
        p.noise = 1.0f;
        p.cutoff = 18000.0f;
        const auto out = testing_support::render(engine, p, 48000);
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (std::size_t i = 4800; i < out.left.size(); ++i)
        {
            lr += static_cast<double>(out.left[i]) * out.right[i];
            ll += static_cast<double>(out.left[i]) * out.left[i];
            rr += static_cast<double>(out.right[i]) * out.right[i];
        }
        // Normalised correlation with the mean left in: 1 for identical channels, near 0 for
        // unrelated ones.
        return lr / std::sqrt(ll * rr);
    };
    // Exact equality: at zero chorus the two channels must carry the same samples.
    EXPECT_EQ(correlation(0.0f), 1.0);
    EXPECT_LT(std::abs(correlation(1.0f)), 0.3);
}

//==============================================================================
namespace
{
// In-place radix-2 transform; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // Bit-reversal reordering: j walks the reversed index by adding one from its top bit down, and
    // each pair is swapped once, when i < j.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly stages of length 2, 4, …, n, each turning the pair (u, v) into u ± w^k v with w =
    // e^(-2πi/len).
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar(1.0, -2.0 * veltrane::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Share of a periodic waveform's energy (in dB) that lies away from its
// harmonics below Nyquist: what aliasing folds back into the audio band.
template <typename Wave>
double aliasDb(Wave wave, double dt)
{
    // 32768 samples, a power of two as fft() needs.
    constexpr std::size_t n = 1 << 15;
    std::vector<std::complex<double>> spectrum(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The window keeps each harmonic's leakage close to its own bin, so that it is not counted
        // as alias.
        const double x = 2.0 * veltrane::pi * static_cast<double>(i) / n; // Blackman-Harris window
        const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        // The phase i·dt is wrapped to [0, 1), and the increment goes along so that the corrected
        // waves can smooth their edges.
        spectrum[i] = wave(veltrane::frac(static_cast<double>(i) * dt), dt) * window;
    }
    fft(spectrum);
    double harmonic = 0.0, alias = 0.0;
    for (std::size_t bin = 0; bin <= n / 2; ++bin)
    {
        // Bin k is k/n cycles per sample, and one harmonic is dt cycles per sample, so dividing by
        // dt gives the harmonic number.
        const double cycles = static_cast<double>(bin) / n / dt; // in harmonics of the fundamental
        // The distance from the nearest harmonic, turned back into bins; anything within 6 bins
        // counts as that harmonic.
        const bool nearHarmonic = std::abs(cycles - std::round(cycles)) * dt * n < 6.0;
        (nearHarmonic ? harmonic : alias) += std::norm(spectrum[bin]);
    }
    return 10.0 * std::log10(alias / harmonic);
}
} // namespace

TEST(Sound, BandLimitedSawAndPulseAliasFarLessThanNaiveOnes)
{
    // About 18 samples per cycle, so only the first nine harmonics lie below Nyquist and every
    // higher one folds back.
    const double dt = 2637.0 / 48000.0; // note 100
    struct Case
    {
        const char* name;
        double (*corrected)(double, double);
        double (*naive)(double, double);
    };
    const Case cases[] = {
        { "saw", [](double t, double dt_) { return Engine::osc(t, dt_, 0, 0.5); },
          [](double t, double) { return 2.0 * t - 1.0; } },
        { "pulse", [](double t, double dt_) { return Engine::osc(t, dt_, 1, 0.5); },
          [](double t, double) { return t < 0.5 ? 1.0 : -1.0; } },
        { "narrow pulse", [](double t, double dt_) { return Engine::osc(t, dt_, 1, 0.2); },
          [](double t, double) { return t < 0.2 ? 1.0 : -1.0; } },
        { "sub square", [](double t, double dt_) { return veltrane::subSquare(t, dt_); },
          [](double t, double) { return t < 0.5 ? 1.0 : -1.0; } },
    };
    for (const auto& c : cases)
    {
        const double corrected = aliasDb(c.corrected, dt), naive = aliasDb(c.naive, dt);
        // Each corrected wave must leave at least 10 dB less energy between the harmonics than its
        // naive form.
        EXPECT_LT(corrected, naive - 10.0) << c.name << ": corrected " << corrected << " dB, naive " << naive << " dB";
    }
}
