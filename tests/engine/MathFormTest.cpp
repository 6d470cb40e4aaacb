// The fast form against the exact one: each vectorised function against the
// C library over the inputs the engine gives it, and whole phrases rendered
// both ways. The measured figures are printed.
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using veltrane::Engine;
using veltrane::MathForm;
using veltrane::Params;
using veltrane::RunFunction;
using veltrane::RunFunctions;

// Distance in units in the last place, counted across the sign.
double ulpDistance(double a, double b)
{
    auto ordered = [](double x) {
        std::int64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    return std::abs(static_cast<double>(ordered(a) - ordered(b)));
}

struct FunctionRange
{
    const char* name;
    RunFunction RunFunctions::*function;
    double low, high; // what the engine can give it
    double ulpBound;  // the library's bound plus the C library's own
    // Where the C library's own error is more than an ulp: its absolute
    // size, within which the ulp bound is not asked for (see cSinError).
    double cLibraryError = 0.0;
};

// MinGW-w64's sin is x87's fsin, which reduces its argument by a pi of 66
// bits: near a multiple of pi its result is off by up to 8.9e-21 over the
// range below (at 2 pi), some 1.6e11 ulp of sin(pi)'s 1.2e-16 (measured by
// tools/windows/compare-libm.sh and against glibc's sinl). glibc's sin is
// within an ulp everywhere.
#if defined(_WIN32)
constexpr double cSinError = 1e-20;
#else
constexpr double cSinError = 0.0;
#endif

// tanh: drive 12 times half the loudest mix, and the resonant filter's output;
// sin: 2 pi times a phase, a quarter cycle more for the chorus's right tap;
// tan: pi fc / rate for fc from 20 Hz at the highest rate to 0.2 x rate;
// exp2: the pitch and cutoff octaves.
const FunctionRange ranges[] = {
    { "tanh", &RunFunctions::tanh, -40.0, 40.0, 4.5 },
    { "sin", &RunFunctions::sin, 0.0, 2.5 * veltrane::pi, 4.5, cSinError },
    { "tan", &RunFunctions::tan, veltrane::pi * 20.0 / 768000.0, 0.2 * veltrane::pi, 4.5 },
    { "exp2", &RunFunctions::exp2, -16.0, 16.0, 2.0 },
};
} // namespace

TEST(VectorMath, EachFunctionStaysWithinAFewUlpOfTheCLibrary)
{
    constexpr int points = 1 << 20;
    const RunFunctions& exact = veltrane::runFunctions(MathForm::exact);
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    ASSERT_GE(sets.count, 1);
    EXPECT_EQ(&veltrane::runFunctions(MathForm::fast), sets.sets[0]) << "the widest set is the fast form";
    std::vector<double> in(points), expected(points), got(points);
    for (int s = 0; s < sets.count; ++s)
        for (const auto& r : ranges)
        {
            for (int i = 0; i < points; ++i)
                in[static_cast<std::size_t>(i)] = r.low + (r.high - r.low) * i / (points - 1);
            (exact.*r.function)(in.data(), expected.data(), points);
            (sets.sets[s]->*r.function)(in.data(), got.data(), points);
            double worstUlp = 0.0, worstAbsolute = 0.0;
            for (std::size_t i = 0; i < in.size(); ++i)
            {
                const double apart = std::abs(got[i] - expected[i]);
                if (!(apart <= r.cLibraryError)) // a NaN counts
                    worstUlp = std::max(worstUlp, ulpDistance(got[i], expected[i]));
                worstAbsolute = std::max(worstAbsolute, apart);
            }
            std::printf("%-8s %-5s on [%.3g, %.3g]: at most %.0f ulp, %.3g absolute\n", sets.sets[s]->name, r.name,
                        r.low, r.high, worstUlp, worstAbsolute);
            EXPECT_LE(worstUlp, r.ulpBound) << sets.sets[s]->name << " " << r.name;
        }
}

// A run shorter than a register, or ending in a part of one, gives each value
// exactly as a full register does: the partial register neither reads nor
// writes outside the run.
TEST(VectorMath, EveryRunLengthGivesTheSameValues)
{
    constexpr int n = Engine::maxRun;
    double in[n], whole[n];
    for (int i = 0; i < n; ++i)
        in[i] = 0.37 * (i + 1);
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    for (int s = 0; s < sets.count; ++s)
        for (const auto& r : ranges)
        {
            const RunFunction function = sets.sets[s]->*r.function;
            function(in, whole, n);
            for (int length = 1; length < n; ++length)
            {
                double part[n + 1];
                part[length] = -7.0; // just past the run
                function(in, part, length);
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(part[i], whole[i]) << sets.sets[s]->name << " " << r.name << " length " << length;
                EXPECT_EQ(part[length], -7.0) << sets.sets[s]->name << " " << r.name << " length " << length;
            }
        }
}

