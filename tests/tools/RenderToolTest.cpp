#include "RenderTool.h"
#include "processor/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
std::string parseError(const std::vector<std::string>& args)
{
    render::Options options;
    return render::parseArguments(args, options);
}
} // namespace

TEST(RenderArguments, BadArgumentsAreRejectedWithAClearMessage)
{
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        { {}, "needs an input MIDI file and an output WAV file" },
        { { "in.mid" }, "needs an input MIDI file and an output WAV file" },
        { { "a.mid", "b.wav", "c.wav" }, "too many file names ('c.wav')" },
        { { "--frobnicate", "1", "a.mid", "b.wav" }, "unknown option '--frobnicate'" },
        { { "a.mid", "b.wav", "--rate" }, "--rate needs a value (HZ)" },
        { { "--program", "51", "a.mid", "b.wav" }, "--program needs a program number from 0 to 50, not '51'" },
        { { "--program", "-1", "a.mid", "b.wav" }, "--program needs a program number from 0 to 50, not '-1'" },
        { { "--program", "2.5", "a.mid", "b.wav" }, "--program needs a program number from 0 to 50, not '2.5'" },
        { { "--set", "cutof=100", "a.mid", "b.wav" }, "unknown parameter ID 'cutof'" },
        { { "--set", "cutoff=12k", "a.mid", "b.wav" }, "the value of cutoff is not a number: '12k'" },
        { { "--set", "cutoff=", "a.mid", "b.wav" }, "the value of cutoff is not a number: ''" },
        { { "--set", "cutoff", "a.mid", "b.wav" }, "--set needs ID=VALUE, not 'cutoff'" },
        { { "--rate", "0", "a.mid", "b.wav" }, "--rate needs a whole number of Hz from 1000 to 768000, not '0'" },
        { { "--block", "many", "a.mid", "b.wav" }, "--block needs a block size from 1 to 65536 frames, not 'many'" },
        { { "--tempo", "-3", "a.mid", "b.wav" }, "--tempo needs a number of beats per minute from 1 to 1000, not '-3'" },
        { { "--tail", "nan", "a.mid", "b.wav" }, "--tail needs a number of seconds from 0 to 3600, not 'nan'" },
        { { "--print-params", "a.mid" }, "--print-params takes no file names ('a.mid')" },
        { { "--exact=yes", "a.mid", "b.wav" }, "--exact takes no value" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parseError(c.args), c.message);
        std::ostringstream out, err;
        EXPECT_EQ(render::run(c.args, out, err), 2);
        EXPECT_EQ(err.str(), std::string("veltrane-render: ") + c.message + " (try --help)\n");
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(RenderArguments, EveryOptionIsRead)
{
    render::Options o;
    ASSERT_EQ(render::parseArguments({ "--program", "3", "--state=s.state", "--set", "cutoff=250.5", "in.mid",
                                       "--set", "arp=1", "--rate", "44100", "--block=64", "--tempo", "98.5",
                                       "--tail", "1.5", "--exact", "out.wav" },
                                     o),
              "");
    EXPECT_EQ(o.input, "in.mid");
    EXPECT_EQ(o.output, "out.wav");
    EXPECT_EQ(o.program, 3);
    EXPECT_EQ(o.stateFile, "s.state");
    ASSERT_EQ(o.sets.size(), 2u);
    EXPECT_EQ(o.sets[0], (std::pair<std::string, float> { "cutoff", 250.5f }));
    EXPECT_EQ(o.sets[1], (std::pair<std::string, float> { "arp", 1.0f }));
    EXPECT_EQ(o.rate, 44100.0);
    EXPECT_EQ(o.block, 64);
    EXPECT_EQ(o.tempo, 98.5);
    EXPECT_EQ(o.tail, 1.5);
    EXPECT_TRUE(o.exact);
}

TEST(RenderArguments, HelpDocumentsEveryOption)
{
    std::ostringstream out, err;
    EXPECT_EQ(render::run({ "--help" }, out, err), 0);
    for (const char* option : { "Usage: veltrane-render [options] INPUT.mid OUTPUT.wav", "--program N", "--state FILE",
                                "--set ID=VALUE", "--rate HZ", "--block N", "--tempo BPM", "--tail SECONDS",
                                "--exact", "--print-params" })
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    EXPECT_TRUE(err.str().empty());
}

namespace
{
// The "ID VALUE" lines of a --print-params listing, in their order.
std::vector<std::pair<std::string, float>> printedParameters(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    EXPECT_EQ(render::run(args, out, err), 0) << err.str();
    std::vector<std::pair<std::string, float>> rows;
    std::istringstream lines(out.str());
    std::string id;
    float value = 0.0f;
    while (lines >> id >> value)
        rows.emplace_back(id, value);
    return rows;
}

float printedValue(const std::vector<std::pair<std::string, float>>& rows, const std::string& id)
{
    for (const auto& [name, value] : rows)
        if (name == id)
            return value;
    ADD_FAILURE() << "no line for " << id;
    return 0.0f;
}
} // namespace

TEST(RenderArguments, PrintParamsListsTheSettingsInHostOrderWithoutRendering)
{
    const auto rows = printedParameters({ "--program", "5", "--set", "cutoff=700", "--set", "wave2=3", "--print-params" });
    const auto& ids = parameters::ids();
    ASSERT_EQ(rows.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(rows[i].first, ids[i]);
    EXPECT_EQ(printedValue(rows, "cutoff"), 700.0f);      // --set wins over the program
    EXPECT_EQ(printedValue(rows, "wave2"), 3.0f);         // a choice by its index
    EXPECT_EQ(printedValue(rows, "slope"), 0.0f);         // program 5 is a 12 dB sound
    EXPECT_NEAR(printedValue(rows, "env"), -4.299f, 0.001f);
    EXPECT_NEAR(printedValue(rows, "volume"), 0.22f, 1e-6f); // left at its default

    // The same values as the processor holds after the same steps.
    Processor processor;
    processor.setCurrentProgram(12);
    const auto program12 = printedParameters({ "--print-params", "--program", "12" });
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(program12[i].second, processor.rawValues[i]->load()) << ids[i];

    std::ostringstream out, err;
    EXPECT_EQ(render::run({ "--print-params", "--state", "/no/such/file" }, out, err), 1);
    EXPECT_EQ(err.str(), "veltrane-render: cannot read '/no/such/file': no such file\n");
    EXPECT_TRUE(out.str().empty());
}

//==============================================================================
namespace
{
struct Rendering : ::testing::Test
{
    juce::File dir;

    void SetUp() override
    {
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("veltrane-render-test", "");
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    std::string path(const char* name) const { return dir.getChildFile(name).getFullPathName().toStdString(); }

    // A file at 480 ticks per beat: 120 BPM for two beats (1 s), then 60 BPM,
    // with a note from beat 3 (2 s) to beat 4 (3 s) on channel 5. Format 1
    // keeps the tempo map in a track of its own, format 0 (and 2) put
    // everything in one track.
    std::string writeMidi(const char* name, int extraNote = -1, int format = 1)
    {
        juce::MidiMessageSequence conductor, notes;
        conductor.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
        conductor.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 960);
        notes.addEvent(juce::MidiMessage::noteOn(5, 40, (juce::uint8) 100), 1440);
        notes.addEvent(juce::MidiMessage::noteOff(5, 40), 1920);
        if (extraNote >= 0)
        {
            notes.addEvent(juce::MidiMessage::noteOn(1, extraNote, (juce::uint8) 100), 1440);
            notes.addEvent(juce::MidiMessage::noteOff(1, extraNote), 1900);
        }
        juce::MidiFile file;
        file.setTicksPerQuarterNote(480);
        if (format == 1)
            file.addTrack(conductor);
        else
            notes.addSequence(conductor, 0);
        file.addTrack(notes);
        juce::FileOutputStream stream(dir.getChildFile(name));
        file.writeTo(stream, format);
        return path(name);
    }

    int run(std::vector<std::string> args, std::string* error = nullptr)
    {
        std::ostringstream out, err;
        const int status = render::run(args, out, err);
        if (error != nullptr)
            *error = err.str();
        return status;
    }

    struct Wav
    {
        double rate = 0;
        int bits = 0;
        bool isFloat = false;
        juce::AudioBuffer<float> audio;
    };

    Wav read(const std::string& file)
    {
        Wav wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            juce::WavAudioFormat().createReaderFor(new juce::FileInputStream(juce::File(file)), true));
        if (reader == nullptr)
            return wav;
        wav.rate = reader->sampleRate;
        wav.bits = static_cast<int>(reader->bitsPerSample);
        wav.isFloat = reader->usesFloatingPointData;
        wav.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        reader->read(&wav.audio, 0, wav.audio.getNumSamples(), 0, true, true);
        return wav;
    }

    int filesInDir() const { return dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories); }
};

int firstSounding(const juce::AudioBuffer<float>& audio, int channel)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample(channel, i) != 0.0f)
            return i;
    return -1;
}

