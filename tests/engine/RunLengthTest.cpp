// Runs change nothing: a phrase rendered in runs of any length gives, bit for
// bit, what rendering it one frame per call gives. The phrase moves whatever
// a run could be tempted to hold still or take in one piece: smoothing that
// is still moving when a run starts, glide, the arpeggiator (with and without
// glide), hard sync, pulse width and LFO modulation of every destination, and
// a cutoff gliding on its own while everything else that the filter gain
// reads holds still.
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using veltrane::Engine;
using veltrane::MathForm;
using veltrane::Params;
using veltrane::RunFunctions;

constexpr double rate = 48000.0;
constexpr int phraseFrames = 72000;

// Something that happens at one frame, before that frame is rendered: a note
// event, a change of the record, or both.
struct Moment
{
    int frame;
    std::function<void(Engine&, Params&)> act;
};

const std::vector<Moment>& moments()
{
    static const std::vector<Moment> list = {
        { 0, [](Engine& e, Params& p) {
              p.glide = 0.15f; p.sync = true; p.wave1 = 0; p.wave2 = 1; p.pwm = 0.7f; p.lfowave = 1; p.lfodest = 0;
              p.lfodepth = 0.5f; p.rate = 5.0f; p.filtermod = 1.0f; p.pitch = 0.3f; p.fd = 0.05f;
              e.noteOn(40, 100);
          } },
        { 4801, [](Engine& e, Params&) { e.noteOn(47, 90); } }, // legato: glides
        { 9000, [](Engine&, Params& p) {
              p.cutoff = 600.0f; p.res = 0.9f; p.mix = 0.8f; p.drive = 6.0f; p.chorus = 0.6f; p.volume = 0.8f;
              p.pw = 0.2f; p.level1 = 0.5f;
          } },
        { 14401, [](Engine& e, Params&) { e.setPitchBend(1.5); } },
        { 19997, [](Engine&, Params& p) {
              p.arp = true; p.tempo = 240.0f; p.lfowave = 0; p.lfodest = 1; p.lfodepth = 0.3f; p.ring = 0.5f;
              p.noise = 0.2f; p.slope = 0; p.filtermode = 2;
          } },
        { 20011, [](Engine& e, Params&) { e.noteOn(52, 70); } },
        // arpeggiated without glide: the pitch rests on each step's note until
        // the next step, which falls within a run
        { 25000, [](Engine&, Params& p) { p.glide = 0.0f; } },
        // the LFO goes quiet and the glide ends, so that only the cutoff moves
        { 30000, [](Engine& e, Params& p) {
              p.arp = false; p.pitch = 0.0f; p.filtermod = 0.0f; p.pwm = 0.0f; p.lfodepth = 0.0f; p.glide = 0.0f;
              p.slope = 1; p.filtermode = 1;
              e.setPitchBend(0.0);
          } },
        { 40000, [](Engine&, Params& p) { p.cutoff = 3000.0f; } },
        { 46000, [](Engine&, Params& p) {
              p.lfowave = 3; p.lfodest = 2; p.lfodepth = 0.7f; p.rate = 11.0f; p.wave1 = 3; p.wave2 = 2; p.sub = 0.6f;
          } },
        { 52000, [](Engine& e, Params&) { e.setSustain(true); e.noteOff(40); } },
        { 56000, [](Engine& e, Params&) { e.noteOff(52); e.noteOff(47); } },
        { 60000, [](Engine& e, Params& p) { e.setSustain(false); p.volume = 0.3f; } },
        { 66000, [](Engine&, Params& p) { p.lfowave = 2; p.lfodest = 0; p.lfodepth = 1.0f; } },
    };
    return list;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Renders the phrase in calls of `length` frames, each cut short where the
// next moment falls (the record holds for a whole call), on the widest
// instruction set unless another is given.
Stereo renderPhrase(int length, MathForm form, const RunFunctions* set = veltrane::availableVectorSets().sets[0])
{
    Engine engine;
    engine.prepare(rate);
    engine.setInstructionSet(set->set);
    engine.setMathForm(form);
    Params p;
    Stereo out { std::vector<float>(phraseFrames), std::vector<float>(phraseFrames) };
    auto next = moments().begin();
    for (int frame = 0; frame < phraseFrames;)
    {
        for (; next != moments().end() && next->frame == frame; ++next)
            next->act(engine, p);
        const int until = next == moments().end() ? phraseFrames : next->frame;
        const int n = std::min(length, until - frame);
        engine.render(p, out.left.data() + frame, out.right.data() + frame, n);
        frame += n;
    }
    return out;
}

const Stereo& frameByFrame()
{
    static const Stereo reference = renderPhrase(1, MathForm::exact);
    return reference;
}

void expectBitIdentical(const Stereo& got, const Stereo& want, int length)
{
    for (std::size_t i = 0; i < got.left.size(); ++i)
    {
        ASSERT_EQ(std::memcmp(&got.left[i], &want.left[i], sizeof(float)), 0)
            << "left, calls of " << length << " frames, frame " << i;
        ASSERT_EQ(std::memcmp(&got.right[i], &want.right[i], sizeof(float)), 0)
            << "right, calls of " << length << " frames, frame " << i;
    }
}

// Every run length up to the longest, then calls that take several runs.
std::vector<int> callLengths()
{
    std::vector<int> lengths;
    for (int n = 2; n <= Engine::maxRun; ++n)
        lengths.push_back(n);
    for (const int n : { Engine::maxRun + 1, 3 * Engine::maxRun - 1, 1000, 4096 })
        lengths.push_back(n);
    return lengths;
}
} // namespace