namespace
{
struct Patch
{
    const char* name;
    std::function<void(Params&)> set;
};

// Between them every waveform on both oscillators, both slopes, every filter
// mode, resonance 0 and 1, drive 12, sync, ring, noise, the arpeggiator,
// glide, every LFO shape and destination.
const Patch patches[] = {
    { "defaults", [](Params&) {} },
    { "saw+pulse 24 dB low-pass, resonance 1, drive 12",
      [](Params& p) { p.wave1 = 0; p.wave2 = 1; p.slope = 1; p.filtermode = 1; p.res = 1.0f; p.drive = 12.0f; } },
    { "triangle+sine 12 dB band-pass, resonance 0",
      [](Params& p) { p.wave1 = 2; p.wave2 = 3; p.slope = 0; p.filtermode = 0; p.res = 0.0f; p.cutoff = 600.0f; } },
    { "sine+saw high-pass, sync, ring, noise, resonance 1",
      [](Params& p) {
          p.wave1 = 3; p.wave2 = 0; p.filtermode = 2; p.sync = true; p.ring = 1.0f; p.noise = 1.0f; p.res = 1.0f;
          p.semi = 7.0f;
      } },
    { "pulse+triangle, width modulation, triangle LFO to the filter",
      [](Params& p) {
          p.wave1 = 1; p.wave2 = 2; p.pwm = 1.0f; p.lfowave = 1; p.lfodest = 0; p.lfodepth = 1.0f; p.filtermod = 4.0f;
          p.rate = 7.0f; p.res = 0.8f; p.drive = 12.0f;
      } },
    { "arpeggiator, slow glide, pulse LFO to the pitch",
      [](Params& p) {
          p.arp = true; p.tempo = 173.0f; p.glide = 0.3f; p.lfowave = 2; p.lfodest = 1; p.lfodepth = 1.0f;
          p.pitch = 2.0f;
      } },
    { "saw LFO to the amplitude, full chorus, 12 dB band-pass",
      [](Params& p) {
          p.lfowave = 3; p.lfodest = 2; p.lfodepth = 1.0f; p.rate = 30.0f; p.chorus = 1.0f; p.slope = 0;
          p.filtermode = 0; p.res = 1.0f;
      } },
    { "sine LFO to the pitch and filter, key tracking, envelope down, 2 ft",
      [](Params& p) {
          p.lfowave = 0; p.lfodest = 1; p.lfodepth = 0.5f; p.filtermod = 1.0f; p.keytrack = 0.5f; p.env = -6.0f;
          p.range1 = 3; p.range2 = 0; p.tune2 = -3.25f; p.detune = 50.0f; p.cutoff = 18000.0f;
      } },
};

// Plays a phrase on one engine: notes across the keyboard, legato, full bends,
// the pedal, a patch change half way (so the smoothed fields move), all keys
// released and a tail long enough for the release and the chorus to die out.
// Returns both channels, interleaved.
std::vector<float> playPhrase(Engine& engine, const Params& patch, double rate)
{
    Params moved = patch;
    moved.cutoff = patch.cutoff * 0.5f;
    moved.mix = 0.9f;
    moved.volume = 1.0f;
    moved.chorus = 1.0f - patch.chorus;
    const int step = static_cast<int>(rate / 8); // an eighth of a second
    const int steps = 22;
    std::vector<float> left(static_cast<std::size_t>(steps * step)), right(left.size()), out;
    int done = 0;
    auto renderStep = [&](const Params& p) {
        engine.render(p, left.data() + done, right.data() + done, step);
        done += step;
    };
    const int notes[] = { 28, 40, 52, 64, 76, 88, 100, 33 };
    for (const int note : notes)
    {
        engine.noteOn(note, 100);
        renderStep(done < 8 * step ? patch : moved);
        engine.setPitchBend(note % 3 == 0 ? 1.999755859375 : -2.0);
        renderStep(done < 8 * step ? patch : moved);
        if (note == 52)
            engine.setSustain(true);
        if (note != 64 && note != 76)
            engine.noteOff(note); // 64 and 76 stay held: legato over them
        if (note == 88)
            engine.setSustain(false);
    }
    engine.allNotesOff();
    engine.setPitchBend(0.0);
    while (done < steps * step)
        renderStep(moved);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}
} // namespace

