/*
 * Tests the command-line renderer in three ways: by calling render::parseArguments on its own, by
 * calling render::run with string streams in place of standard output and error, and once by
 * starting the built program as a separate process. A bad argument must give the exact message
 * shown and exit status 2, while a failure on a file gives status 1 with a single line of error
 * text. The Rendering fixture gives each test a new empty temporary directory, writes MIDI files
 * into it through JUCE or byte by byte, renders them and reads the WAV back. Its checks cover the
 * length, the first non-zero frame, bit-for-bit equality between renders, and that a failed run
 * leaves no output or temporary file.
 */
#include "RenderTool.h"
#include "processor/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Returns the message that parseArguments gives for these arguments; an empty string means they
// were accepted, as EveryOptionIsRead expects. The parsed options are thrown away.
std::string parseError(const std::vector<std::string>& args)
{
    render::Options options;
    return render::parseArguments(args, options);
}
} // namespace

TEST(RenderArguments, BadArgumentsAreRejectedWithAClearMessage)
{
    // Each case pairs an argument list with the bare message. The loop then checks that run adds
    // the program-name prefix and " (try --help)", exits with 2 and prints nothing to standard
    // output.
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
        // Status 2 marks a usage error; FailuresLeaveNoOutputBehind expects 1 for errors that come
        // up while reading or writing files.
        EXPECT_EQ(render::run(c.args, out, err), 2);
        EXPECT_EQ(err.str(), std::string("veltrane-render: ") + c.message + " (try --help)\n");
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(RenderArguments, EveryOptionIsRead)
{
    render::Options o;
    // Mixes the "--opt value" and "--opt=value" forms and puts "in.mid" between options, so file
    // names are picked out wherever they stand. Repeated --set options collect in command-line
    // order.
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
    // The text after '=' is read as a float: "250.5" becomes 250.5f.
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
    // Each string only has to appear somewhere in the help text; their order and layout are not
    // checked.
    for (const char* option : { "Usage: veltrane-render [options] INPUT.mid OUTPUT.wav", "--program N", "--state FILE",
                                "--set ID=VALUE", "--rate HZ", "--block N", "--tempo BPM", "--tail SECONDS",
                                "--exact", "--print-params", "--version" })
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
    EXPECT_TRUE(err.str().empty());
}

namespace
{
// The "ID VALUE" lines of a --print-params listing, in their order.
std::vector<std::pair<std::string, float>> printedParameters(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    // A non-zero status is recorded as a failure here, but the rows read so far are still returned
    // so the caller's checks run.
    EXPECT_EQ(render::run(args, out, err), 0) << err.str();
    std::vector<std::pair<std::string, float>> rows;
    std::istringstream lines(out.str());
    std::string id;
    float value = 0.0f;
    // Each line is read as an ID and then a float, split on whitespace. Reading stops at the first
    // line that does not fit that pattern, so trailing text of another shape ends the list.
    while (lines >> id >> value)
        rows.emplace_back(id, value);
    return rows;
}

// Returns the value on the first row whose ID matches. If no row matches, it records a non-fatal
// failure and returns 0 so the test can go on.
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
    // No file names are given: --print-params works without input or output, and here it comes
    // after the other options.
    const auto rows = printedParameters({ "--program", "5", "--set", "cutoff=700", "--set", "wave2=3", "--print-params" });
    const auto& ids = parameters::ids();
    // There must be one row per parameter, in the order of parameters::ids(), which the test name
    // calls host order.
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
    // The processor loads program 12 directly. The tool gets "--print-params" before "--program
    // 12", so the listing must match the raw values exactly whatever the option order.
    processor.setCurrentProgram(12);
    const auto program12 = printedParameters({ "--print-params", "--program", "12" });
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(program12[i].second, processor.rawValues[i]->load()) << ids[i];

    std::ostringstream out, err;
    // A state file that cannot be read is a file failure (status 1), not a usage error, and its
    // message has no "(try --help)".
    EXPECT_EQ(render::run({ "--print-params", "--state", "/no/such/file" }, out, err), 1);
    EXPECT_EQ(err.str(), "veltrane-render: cannot read '/no/such/file': no such file\n");
    EXPECT_TRUE(out.str().empty());
}

//==============================================================================
namespace
{
// Each test gets its own directory and deletes it afterwards. Counts such as filesInDir() depend
// on the directory starting empty.
struct Rendering : ::testing::Test
{
    juce::File dir;

    void SetUp() override
    {
        // getNonexistentChildFile picks a name that does not exist yet, so tests never share files
        // or see leftovers from earlier runs.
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
        // The conductor sequence holds the tempo map and the notes sequence holds the sound. Both
        // use tick positions at 480 ticks per beat.
        juce::MidiMessageSequence conductor, notes;
        conductor.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
        // 500000 µs per beat is 120 BPM from tick 0. Tick 960 is beat 2, which at 0.5 s a beat is
        // 1 s, and there the tempo becomes 60 BPM.
        conductor.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 960);
        // Tick 1440 is one beat after the change, at 1 s a beat: 2 s. The note-off at tick 1920
        // falls at 3 s.
        notes.addEvent(juce::MidiMessage::noteOn(5, 40, (juce::uint8) 100), 1440);
        notes.addEvent(juce::MidiMessage::noteOff(5, 40), 1920);
        if (extraNote >= 0)
        {
            // The extra note starts with the first one but on channel 1. It ends at tick 1900, 20
            // ticks (about 42 ms at 60 BPM) before the other, so the last event stays at 3 s.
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
        // The stream is flushed and closed when it goes out of scope at the end of this function,
        // so the file is complete by the time the caller renders it.
        juce::FileOutputStream stream(dir.getChildFile(name));
        file.writeTo(stream, format);
        return path(name);
    }

    // Standard output is discarded. Standard error is handed back only when the caller asks for
    // it.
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

    // If the file cannot be opened as WAV, the result is a Wav with rate 0 and an empty buffer,
    // which makes the length checks fail instead of crashing.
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
        // Reads every frame into the buffer, including both left and right channels.
        reader->read(&wav.audio, 0, wav.audio.getNumSamples(), 0, true, true);
        return wav;
    }

    int filesInDir() const { return dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories); }
};