bool sameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
}
} // namespace

TEST_F(Rendering, EventsLandOnTheirFrameAcrossATempoChange)
{
    const auto midi = writeMidi("in.mid");
    for (const int block : { 512, 100 })
    {
        ASSERT_EQ(run({ "--set", "chorus=0", "--tail", "0.5", "--block", std::to_string(block), midi, path("out.wav") }), 0);
        const auto wav = read(path("out.wav"));
        EXPECT_EQ(wav.rate, 48000.0);
        EXPECT_EQ(wav.bits, 32);
        EXPECT_TRUE(wav.isFloat);
        ASSERT_EQ(wav.audio.getNumChannels(), 2);
        EXPECT_EQ(wav.audio.getNumSamples(), 3 * 48000 + 24000); // last event at 3 s, then the tail
        EXPECT_EQ(firstSounding(wav.audio, 0), 2 * 48000) << "block " << block;
        EXPECT_EQ(firstSounding(wav.audio, 1), 2 * 48000) << "block " << block;
    }
    ASSERT_EQ(run({ "--rate", "44100", "--tail", "0", "--set", "chorus=0", midi, path("out.wav") }), 0);
    const auto wav = read(path("out.wav"));
    EXPECT_EQ(wav.rate, 44100.0);
    EXPECT_EQ(wav.audio.getNumSamples(), 3 * 44100);
    EXPECT_EQ(firstSounding(wav.audio, 0), 2 * 44100);
    EXPECT_EQ(filesInDir(), 2); // no temporary file left over

    ASSERT_EQ(run({ "--rate", "44100", "--tail", "0", "--set", "chorus=0", writeMidi("zero.mid", -1, 0), path("zero.wav") }), 0);
    EXPECT_TRUE(sameAudio(read(path("zero.wav")).audio, wav.audio));
}