TEST(MathForms, FastRenderingStaysWithinAMillionthOfTheExact)
{
    double worstOfAll = 0.0;
    for (const Patch& patch : patches)
    {
        Params p;
        patch.set(p);
        double worst = 0.0;
        const veltrane::VectorSets sets = veltrane::availableVectorSets();
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            Engine exact;
            exact.prepare(rate);
            const std::vector<float> a = playPhrase(exact, p, rate);
            // each set's pipeline: the wider ones fuse the filter's multiply-adds
            for (int s = 0; s < sets.count; ++s)
            {
                SCOPED_TRACE(sets.sets[s]->name);
                Engine fast;
                fast.prepare(rate);
                fast.setMathForm(MathForm::fast);
                fast.setInstructionSet(sets.sets[s]->set);
                const std::vector<float> b = playPhrase(fast, p, rate);
                int sounding = 0;
                for (std::size_t i = 0; i < a.size(); ++i)
                {
                    ASSERT_TRUE(std::isfinite(b[i])) << patch.name << " at " << rate << " Hz";
                    worst = std::max(worst, std::abs(static_cast<double>(a[i]) - b[i]));
                    sounding += a[i] != 0.0f;
                }
                EXPECT_GT(sounding, static_cast<int>(a.size()) * 6 / 10) << patch.name;
                // the last tenth of a second, long after the release: silence, exactly
                const std::size_t tail = static_cast<std::size_t>(rate / 10) * 2;
                for (std::size_t i = a.size() - tail; i < a.size(); ++i)
                {
                    ASSERT_EQ(a[i], 0.0f) << patch.name << " at " << rate << " Hz";
                    ASSERT_EQ(b[i], 0.0f) << patch.name << " at " << rate << " Hz";
                }
            }
        }
        std::printf("%-70s worst difference %.3g\n", patch.name, worst);
        EXPECT_LE(worst, 1e-6) << patch.name;
        worstOfAll = std::max(worstOfAll, worst);
    }
    EXPECT_GT(worstOfAll, 0.0) << "the fast form must be a different evaluation";
}

// After a reset, an engine switched from the fast form to the exact one
// renders bit for bit as one that was exact all along: nothing of the fast
// form is kept, not even the filter gain it worked out for a cutoff that has
// not changed since.
TEST(MathForms, SwitchingToExactKeepsNothingOfTheFastForm)
{
    const RunFunctions& exactMath = veltrane::runFunctions(MathForm::exact);
    const RunFunctions& fastMath = veltrane::runFunctions(MathForm::fast);
    float cutoff = 0.0f; // one whose gain the two forms give differently, so a kept value would show
    for (float c = 1000.0f; c < 3000.0f && cutoff == 0.0f; c += 1.0f)
    {
        const double angle = veltrane::prewarpAngle(c, 48000.0);
        double a = 0.0, b = 0.0;
        exactMath.tan(&angle, &a, 1);
        fastMath.tan(&angle, &b, 1);
        if (a != b)
            cutoff = c;
    }
    ASSERT_NE(cutoff, 0.0f);

    Params p;
    p.cutoff = cutoff;
    p.env = 0.0f; // the cutoff stays put
    Engine always, switched;
    switched.setMathForm(MathForm::fast);
    float left[2][256], right[2][256];
    for (Engine* e : { &always, &switched })
    {
        e->prepare(48000.0);
        e->noteOn(40, 100);
        e->render(p, left[0], right[0], 256);
        e->reset();
    }
    switched.setMathForm(MathForm::exact);
    EXPECT_EQ(switched.mathForm(), MathForm::exact);
    for (int e = 0; e < 2; ++e)
    {
        Engine& engine = e == 0 ? always : switched;
        engine.noteOn(40, 100);
        engine.render(p, left[e], right[e], 256);
    }
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(left[1][i], left[0][i]) << i;
        ASSERT_EQ(right[1][i], right[0][i]) << i;
    }
}