// Returns the index of the first exactly non-zero sample, or -1 if the channel is silent all the
// way through.
int firstSounding(const juce::AudioBuffer<float>& audio, int channel)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample(channel, i) != 0.0f)
            return i;
    return -1;
}

// Compares bit for bit with no tolerance. Buffers of different shapes are never equal.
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
    // The note at 2 s is frame 96000. Blocks of 100 frames divide that exactly (960 blocks), but
    // blocks of 512 do not (187.5), so the note must also start in the middle of a block.
    for (const int block : { 512, 100 })
    {
        ASSERT_EQ(run({ "--set", "chorus=0", "--tail", "0.5", "--block", std::to_string(block), midi, path("out.wav") }), 0);
        const auto wav = read(path("out.wav"));
        EXPECT_EQ(wav.rate, 48000.0);
        EXPECT_EQ(wav.bits, 32);
        EXPECT_TRUE(wav.isFloat);
        ASSERT_EQ(wav.audio.getNumChannels(), 2);
        // Frame 168000 is the 3 s of the last event plus 24000 frames of 0.5 s tail.
        EXPECT_EQ(wav.audio.getNumSamples(), 3 * 48000 + 24000); // last event at 3 s, then the tail
        EXPECT_EQ(firstSounding(wav.audio, 0), 2 * 48000) << "block " << block;
        EXPECT_EQ(firstSounding(wav.audio, 1), 2 * 48000) << "block " << block;
    }
    // The default block size is used here, and with a 0 s tail the file ends exactly at the last
    // event: 3 × 44100 frames.
    ASSERT_EQ(run({ "--rate", "44100", "--tail", "0", "--set", "chorus=0", midi, path("out.wav") }), 0);
    const auto wav = read(path("out.wav"));
    EXPECT_EQ(wav.rate, 44100.0);
    EXPECT_EQ(wav.audio.getNumSamples(), 3 * 44100);
    EXPECT_EQ(firstSounding(wav.audio, 0), 2 * 44100);
    EXPECT_EQ(filesInDir(), 2); // no temporary file left over

    // The same music written as format 0, with tempo and notes in one track, must render to
    // exactly the same samples as the format 1 file.
    ASSERT_EQ(run({ "--rate", "44100", "--tail", "0", "--set", "chorus=0", writeMidi("zero.mid", -1, 0), path("zero.wav") }), 0);
    EXPECT_TRUE(sameAudio(read(path("zero.wav")).audio, wav.audio));
}