TEST_F(Rendering, DefaultTailEndsAfterHalfASecondOfSilence)
{
    const auto midi = writeMidi("in.mid");
    ASSERT_EQ(run({ midi, path("out.wav") }), 0);
    const auto wav = read(path("out.wav"));
    const int length = wav.audio.getNumSamples();
    EXPECT_GT(length, 3 * 48000 + 24000);
    EXPECT_LT(length, 3 * 48000 + 48000); // a 0.25 s release is silent well within a second
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(wav.audio.getMagnitude(c, length - 24000, 24000), 1.0e-6f);
    EXPECT_GT(wav.audio.getMagnitude(0, length - 24001, 1), 1.0e-6f); // the silence began right there
}

TEST_F(Rendering, SetAppliesAfterStateAndStateAfterProgram)
{
    const auto midi = writeMidi("in.mid");
    {
        Processor saved;
        parameters::setPlainValue(*saved.apvts.getParameter("cutoff"), 300.0f);
        juce::MemoryBlock state;
        saved.getStateInformation(state);
        ASSERT_TRUE(dir.getChildFile("low.state").replaceWithData(state.getData(), state.getSize()));
    }
    auto renderWith = [&](std::vector<std::string> settings) {
        settings.insert(settings.end(), { "--tail", "0.2", midi, path("out.wav") });
        EXPECT_EQ(run(settings), 0);
        return read(path("out.wav")).audio;
    };
    const auto fromState = renderWith({ "--state", path("low.state") });
    EXPECT_TRUE(sameAudio(fromState, renderWith({ "--set", "cutoff=300" })));
    EXPECT_FALSE(sameAudio(fromState, renderWith({})));
    EXPECT_TRUE(sameAudio(renderWith({ "--program", "0", "--state", path("low.state"), "--set", "cutoff=5000" }),
                          renderWith({ "--set", "cutoff=5000" })));
    EXPECT_TRUE(sameAudio(renderWith({ "--set", "cutoff=5000", "--program", "0" }), renderWith({ "--set", "cutoff=5000" })));
}