// Between two notes, once the release has ended and the chorus line has
// emptied, every sample is a zero: the exact form works out each one's sign
// (some come out -0), the fast form skips the output stage and gives +0. The
// note after the silence sounds in both, within a millionth of each other.
TEST(MathForms, FastFormSkipsTheOutputStageOfASilenceAndPlaysOnAfterIt)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 96000; // two seconds
    Params p;
    p.chorus = 0.5f;
    std::vector<float> out[2][2];
    for (const MathForm form : { MathForm::exact, MathForm::fast })
    {
        Engine engine;
        engine.prepare(rate);
        engine.setMathForm(form);
        std::vector<float>& left = out[form == MathForm::fast][0];
        std::vector<float>& right = out[form == MathForm::fast][1];
        left.resize(frames);
        right.resize(frames);
        const int noteOff = 9600, nextNote = 72000;
        engine.noteOn(40, 100);
        engine.render(p, left.data(), right.data(), noteOff);
        engine.noteOff(40);
        engine.render(p, left.data() + noteOff, right.data() + noteOff, nextNote - noteOff);
        engine.noteOn(45, 100);
        engine.render(p, left.data() + nextNote, right.data() + nextNote, frames - nextNote);
    }
    const int silence = 48000, nextNote = 72000; // the release ends well before one second
    int negativeZeros = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float exact = out[0][c][static_cast<std::size_t>(i)], fast = out[1][c][static_cast<std::size_t>(i)];
            ASSERT_LE(std::abs(static_cast<double>(exact) - fast), 1e-6) << "frame " << i;
            if (i >= silence && i < nextNote)
            {
                ASSERT_EQ(exact, 0.0f) << "frame " << i;
                negativeZeros += std::signbit(exact);
                ASSERT_FALSE(std::signbit(fast)) << "frame " << i;
            }
        }
    EXPECT_GT(negativeZeros, 0) << "the exact form's silence would not show a skipped stage";
    float loudest = 0.0f;
    for (int i = nextNote; i < frames; ++i)
        loudest = std::max(loudest, std::abs(out[1][0][static_cast<std::size_t>(i)]));
    EXPECT_GT(loudest, 0.01f);
}

// Ten minutes, every modulation moving, played two ways: the arpeggiator
// over held keys (the envelopes step frame by frame) and keys played one
// after another, some legato (the envelopes in their closed forms). The fast
// form's small differences must not build up in the recursions (glide,
// envelopes, phases, filter) over a long render. Under an emulator ten
// minutes take forty times as long: VELTRANE_DRIFT_SECONDS shortens the span
// there (the arm64 build under qemu plays two minutes).
TEST(MathForms, FastFormDoesNotDriftOverALongRender)
{
    constexpr double rate = 48000.0;
    const char* span = std::getenv("VELTRANE_DRIFT_SECONDS");
    const long seconds = span != nullptr ? std::atol(span) : 600;
    ASSERT_GT(seconds, 0) << "VELTRANE_DRIFT_SECONDS=" << span;
    for (const bool arpeggiated : { true, false })
    {
        Params p;
        p.arp = arpeggiated; p.tempo = 137.0f; p.glide = 0.05f; p.sync = true; p.ring = 0.3f; p.noise = 0.2f;
        p.pwm = 0.5f; p.pitch = 0.5f; p.filtermod = 2.0f; p.lfodest = 2; p.lfodepth = 0.5f; p.lfowave = 1;
        p.res = 0.9f; p.drive = 6.0f; p.chorus = 0.5f; p.sustain = 0.8f;
        Engine exact, fast;
        for (Engine* e : { &exact, &fast })
        {
            e->prepare(rate);
            for (const int note : { 33, 40, 45, 52 })
                e->noteOn(note, 100);
        }
        fast.setMathForm(MathForm::fast);
        constexpr int block = 4096;
        std::vector<float> a(2 * block), b(2 * block);
        double worst = 0.0;
        for (long done = 0, blocks = 0; done < static_cast<long>(rate) * seconds; done += block, ++blocks)
        {
            if (!arpeggiated && blocks % 8 == 0) // a key a little under every 0.7 s
                for (Engine* e : { &exact, &fast })
                {
                    const int note = 28 + static_cast<int>(blocks * 7 % 36);
                    e->noteOn(note, 100);
                    if (blocks % 24 != 0) // all but every third key released before the next
                        e->noteOff(note);
                }
            exact.render(p, a.data(), a.data() + block, block);
            fast.render(p, b.data(), b.data() + block, block);
            for (std::size_t i = 0; i < a.size(); ++i)
                worst = std::max(worst, std::abs(static_cast<double>(a[i]) - b[i]));
        }
        std::printf("%s: worst difference over %ld s %.3g\n", arpeggiated ? "arpeggiated" : "played", seconds, worst);
        EXPECT_GT(worst, 0.0);
        EXPECT_LE(worst, 1e-6);
    }
}