// Without --tail the render runs on until half a second of silence follows the last event.
TEST_F(Rendering, DefaultTailEndsAfterHalfASecondOfSilence)
{
    const auto midi = writeMidi("in.mid");
    ASSERT_EQ(run({ midi, path("out.wav") }), 0);
    const auto wav = read(path("out.wav"));
    const int length = wav.audio.getNumSamples();
    EXPECT_GT(length, 3 * 48000 + 24000);
    // The length must exceed 3.5 s, so the tail went past its first half second, but stay under 4
    // s.
    EXPECT_LT(length, 3 * 48000 + 48000); // a 0.25 s release is silent well within a second
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(wav.audio.getMagnitude(c, length - 24000, 24000), 1.0e-6f);
    // The frame just before those last 24000 is still above 1e-6, so the render stopped exactly
    // 0.5 s after the sound fell below the threshold.
    EXPECT_GT(wav.audio.getMagnitude(0, length - 24001, 1), 1.0e-6f); // the silence began right there
}

TEST_F(Rendering, SetAppliesAfterStateAndStateAfterProgram)
{
    const auto midi = writeMidi("in.mid");
    {
        // This processor only writes a state file in which cutoff is 300 and every other parameter
        // keeps its default. It is destroyed before any rendering.
        Processor saved;
        parameters::setPlainValue(*saved.apvts.getParameter("cutoff"), 300.0f);
        juce::MemoryBlock state;
        saved.getStateInformation(state);
        ASSERT_TRUE(dir.getChildFile("low.state").replaceWithData(state.getData(), state.getSize()));
    }
    // Appends a short tail and the file names after the given settings. Every render overwrites
    // out.wav, so each result is read back at once.
    auto renderWith = [&](std::vector<std::string> settings) {
        settings.insert(settings.end(), { "--tail", "0.2", midi, path("out.wav") });
        EXPECT_EQ(run(settings), 0);
        return read(path("out.wav")).audio;
    };
    const auto fromState = renderWith({ "--state", path("low.state") });
    // Loading the state must sound the same as setting only cutoff=300, so the state holds nothing
    // else that differs from the defaults.
    EXPECT_TRUE(sameAudio(fromState, renderWith({ "--set", "cutoff=300" })));
    EXPECT_FALSE(sameAudio(fromState, renderWith({})));
    // Program, state and --set all change cutoff here, and --set wins.
    EXPECT_TRUE(sameAudio(renderWith({ "--program", "0", "--state", path("low.state"), "--set", "cutoff=5000" }),
                          renderWith({ "--set", "cutoff=5000" })));
    // --set wins even when it comes before --program on the command line, so what counts is the
    // fixed order in which settings are applied, not the argument order.
    EXPECT_TRUE(sameAudio(renderWith({ "--set", "cutoff=5000", "--program", "0" }), renderWith({ "--set", "cutoff=5000" })));
}

TEST_F(Rendering, HostTempoDrivesTheArpeggiator)
{
    // Adds note 47 on channel 1 alongside note 40, with the arpeggiator switched on for every
    // render.
    const auto midi = writeMidi("in.mid", 47);
    auto renderWith = [&](std::vector<std::string> settings) {
        settings.insert(settings.end(), { "--set", "arp=1", "--tail", "0.2", midi, path("out.wav") });
        EXPECT_EQ(run(settings), 0);
        return read(path("out.wav")).audio;
    };
    const auto own = renderWith({});
    // Rendering with no tempo gives the same audio as --tempo 120.
    EXPECT_TRUE(sameAudio(own, renderWith({ "--tempo", "120" })));
    EXPECT_FALSE(sameAudio(own, renderWith({ "--tempo", "150" })));
    // --tempo 150 must sound exactly like setting the tempo parameter to 150.
    EXPECT_TRUE(sameAudio(renderWith({ "--tempo", "150" }), renderWith({ "--set", "tempo=150" })));
}