TEST_F(Rendering, HostTempoDrivesTheArpeggiator)
{
    const auto midi = writeMidi("in.mid", 47);
    auto renderWith = [&](std::vector<std::string> settings) {
        settings.insert(settings.end(), { "--set", "arp=1", "--tail", "0.2", midi, path("out.wav") });
        EXPECT_EQ(run(settings), 0);
        return read(path("out.wav")).audio;
    };
    const auto own = renderWith({});
    EXPECT_TRUE(sameAudio(own, renderWith({ "--tempo", "120" })));
    EXPECT_FALSE(sameAudio(own, renderWith({ "--tempo", "150" })));
    EXPECT_TRUE(sameAudio(renderWith({ "--tempo", "150" }), renderWith({ "--set", "tempo=150" })));
}

TEST_F(Rendering, FailuresLeaveNoOutputBehind)
{
    const auto midi = writeMidi("in.mid");
    const auto formatTwo = writeMidi("two.mid", -1, 2);
    dir.getChildFile("notes.txt").replaceWithText("not MIDI at all");
    dir.getChildFile("old.wav").replaceWithText("keep me");
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        { { path("missing.mid"), path("out.wav") }, "cannot read '" + path("missing.mid") + "': no such file" },
        { { path("notes.txt"), path("out.wav") }, "'" + path("notes.txt") + "' is not a standard MIDI file" },
        { { path("notes.txt"), path("old.wav") }, "'" + path("notes.txt") + "' is not a standard MIDI file" },
        { { formatTwo, path("out.wav") }, "'" + formatTwo + "' is a format 2 MIDI file; only formats 0 and 1 can be played" },
        { { "--state", path("missing.state"), midi, path("out.wav") },
          "cannot read '" + path("missing.state") + "': no such file" },
        { { "--state", path("notes.txt"), midi, path("out.wav") },
          "'" + path("notes.txt") + "' is not a Veltrane state file" },
        { { midi, path("no/such/dir/out.wav") }, "cannot write '" + path("no/such/dir/out.wav") + "'" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(run(c.args, &error), 1);
        EXPECT_EQ(error.rfind("veltrane-render: " + c.message, 0), 0u) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    EXPECT_EQ(dir.getChildFile("old.wav").loadFileAsString(), "keep me");
    EXPECT_EQ(filesInDir(), 4); // in.mid, two.mid, notes.txt, old.wav
}

TEST_F(Rendering, TheExamplePhraseRenders)
{
    const juce::File phrase = juce::File(VELTRANE_EXAMPLES_DIR).getChildFile("phrase.mid");
    ASSERT_TRUE(phrase.existsAsFile());
    ASSERT_EQ(run({ phrase.getFullPathName().toStdString(), path("phrase.wav") }), 0);
    const auto wav = read(path("phrase.wav"));
    EXPECT_GT(wav.audio.getNumSamples(), 5 * 48000);
    EXPECT_GT(wav.audio.getMagnitude(0, 0, wav.audio.getNumSamples()), 0.05f);
}

// Runs of frames are cut at the events and the block ends, so the block size
// must not change a single bit, in either math form; and --exact renders the
// exact form, which differs from the default fast one by no more than 1e-6.
TEST_F(Rendering, EachMathFormGivesTheSameBitsAtEveryBlockSize)
{
    const juce::File phrase = juce::File(VELTRANE_EXAMPLES_DIR).getChildFile("phrase.mid");
    const std::string in = phrase.getFullPathName().toStdString();
    juce::AudioBuffer<float> byForm[2];
    for (const bool exact : { false, true })
    {
        std::vector<juce::AudioBuffer<float>> renders;
        for (const char* block : { "1", "37", "512" })
        {
            std::vector<std::string> args { "--set", "lfodest=0", "--set", "lfodepth=0.5", "--set", "wave2=3",
                                            "--block", block, "--tail", "0.5", in, path("out.wav") };
            if (exact)
                args.insert(args.begin(), "--exact");
            ASSERT_EQ(run(args), 0);
            renders.push_back(read(path("out.wav")).audio);
        }
        EXPECT_TRUE(sameAudio(renders[0], renders[1])) << (exact ? "exact" : "fast");
        EXPECT_TRUE(sameAudio(renders[0], renders[2])) << (exact ? "exact" : "fast");
        byForm[exact ? 1 : 0] = renders[2];
    }
    ASSERT_EQ(byForm[0].getNumSamples(), byForm[1].getNumSamples());
    EXPECT_FALSE(sameAudio(byForm[0], byForm[1]));
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < byForm[0].getNumSamples(); ++i)
            worst = std::max(worst, std::abs(byForm[0].getSample(c, i) - byForm[1].getSample(c, i)));
    EXPECT_LE(worst, 1e-6f);
}
