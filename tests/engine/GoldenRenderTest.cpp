// A long, varied phrase rendered through the engine and reduced to one
// checksum of the output bits. The reference was taken from the plain,
// uncached form of every stage; any speed-up must keep it bit for bit.
// (The figure depends on the C library's exp/sin/tan/tanh/exp2; it was taken
// with glibc on x86-64, and arm64 and Windows have figures of their own: see
// below.)
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using veltrane::Engine;
using veltrane::Params;

// glibc 2.36's exp2 on aarch64 rounds 3,267 of the 3,801,127 distinct
// arguments this phrase gives it one unit in the last place apart from
// x86-64's (each result within 0.508 units of the true power); with x86-64's
// results put in for those arguments, an aarch64 build renders x86-64's
// checksum bit for bit. Its tanh, sin, tan and exp agree on every argument.
// MinGW-w64's C library, on Windows x64, rounds some of the phrase's
// distinct arguments apart from glibc's on x86-64: tanh 734,154 of 4,090,694
// (by up to 3 units in the last place), tan 13,406 of 1,238,874 and exp2
// 3,139 of 3,801,068 (by one), and sin 5,369 of 3,718,794, near multiples of
// pi where its x87 fsin keeps little of the tiny result (at most 1e-20 off).
// With glibc's results put in for those arguments, a Windows build renders
// x86-64's checksum bit for bit; as it is, 25,551 of the 4,514,400 samples
// differ, by at most 2.9e-11. sin and exp2 are MinGW-w64's own, linked in;
// tan and tanh are imported from msvcrt.dll, and the figure was taken under
// Wine 8.0, whose msvcrt.dll has its own: Microsoft's may round others.
#if defined(__aarch64__)
constexpr std::uint64_t phraseChecksum = 0x3748c5d7b63a492eull;
#elif defined(_WIN32)
constexpr std::uint64_t phraseChecksum = 0xfb6fa736dc0611e9ull;
#else
constexpr std::uint64_t phraseChecksum = 0x5bba99f352d2d9e1ull;
#endif

// Small deterministic generator so the phrase is the same on every run.
struct Dice
{
    std::uint32_t state = 0x2545F491u;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    template <typename T, std::size_t n>
    T pick(const T (&values)[n]) { return values[next() % n]; }
};

// Each field draws from a short list that includes both ends of its range
// (and, for the indices, one value outside the list).
Params randomPatch(Dice& d)
{
    Params p;
    p.cutoff = d.pick({ 20.0f, 180.0f, 1800.0f, 6000.0f, 18000.0f });
    p.res = d.pick({ 0.0f, 0.25f, 0.8f, 1.0f });
    p.mix = d.pick({ 0.0f, 0.2f, 0.5f, 0.6666667f, 0.9f, 1.0f });
    p.sub = d.pick({ 0.0f, 0.25f, 1.0f });
    p.noise = d.pick({ 0.0f, 0.0f, 0.3f, 1.0f });
    p.ring = d.pick({ 0.0f, 0.0f, 0.5f, 1.0f });
    p.detune = d.pick({ -50.0f, 0.0f, 7.0f, 50.0f });
    p.semi = d.pick({ -12.0f, 0.0f, 7.0f, 12.0f });
    p.pw = d.pick({ 0.05f, 0.3f, 0.5f, 0.95f });
    p.attack = d.pick({ 0.001f, 0.005f, 0.05f });
    p.decay = d.pick({ 0.005f, 0.1f, 0.25f });
    p.sustain = d.pick({ 0.0f, 0.6f, 1.0f });
    p.release = d.pick({ 0.005f, 0.05f, 0.25f });
    p.env = d.pick({ -6.0f, 0.0f, 2.0f, 6.0f });
    p.fa = d.pick({ 0.001f, 0.01f, 0.1f });
    p.fd = d.pick({ 0.005f, 0.3f });
    p.fs = d.pick({ 0.0f, 0.2f, 1.0f });
    p.fr = d.pick({ 0.005f, 0.3f });
    p.rate = d.pick({ 0.05f, 3.0f, 30.0f });
    p.pitch = d.pick({ 0.0f, 0.0f, 0.5f, 2.0f });
    p.filtermod = d.pick({ 0.0f, 0.0f, 1.0f, 4.0f });
    p.pwm = d.pick({ 0.0f, 0.0f, 0.5f, 1.0f });
    p.drive = d.pick({ 1.0f, 3.0f, 12.0f });
    p.chorus = d.pick({ 0.0f, 0.18f, 1.0f });
    p.volume = d.pick({ 0.22f, 1.0f });
    p.glide = d.pick({ 0.0f, 0.025f, 0.3f });
    p.tempo = d.pick({ 10.0f, 120.0f, 173.0f, 400.0f });
    p.tune1 = d.pick({ -24.0f, 0.0f, 0.5f, 24.0f });
    p.tune2 = d.pick({ -24.0f, 0.0f, -3.25f, 24.0f });
    p.level1 = d.pick({ 0.0f, 0.7f, 1.0f });
    p.level2 = d.pick({ 0.0f, 0.7f, 1.0f });
    p.keytrack = d.pick({ -0.5f, 0.0f, 0.5f });
    p.lfodepth = d.pick({ 0.0f, 0.5f, 1.0f });
    p.range1 = d.pick({ 0, 1, 2, 3 });
    p.range2 = d.pick({ 0, 1, 2, 3 });
    p.lfowave = d.pick({ 0, 1, 2, 3, 7 });
    p.lfodest = d.pick({ 0, 1, 2, 5 });
    p.filtermode = d.pick({ 0, 1, 2, 5 });
    p.wave1 = d.pick({ 0, 1, 2, 3, 6 });
    p.wave2 = d.pick({ 0, 1, 2, 3, 6 });
    p.slope = d.pick({ 0, 1 });
    p.sync = d.pick({ false, true });
    p.arp = d.pick({ false, false, true });
    return p;
}

