// The host's block size changes nothing: a phrase played through processBlock
// in blocks of any size from 2 to 4096 frames is, bit for bit, the same phrase
// played one frame per block, with each parameter change reaching both at the
// same frame (the start of the block that follows it); in either math form,
// on every instruction set.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int phraseFrames = 24000;

struct Event
{
    int frame;
    juce::MidiMessage message;
};

// Note events, the pedal and the wheel at frames no block size lines up with.
const std::vector<Event>& events()
{
    static const std::vector<Event> list = {
        { 0, juce::MidiMessage::noteOn(1, 40, juce::uint8 { 100 }) },
        { 1203, juce::MidiMessage::noteOn(1, 45, juce::uint8 { 80 }) }, // legato: glides
        { 2999, juce::MidiMessage::pitchWheel(1, 12000) },
        { 5001, juce::MidiMessage::controllerEvent(1, 64, 127) },
        { 6007, juce::MidiMessage::noteOff(1, 40) },
        { 9011, juce::MidiMessage::noteOn(1, 52, juce::uint8 { 60 }) },
        { 12345, juce::MidiMessage::controllerEvent(1, 64, 0) },
        { 14000, juce::MidiMessage::noteOff(1, 45) },
        { 20021, juce::MidiMessage::noteOff(1, 52) },
    };
    return list;
}

struct Automation
{
    int frame;
    const char* id;
    float value;
};

// Smoothing moving across block boundaries, glide, sync, pulse width and LFO
// modulation of every destination, the arpeggiator switched on and off, and
// from frame 16000 a cutoff moving on its own: the glide has ended, the
// filter envelope sustains and the LFO is silent.
const Automation automation[] = {
    { 0, "glide", 0.1f },     { 0, "sync", 1.0f },       { 0, "pwm", 0.6f },       { 0, "wave1", 1.0f },
    { 0, "lfodest", 0.0f },   { 0, "lfodepth", 0.4f },   { 0, "filtermod", 1.0f }, { 0, "rate", 9.0f },
    { 0, "pitch", 0.5f },     { 0, "chorus", 0.5f },     { 0, "fd", 0.02f },     { 3000, "cutoff", 500.0f }, { 3000, "res", 0.8f },
    { 7000, "arp", 1.0f },    { 7000, "tempo", 280.0f }, { 11000, "lfowave", 3.0f }, { 13000, "arp", 0.0f },
    { 13000, "mix", 0.9f },   { 13000, "glide", 0.0f },  { 16000, "cutoff", 4000.0f }, { 16000, "drive", 8.0f },
    { 16000, "lfodepth", 0.0f }, { 16000, "filtermod", 0.0f }, { 16000, "pitch", 0.0f }, { 16000, "pwm", 0.0f },
    { 19000, "lfodest", 2.0f }, { 19000, "lfodepth", 0.5f }, { 21000, "volume", 0.9f },
};

struct Stereo
{
    std::vector<float> left, right;
};

// How the engine renders: the math form and the instruction set.
struct Rendering
{
    veltrane::MathForm form;
    const veltrane::RunFunctions* set;
};

// Plays the phrase in blocks of `block` frames; each parameter change is made
// before the first block starting at or after the first multiple of `grid`
// at or after its frame.
Stereo play(int block, int grid, Rendering rendering)
{
    Processor processor;
    processor.engine.setInstructionSet(rendering.set->set);
    processor.engine.setMathForm(rendering.form);
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    Stereo out { std::vector<float>(phraseFrames), std::vector<float>(phraseFrames) };
    for (int start = 0; start < phraseFrames; start += block)
    {
        const int n = std::min(block, phraseFrames - start);
        for (const Automation& a : automation)
        {
            const int due = (a.frame + grid - 1) / grid * grid;
            if (due >= start && due < start + n)
                setPlain(processor, a.id, a.value);
        }
        for (const Event& e : events())
            if (e.frame >= start && e.frame < start + n)
                midi.addEvent(e.message, e.frame - start);
        buffer.setSize(2, n, false, false, true);
        processor.processBlock(buffer, midi);
        std::memcpy(out.left.data() + start, buffer.getReadPointer(0), sizeof(float) * static_cast<std::size_t>(n));
        std::memcpy(out.right.data() + start, buffer.getReadPointer(1), sizeof(float) * static_cast<std::size_t>(n));
    }
    return out;
}

// Every size up to 48, then sizes around powers of two and some that divide
// nothing; each against one frame per block with the changes at its frames.
std::vector<int> blockSizes()
{
    std::vector<int> sizes;
    for (int n = 2; n <= 48; ++n)
        sizes.push_back(n);
    for (const int n : { 63, 64, 65, 100, 127, 128, 129, 255, 256, 257, 441, 512, 1000, 1023, 1024, 1500, 2048,
                         3000, 4095, 4096 })
        sizes.push_back(n);
    return sizes;
}

// The exact form and the fast form, which the plug-ins play, on every
// instruction set this processor has.
std::vector<Rendering> renderings()
{
    std::vector<Rendering> list;
    const veltrane::VectorSets sets = veltrane::availableVectorSets();
    for (const veltrane::MathForm form : { veltrane::MathForm::exact, veltrane::MathForm::fast })
        for (int s = 0; s < sets.count; ++s)
            list.push_back({ form, sets.sets[s] });
    return list;
}
} // namespace

class BlockSize : public ::testing::TestWithParam<Rendering>
{
};

TEST_P(BlockSize, EveryBlockSizeRendersWhatOneFrameBlocksRender)
{
    std::map<std::vector<int>, Stereo> references; // by the frames the changes land on
    for (const int block : blockSizes())
    {
        std::vector<int> changeFrames;
        for (const Automation& a : automation)
            changeFrames.push_back((a.frame + block - 1) / block * block);
        auto reference = references.find(changeFrames);
        if (reference == references.end())
            reference = references.emplace(changeFrames, play(1, block, GetParam())).first;
        const Stereo got = play(block, block, GetParam());
        const Stereo& want = reference->second;
        int sounding = 0;
        for (std::size_t i = 0; i < got.left.size(); ++i)
        {
            ASSERT_EQ(std::memcmp(&got.left[i], &want.left[i], sizeof(float)), 0)
                << "left, blocks of " << block << ", frame " << i;
            ASSERT_EQ(std::memcmp(&got.right[i], &want.right[i], sizeof(float)), 0)
                << "right, blocks of " << block << ", frame " << i;
            sounding += want.left[i] != 0.0f;
        }
        EXPECT_GT(sounding, phraseFrames * 3 / 4) << "blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(FormsAndSets, BlockSize, ::testing::ValuesIn(renderings()),
                         [](const ::testing::TestParamInfo<Rendering>& rendering) {
                             std::string set = rendering.param.set->name; // test names take no "-"
                             set.erase(std::remove(set.begin(), set.end(), '-'), set.end());
                             return (rendering.param.form == veltrane::MathForm::exact ? "Exact" : "Fast") + set;
                         });