TEST_F(Rendering, FailuresLeaveNoOutputBehind)
{
    const auto midi = writeMidi("in.mid");
    const auto formatTwo = writeMidi("two.mid", -1, 2);
    dir.getChildFile("notes.txt").replaceWithText("not MIDI at all");
    // An existing output file must keep its contents when a render into it fails.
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
        // Every case is a failure on a file, so the status is 1, not the usage status 2.
        EXPECT_EQ(run(c.args, &error), 1);
        // rfind with position 0 checks only that the text begins with the message; details may
        // follow on the same line.
        EXPECT_EQ(error.rfind("veltrane-render: " + c.message, 0), 0u) << error;
        // The whole error must be exactly one line.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    EXPECT_EQ(dir.getChildFile("old.wav").loadFileAsString(), "keep me");
    // Only the four files written above remain: no out.wav, no temporary file, and old.wav not
    // replaced.
    EXPECT_EQ(filesInDir(), 4); // in.mid, two.mid, notes.txt, old.wav
}

TEST_F(Rendering, TheExamplePhraseRenders)
{
    // VELTRANE_EXAMPLES_DIR is a path given at build time; the test stops if phrase.mid is not
    // there.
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
    // Index 0 holds the default fast form and index 1 the --exact form, each taken from its
    // 512-frame render.
    juce::AudioBuffer<float> byForm[2];
    for (const bool exact : { false, true })
    {
        std::vector<juce::AudioBuffer<float>> renders;
        // One frame, an odd 37 frames and 512 frames: within each form, all three must match bit
        // for bit.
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
    // The two forms must differ somewhere, so --exact really changes the math, yet no sample may
    // differ by more than 1e-6.
    EXPECT_FALSE(sameAudio(byForm[0], byForm[1]));
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < byForm[0].getNumSamples(); ++i)
            worst = std::max(worst, std::abs(byForm[0].getSample(c, i) - byForm[1].getSample(c, i)));
    EXPECT_LE(worst, 1e-6f);
}

//==============================================================================
TEST(RenderArguments, MaxLengthIsReadCheckedAndDocumented)
{
    render::Options o;
    // The default limit is 3600 s.
    EXPECT_EQ(o.maxLength, 3600.0);
    ASSERT_EQ(render::parseArguments({ "--max-length=90.5", "a.mid", "b.wav" }, o), "");
    EXPECT_EQ(o.maxLength, 90.5);
    // Both ends of the range are tested, 0 below 1 and 86401 above 86400, along with text that is
    // not a number.
    for (const char* bad : { "0", "86401", "long" })
        EXPECT_EQ(parseError({ "--max-length", bad, "a.mid", "b.wav" }),
                  std::string("--max-length needs a number of seconds from 1 to 86400, not '") + bad + "'");
    std::ostringstream out, err;
    EXPECT_EQ(render::run({ "--help" }, out, err), 0);
    EXPECT_NE(out.str().find("--max-length SECONDS"), std::string::npos);
}

namespace
{
using Bytes = std::vector<juce::uint8>;

// Concatenates the byte vectors in the order given.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes the four bytes with the most significant first; for example 113 becomes 00 00 00 71.
void appendBigEndian(Bytes& bytes, juce::uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<juce::uint8>(value >> shift));
}

// A standard MIDI file at 480 ticks per beat (format 0 for one track, else 1)
// around the events of each track; the last chunk claims `extraLength` more
// bytes than it holds. The first track's events start at byte 22.
Bytes midiFile(std::initializer_list<Bytes> tracks, juce::uint32 extraLength = 0)
{
    // The header chunk is 14 bytes. It writes format 1 when there is more than one track and 0
    // otherwise, and its track count takes one byte.
    Bytes file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, tracks.size() > 1 ? juce::uint8 { 1 } : juce::uint8 { 0 },
                 0, static_cast<juce::uint8>(tracks.size()), 0x01, 0xe0 };
    for (const auto& events : tracks)
    {
        file.insert(file.end(), { 'M', 'T', 'r', 'k' });
        // The last track is recognised by its address. extraLength only raises its declared length
        // and adds no bytes, so the file ends short of what the chunk claims.
        appendBigEndian(file, static_cast<juce::uint32>(events.size()) + (&events == tracks.end() - 1 ? extraLength : 0));
        file.insert(file.end(), events.begin(), events.end());
    }
    return file;
}