struct Checksum
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a, 64 bit
    long sounding = 0, nonFinite = 0;
    void add(float value)
    {
        sounding += value != 0.0f;
        nonFinite += !std::isfinite(value);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
};

// One scene: a patch, a phrase of notes, pedal, bends and releases, then a
// second patch halfway through so the smoothed fields move. Rendered in calls
// of at most `callFrames` frames, each cut short where an event falls.
void playScene(Engine& engine, Dice& dice, Checksum& sum, int callFrames)
{
    const Params first = randomPatch(dice);
    const Params second = randomPatch(dice);
    const int frames = static_cast<int>(engine.sampleRate * 0.5);
    const int root = 24 + static_cast<int>(dice.next() % 72);
    std::vector<float> left(static_cast<std::size_t>(callFrames)), right(left.size());
    int rendered = 0;
    const auto renderUpTo = [&](int end) {
        while (rendered < end)
        {
            const int n = std::min(end - rendered, callFrames);
            engine.render(rendered < frames / 2 ? first : second, left.data(), right.data(), n);
            for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
            {
                sum.add(left[k]);
                sum.add(right[k]);
            }
            rendered += n;
        }
    };
    for (int i = 0; i < frames; ++i)
    {
        if (i == frames / 2)
            renderUpTo(i);
        const int at = i * 20 / frames; // twenty steps per scene
        if (i == at * frames / 20)
        {
            renderUpTo(i);
            switch (at)
            {
            case 0: engine.noteOn(root, 100); break;
            case 2: engine.noteOn(root + 7, 1); break;
            case 4: engine.setPitchBend(-2.0); break;
            case 5: engine.noteOn(root + 12, 64); break;
            case 6: engine.setSustain(true); break;
            case 7: engine.noteOff(root + 12); break;
            case 8: engine.setPitchBend(1.999755859375); break;
            case 9: engine.noteOff(root + 7); break;
            case 10: engine.noteOn(root + 3, 127); break;
            case 11: engine.setSustain(false); break;
            case 12: engine.setPitchBend(0.0); break;
            case 13: engine.noteOn(root - 5, 90); break;
            case 15: engine.noteOff(root - 5); break;
            case 16: engine.noteOff(root + 3); break;
            case 17: engine.noteOff(root); break;
            default: break;
            }
        }
    }
    renderUpTo(frames);
}
} // namespace

// on every instruction set this processor has: each runs its own build of the
// pipeline, which must not change a bit, whether it renders one frame per call
// or whole spans between events (where its vector loops do the work)
TEST(GoldenRender, LongVariedPhraseKeepsItsChecksum)
{
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    for (int s = 0; s < sets.count; ++s)
        for (const int callFrames : { 1, 4096 })
        {
            SCOPED_TRACE(::testing::Message() << sets.sets[s]->name << ", calls of up to " << callFrames << " frames");
            Engine engine;
            engine.setInstructionSet(sets.sets[s]->set);
            ASSERT_EQ(engine.instructionSet(), sets.sets[s]->set);
            Dice dice;
            Checksum sum;
            for (const double rate : { 44100.0, 48000.0, 96000.0 })
            {
                engine.prepare(rate);
                for (int scene = 0; scene < 24; ++scene)
                {
                    playScene(engine, dice, sum, callFrames);
                    if (scene % 6 == 5)
                        engine.reset();
                    else if (scene % 6 == 2)
                        engine.allNotesOff();
                }
            }
            EXPECT_EQ(sum.nonFinite, 0);
            EXPECT_GT(sum.sounding, 3000000L) << sum.sounding; // most of the 4.5 million samples carry sound
            EXPECT_EQ(sum.hash, phraseChecksum);
        }
}

TEST(GoldenRender, TheWidestSetRunsUnlessAnotherIsChosen)
{
    Engine engine;
    EXPECT_EQ(engine.instructionSet(), veltrane::availableVectorSets().sets[0]->set);
    engine.setInstructionSet(veltrane::InstructionSet::baseline);
    EXPECT_EQ(engine.instructionSet(), veltrane::InstructionSet::baseline);
}

// A set chosen is the whole of what a processor with only that set runs: its
// pipeline and the fast form's math units, chosen before or after the form.
TEST(GoldenRender, AChosenSetBringsItsOwnMathUnits)
{
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    for (int s = 0; s < sets.count; ++s)
    {
        SCOPED_TRACE(sets.sets[s]->name);
        Engine setFirst;
        setFirst.setInstructionSet(sets.sets[s]->set);
        EXPECT_EQ(&setFirst.mathFunctions(), &veltrane::runFunctions(veltrane::MathForm::exact));
        setFirst.setMathForm(veltrane::MathForm::fast);
        EXPECT_EQ(&setFirst.mathFunctions(), sets.sets[s]);

        Engine formFirst;
        formFirst.setMathForm(veltrane::MathForm::fast);
        formFirst.setInstructionSet(sets.sets[s]->set);
        EXPECT_EQ(&formFirst.mathFunctions(), sets.sets[s]);
        formFirst.setMathForm(veltrane::MathForm::exact);
        EXPECT_EQ(&formFirst.mathFunctions(), &veltrane::runFunctions(veltrane::MathForm::exact));
    }
}