TEST(RunLength, ThePhraseSoundsAndMovesThroughEverySection)
{
    const Stereo& reference = frameByFrame();
    // each stretch between two moments carries sound, so a comparison of it means something
    for (std::size_t m = 0; m + 1 < moments().size(); ++m)
    {
        int sounding = 0;
        for (int i = moments()[m].frame; i < moments()[m + 1].frame; ++i)
            sounding += reference.left[static_cast<std::size_t>(i)] != 0.0f;
        EXPECT_GT(sounding, (moments()[m + 1].frame - moments()[m].frame) / 2) << "from frame " << moments()[m].frame;
    }
}

// on every instruction set this processor has, against the widest set's frames
TEST(RunLength, ExactFormIsBitIdenticalAtEveryCallLength)
{
    const Stereo& reference = frameByFrame();
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    for (int s = 0; s < sets.count; ++s)
    {
        SCOPED_TRACE(sets.sets[s]->name);
        for (const int length : callLengths())
            expectBitIdentical(renderPhrase(length, MathForm::exact, sets.sets[s]), reference, length);
    }
}

// The fast form, which the plug-ins play, does not depend on the host's block
// size either: on each set, every call length renders that set's own frames.
TEST(RunLength, FastFormIsBitIdenticalAtEveryCallLength)
{
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    for (int s = 0; s < sets.count; ++s)
    {
        SCOPED_TRACE(sets.sets[s]->name);
        const Stereo reference = renderPhrase(1, MathForm::fast, sets.sets[s]);
        for (const int length : callLengths())
            expectBitIdentical(renderPhrase(length, MathForm::fast, sets.sets[s]), reference, length);
    }
}

TEST(RunLength, FastFormStaysWithinAMillionthAtEveryCallLength)
{
    const Stereo& reference = frameByFrame();
    for (const int length : { 1, 3, 8, Engine::maxRun, 4096 })
    {
        const Stereo got = renderPhrase(length, MathForm::fast);
        double worst = 0.0;
        for (std::size_t i = 0; i < got.left.size(); ++i)
            worst = std::max({ worst, std::abs(static_cast<double>(got.left[i]) - reference.left[i]),
                               std::abs(static_cast<double>(got.right[i]) - reference.right[i]) });
        EXPECT_LE(worst, 1e-6) << "calls of " << length << " frames";
    }
}