// Note 40 on at once and released half a second later (120 BPM), 9 bytes.
const Bytes halfSecondNote { 0x00, 0x90, 0x28, 0x64, 0x83, 0x60, 0x80, 0x28, 0x00 };
const Bytes endOfTrack { 0x00, 0xff, 0x2f, 0x00 };
} // namespace

// Each damaged file must be refused with the track and the byte offset of the damage, and leave
// nothing behind.
TEST_F(Rendering, DamagedFramingIsRefusedWithTrackAndOffset)
{
    // Offsets count from the start of the file. Track 1's chunk starts at byte 14 and its first
    // delta is at byte 22, so its first status byte is 23. After the 9-byte halfSecondNote the
    // next delta is at byte 31 and its status at 32. A 13-byte track that claims 100 more reports
    // 113 bytes. Track 2 starts at byte 35, its first delta is at 43 and its status at 44.
    const struct
    {
        Bytes file;
        const char* damage;
    } cases[] = {
        { midiFile({ join({ { 0x00, 0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0x02 }, halfSecondNote, endOfTrack }) }),
          "track 1, byte 23: the system-exclusive message is not 7-bit data ending in F7 at its declared length of 5 bytes" },
        { midiFile({ join({ { 0x00, 0xf0, 0x04, 0x01, 0x90, 0x02, 0xf7 }, halfSecondNote, endOfTrack }) }),
          "track 1, byte 23: the system-exclusive message is not 7-bit data ending in F7 at its declared length of 4 bytes" },
        { midiFile({ join({ halfSecondNote, { 0x00, 0xf0, 0x40, 0x7e, 0x7f, 0xf7 } }) }),
          "track 1, byte 32: the system-exclusive message's declared length of 64 bytes runs past the end of the track" },
        { midiFile({ join({ halfSecondNote, endOfTrack }) }, 100),
          "track 1, byte 14: the chunk claims 113 bytes, but the file ends 13 bytes later" },
        { midiFile({ join({ halfSecondNote, endOfTrack }), join({ { 0x00, 0xf0, 0x02, 0x7e, 0x7f }, halfSecondNote }) }),
          "track 2, byte 44: the system-exclusive message is not 7-bit data ending in F7 at its declared length of 2 bytes" },
        { midiFile({ join({ { 0x00, 0xf7, 0x02, 0xf8, 0xf8 }, halfSecondNote }) }),
          "track 1, byte 23: a system-exclusive continuation or escape (F7), which cannot be read in place" },
        { midiFile({ join({ halfSecondNote, { 0x00, 0xff, 0x01, 0x20, 0x41 } }) }),
          "track 1, byte 32: a meta event runs past the end of the track" },
        { midiFile({ join({ { 0x00, 0xff, 0x51, 0x02, 0x07, 0xa1 }, halfSecondNote }) }),
          "track 1, byte 23: a tempo event holds 2 bytes, not 3" },
        { midiFile({ join({ { 0x00, 0x28, 0x64 }, halfSecondNote }) }),
          "track 1, byte 23: a data byte with no status before it" },
        { midiFile({ join({ halfSecondNote, { 0x00, 0x90, 0x28 } }) }),
          "track 1, byte 32: a message runs past the end of the track" },
        { midiFile({ join({ halfSecondNote, { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x28, 0x64 } }) }),
          "track 1, byte 31: a delta time runs past the end of the track or is longer than four bytes" },
    };
    const juce::File input = dir.getChildFile("damaged.mid");
    for (const auto& c : cases)
    {
        // The same file name is rewritten for each case.
        ASSERT_TRUE(input.replaceWithData(c.file.data(), c.file.size()));
        std::string error;
        EXPECT_EQ(run({ path("damaged.mid"), path("out.wav") }, &error), 1);
        EXPECT_EQ(error, "veltrane-render: '" + path("damaged.mid") + "' is damaged at " + c.damage + "\n");
        // Only damaged.mid may remain after each refusal.
        EXPECT_EQ(filesInDir(), 1) << "neither output nor temporary file";
    }
}

// System-exclusive data framed as "F0 length data F7" (which the instrument
// ignores), running status and a RIFF wrapper leave the notes where they are.
TEST_F(Rendering, WellFramedFilesPlayTheirNotes)
{
    const Bytes notes = join({ halfSecondNote, { 0x00, 0x90, 0x2d, 0x64, 0x83, 0x60, 0x2d, 0x00 }, endOfTrack });
    const Bytes sysex { 0x00, 0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    const Bytes withSysex = midiFile({ join({ sysex, notes }) });
    // The RIFF size counts the 12 bytes of the "RMID" tag, the "data" tag and its length field, on
    // top of the embedded MIDI file.
    Bytes riff { 'R', 'I', 'F', 'F' };
    appendBigEndian(riff, static_cast<juce::uint32>(withSysex.size() + 12));
    riff.insert(riff.end(), { 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' });
    appendBigEndian(riff, static_cast<juce::uint32>(withSysex.size()));
    riff.insert(riff.end(), withSysex.begin(), withSysex.end());

    std::vector<juce::AudioBuffer<float>> renders;
    // Four framings of the same notes: plain; sysex in front of the notes in one track; sysex as a
    // track of its own, which makes a two-track format 1 file; and the RIFF-wrapped copy.
    for (const Bytes& file : { midiFile({ notes }), withSysex, midiFile({ sysex, notes }), riff })
    {
        ASSERT_TRUE(dir.getChildFile("in.mid").replaceWithData(file.data(), file.size()));
        std::string error;
        ASSERT_EQ(run({ "--tail", "0.1", path("in.mid"), path("out.wav") }, &error), 0) << error;
        renders.push_back(read(path("out.wav")).audio);
    }
    // 48000 + 4800 frames is one second of events plus the 0.1 s tail. The first note sounds from
    // frame 0.
    EXPECT_EQ(renders[0].getNumSamples(), 48000 + 4800);
    EXPECT_EQ(firstSounding(renders[0], 0), 0);
    for (std::size_t i = 1; i < renders.size(); ++i)
        EXPECT_TRUE(sameAudio(renders[0], renders[i])) << i;
}

TEST_F(Rendering, AFileLongerThanTheLimitIsRefused)
{
    const auto midi = writeMidi("in.mid"); // its last event at 3 s
    // The last event is at 3 s and the tail is 0.5 s, so 3.5 s exceeds the 3 s limit.
    const std::string tooLong = "veltrane-render: '" + midi + "' would render 3.5 s (its last event at 3.0 s, then 0.5 s of "
                                "tail), more than the limit of 3.0 s; --max-length SECONDS raises it\n";
    std::string error;
    EXPECT_EQ(run({ "--max-length", "3", "--tail", "0.5", midi, path("out.wav") }, &error), 1);
    EXPECT_EQ(error, tooLong);
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
    // The refusal happens before anything is written, so only in.mid remains.
    EXPECT_EQ(filesInDir(), 1);

    // With no tail, 3.0 s still exceeds a 2 s limit.
    EXPECT_EQ(run({ "--max-length", "2", "--tail", "0", midi, path("out.wav") }, &error), 1);
    EXPECT_NE(error.find("would render 3.0 s"), std::string::npos) << error;
    // A length exactly equal to the limit is accepted: 3 s renders to 3 × 48000 frames.
    ASSERT_EQ(run({ "--max-length", "3", "--tail", "0", midi, path("out.wav") }), 0);
    EXPECT_EQ(read(path("out.wav")).audio.getNumSamples(), 3 * 48000);

    // Two hours of events against the default hour, with the default tail's ten seconds.
    juce::MidiMessageSequence notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 40, (juce::uint8) 100), 0);
    // At 480 ticks per beat and the default 120 BPM that is 960 ticks a second, so 7200 × 960
    // ticks is 7200 s. With the default tail's 10 s this makes 7210 s, over the 3600 s default
    // limit.
    notes.addEvent(juce::MidiMessage::noteOff(1, 40), 7200 * 960); // 960 ticks a second at 120 BPM
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    file.addTrack(notes);
    {
        juce::FileOutputStream stream(dir.getChildFile("long.mid"));
        file.writeTo(stream, 0);
    }
    EXPECT_EQ(run({ path("long.mid"), path("long.wav") }, &error), 1);
    EXPECT_EQ(error, "veltrane-render: '" + path("long.mid") + "' would render 7210.0 s (its last event at 7200.0 s, "
                     "then 10.0 s of tail), more than the limit of 3600.0 s; --max-length SECONDS raises it\n");
    EXPECT_FALSE(dir.getChildFile("long.wav").exists());
}

namespace
{
// The real program as a process of its own, its standard error going to a file.
pid_t startRenderTool(const std::vector<std::string>& args, const std::string& errorFile)
{
    // VELTRANE_RENDER_TOOL is the built program's path, given at build time; it also becomes
    // argv[0].
    std::vector<std::string> all { VELTRANE_RENDER_TOOL };
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into `all`, which lives until this function returns, after posix_spawn
    // has used them.
    for (auto& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, and its standard error replaces the contents
    // of errorFile.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the path must name the program directly. Any failure
    // returns -1.
    const int failure = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? pid : -1;
}
} // namespace

// A signal in the middle of a render stops it: the exit status tells which
// signal, and neither the output nor the temporary file it was written into
// remains.
TEST_F(Rendering, ASignalStopsARenderAndLeavesNoFileBehind)
{
    // Ten thousand seconds at 1 kHz in blocks of one frame: seconds of work,
    // and 80 MB should it ever run to the end.
    juce::MidiMessageSequence notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 40, (juce::uint8) 100), 0);
    // 10000 × 960 ticks is 10000 s at the default 120 BPM.
    notes.addEvent(juce::MidiMessage::noteOff(1, 40), 10000 * 960);
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    file.addTrack(notes);
    {
        juce::FileOutputStream stream(dir.getChildFile("long.mid"));
        file.writeTo(stream, 0);
    }
    // The error file lives outside the test directory, so the count of files left behind does not
    // include it.
    const juce::File errors = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("errors", ".txt");
    const struct
    {
        int signal;
        const char* name;
    } cases[] = {
        { SIGTERM, "SIGTERM" },
        { SIGINT, "SIGINT" },
    };
    for (const auto& c : cases)
    {
        // Without "--max-length 10000" the default 3600 s limit would refuse the file. With a 0 s
        // tail the length equals the limit exactly, which is allowed.
        const pid_t pid = startRenderTool({ "--rate", "1000", "--block", "1", "--tail", "0", "--max-length", "10000",
                                            path("long.mid"), path("out.wav") },
                                          errors.getFullPathName().toStdString());
        ASSERT_GT(pid, 0);
        // Under way once its temporary file has data in it.
        bool underWay = false;
        int status = 0;
        // Polls up to 3000 times with 10 ms sleeps, about 30 s, until some temporary file holds
        // data.
        for (int wait = 0; wait < 3000 && !underWay; ++wait)
        {
            // WNOHANG returns 0 while the child is still running; any other value means it ended
            // before it could be interrupted.
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the render ended before the signal, status " << status;
            // The temporary file is looked for next to the output, named after it with "_temp" in
            // the middle.
            for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, "out_temp*.wav"))
                underWay = underWay || f.getSize() > 0;
            if (!underWay)
                juce::Thread::sleep(10);
        }
        // If writing never began, SIGKILL stops the child anyway so it does not keep running after
        // the failed assertion below.
        kill(pid, underWay ? c.signal : SIGKILL);
        // The child is reaped before the checks, so a failed assertion does not leave a zombie
        // behind.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(underWay) << "the render never began writing";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        // The program exits normally with 128 plus the signal number: 143 for SIGTERM (15) and 130
        // for SIGINT (2) on Linux.
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        // "veltrane-render: interrupted by SIGTERM after 1.2 s of audio; nothing written", well before the end
        const juce::String message = errors.loadFileAsString();
        const juce::String prefix = juce::String("veltrane-render: interrupted by ") + c.name + " after ";
        EXPECT_TRUE(message.startsWith(prefix)) << message;
        EXPECT_TRUE(message.endsWith(" s of audio; nothing written\n")) << message;
        // getDoubleValue reads the number at the start of the text after the prefix, which is the
        // seconds of audio reached.
        const double reached = message.substring(prefix.length()).getDoubleValue();
        EXPECT_GT(reached, 0.0) << message;
        // Stopping below 9000 s shows the signal cut the 10000 s render short instead of arriving
        // after it finished.
        EXPECT_LT(reached, 9000.0) << message;
        const auto left = dir.findChildFiles(juce::File::findFilesAndDirectories, false);
        // Only the input file remains; both the temporary file and out.wav are gone.
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left[0].getFileName(), "long.mid");
    }
    errors.deleteFile();
}
