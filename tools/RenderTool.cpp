/*
 * Runs the veltrane-render command line. parseArguments fills Options from a table of option
 * specs, and run then shows help or the version, prints the parameters, or calls renderFile.
 * renderFile reads the MIDI file and checks its framing, turning it into events timed in frames.
 * It builds a Processor with the program, state file and --set values applied in that order, and
 * feeds it blocks that go to a temporary WAV, which replaces the target only when the render
 * finishes. A signal handler only records the signal; the render loop polls it between blocks.
 */
#include "RenderTool.h"

#include "MidiFileCheck.h"
#include "StopSignals.h"
#include "processor/Processor.h"
#include "processor/State.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace render
{
namespace
{
// Without --tail the render ends at most this long after the last event, and readMidi checks
// --max-length against this full tail.
constexpr double maxDefaultTail = 10.0; // seconds
constexpr double silenceSpan = 0.5;     // seconds below the threshold that end the default tail
constexpr float silenceThreshold = 1.0e-6f; // -120 dBFS
// readIntoMemoryBlock stops at this many bytes (200 MiB), so a longer file is checked and read
// only up to here.
constexpr std::size_t maxMidiFileSize = 200 * 1024 * 1024; // as much as JUCE's reader reads

// The signal that asked for the render to stop, or 0. The handler only sets
// it, the one thing a handler may safely do; the render loop looks at it
// between blocks and leaves through its ordinary return, which removes the
// unfinished output.
volatile std::sig_atomic_t stopSignal = 0;

// Installed by stopRendersOnSignals; the stored number also gives run its exit status of 128 + the
// signal.
void requestStop(int signal) { stopSignal = signal; }

// One decimal, e.g. 12.345 becomes "12.3 s"; snprintf truncates rather than overrunning the 32
// bytes.
std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

// Any signal other than SIGINT is reported as SIGTERM.
std::string interrupted(double rendered)
{
    return std::string("interrupted by ") + (stopSignal == SIGINT ? "SIGINT" : "SIGTERM") + " after "
           + seconds(rendered) + " of audio; nothing written";
}

// The whole text must be a finite number: strtod skips leading whitespace, but trailing text such
// as "5x" or "5 " is refused, as are out-of-range values and "nan" or "inf".
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod sets errno only on error, so a stale ERANGE left from earlier would otherwise refuse
    // a good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// Only the name is kept; applySettings reads the file, so a missing or bad state file is reported
// only then. A repeated --state replaces the earlier one.
std::string setState(Options& o, const std::string& v)
{
    o.stateFile = v;
    return {};
}

// Splits at the first '=', checks the ID against parameters::ids() here so applySettings can look
// it up without a null check, and keeps the value as a float. Each --set is appended, and they are
// applied in order, so for a repeated ID the last one wins.
std::string setParameter(Options& o, const std::string& v)
{
    const auto equals = v.find('=');
    if (equals == std::string::npos)
        return "--set needs ID=VALUE, not " + inQuotes(v);
    const std::string id = v.substr(0, equals);
    const auto& ids = parameters::ids();
    if (std::find_if(ids.begin(), ids.end(), [&](const char* known) { return id == known; }) == ids.end())
        return "unknown parameter ID " + inQuotes(id);
    const auto value = parseNumber(v.substr(equals + 1));
    if (!value)
        return "the value of " + id + " is not a number: " + inQuotes(v.substr(equals + 1));
    o.sets.emplace_back(id, static_cast<float>(*value));
    return {};
}

// A number option: the values it accepts and where it puts them.
struct NumberRule
{
    const char* needs; // what the error message says it needs
    double low, high;
    bool whole;
    void (*store)(Options&, double);
};

// An option is either a switch or a string option with apply set, or a number option with apply
// null and its NumberRule filled.
struct OptionSpec
{
    const char* name;
    const char* argument; // null for a switch, which takes no value
    const char* help;
    std::string (*apply)(Options&, const std::string&); // null for a number option
    NumberRule number;
};

// Every option but --help.
const OptionSpec optionTable[] = {
    { "--program", "N", "start from program N, 0 to 50 (0 is \"Research Init\")", nullptr,
      { "a program number from 0 to 50", 0, 50, true, [](Options& o, double v) { o.program = static_cast<int>(v); } } },
    { "--state", "FILE", "then load a state file saved by the application", setState, {} },
    { "--set", "ID=VALUE", "then set a parameter to a value in its own units (repeatable)", setParameter, {} },
    { "--rate", "HZ", "sample rate (default 48000)", nullptr,
      { "a whole number of Hz from 1000 to 768000", 1000, 768000, true, [](Options& o, double v) { o.rate = v; } } },
    { "--block", "N", "frames per processBlock call (default 512)", nullptr,
      { "a block size from 1 to 65536 frames", 1, 65536, true,
        [](Options& o, double v) { o.block = static_cast<int>(v); } } },
    { "--tempo", "BPM", "host tempo, which the arpeggiator follows instead of its own", nullptr,
      { "a number of beats per minute from 1 to 1000", 1, 1000, false, [](Options& o, double v) { o.tempo = v; } } },
    { "--tail", "SECONDS", "seconds rendered after the last MIDI event (default: until the output\n"
                           "has stayed below -120 dBFS for half a second, at most 10 s)", nullptr,
      { "a number of seconds from 0 to 3600", 0, 3600, false, [](Options& o, double v) { o.tail = v; } } },
    { "--max-length", "SECONDS", "refuse a file whose last event and tail come later than this\n"
                                 "(default 3600)", nullptr,
      { "a number of seconds from 1 to 86400", 1, 86400, false, [](Options& o, double v) { o.maxLength = v; } } },
    { "--exact", nullptr, "evaluate tanh, sin, tan and exp2 with the C library, as the instrument\n"
                          "was voiced, instead of the faster vectorised form (within 1e-6 of it)",
      [](Options& o, const std::string&) {
          o.exact = true;
          return std::string();
      },
      {} },
    { "--print-params", nullptr, "print every parameter as \"ID VALUE\" in host order, after\n"
                                 "the program, state and --set options, and render nothing",
      [](Options& o, const std::string&) {
          o.printParams = true;
          return std::string();
      },
      {} },
};

// Number options must parse, lie within [low, high] and, if whole, equal their floor: "--block
// 1.5" is refused, while "--rate 44100.0" is accepted as 44100.
std::string applyOption(const OptionSpec& spec, Options& o, const std::string& text)
{
    if (spec.apply != nullptr)
        return spec.apply(o, text);
    const NumberRule& rule = spec.number;
    const auto n = parseNumber(text);
    if (!n || *n < rule.low || *n > rule.high || (rule.whole && *n != std::floor(*n)))
        return std::string(spec.name) + " needs " + rule.needs + ", not " + inQuotes(text);
    rule.store(o, *n);
    return {};
}

// Exact match on the name without any "=VALUE"; --help and --version are handled before the table
// is searched.
const OptionSpec* findOption(const std::string& name)
{
    for (const auto& spec : optionTable)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// A host's play head that reports a tempo and nothing else.
struct TempoPlayHead final : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        return info;
    }
};

// frame stays 0 until every event is collected and the length limit has passed.
struct TimedEvent
{
    juce::int64 frame;
    juce::MidiMessage message;
};

// Reads the file relative to the working directory and checks its framing before JUCE parses it.
// Format 2 is refused. Meta events are dropped and the rest are collected track by track. The
// render length is checked, and then every event gets a frame and is sorted.
std::string readMidi(const Options& o, std::vector<TimedEvent>& events)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(o.input);
    if (!file.existsAsFile())
        return "cannot read " + inQuotes(o.input) + ": no such file";
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return "cannot read " + inQuotes(o.input) + ": " + stream.getStatus().getErrorMessage().toStdString();
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, maxMidiFileSize);
    const auto damage = checkMidiFraming(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
    if (!damage.empty())
        return inQuotes(o.input) + " is damaged at " + damage;
    // Refers to bytes without copying, which is fine since bytes outlives the stream in this
    // scope.
    juce::MemoryInputStream memory(bytes, false);
    juce::MidiFile midi;
    int format = 0;
    if (!midi.readFrom(memory, false, &format))
        return inQuotes(o.input) + " is not a standard MIDI file";
    if (format == 2)
        return inQuotes(o.input) + " is a format 2 MIDI file; only formats 0 and 1 can be played";
    // This uses the tempo meta events, so it comes before the loop that leaves meta events out.
    midi.convertTimestampTicksToSeconds();
    double last = 0.0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack(t))
            if (!holder->message.isMetaEvent())
            {
                events.push_back({ 0, holder->message });
                const double time = holder->message.getTimeStamp();
                last = time <= last ? last : time; // a time that is not a number is kept, and refused
            }
    const double tail = o.tail ? *o.tail : maxDefaultTail;
    // Written as !(x <= y) so a NaN time fails too. With no --tail the full 10 s counts: a last
    // event at 3595 s gives 3605 s, over the default 3600.
    if (!(last + tail <= o.maxLength))
        return inQuotes(o.input) + " would render " + seconds(last + tail) + " (its last event at " + seconds(last)
               + ", then " + seconds(tail) + " of tail), more than the limit of " + seconds(o.maxLength)
               + "; --max-length SECONDS raises it";
    for (auto& event : events)
        event.frame = std::llround(event.message.getTimeStamp() * o.rate);
    // Stable, so events on the same frame keep their collected order, with earlier tracks first.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return {};
}

// Watches the output for the end of the default tail: the frame, at or after
// the last event, that completes half a second below -120 dBFS on both channels.
struct SilenceWatch
{
    juce::int64 lastEvent;
    juce::int64 framesNeeded;
    juce::int64 run = 0;

    // How many frames of this block belong to the file: all, or up to the end of the tail.
    int framesToKeep(const juce::AudioBuffer<float>& block, juce::int64 start)
    {
        // Reads channels 0 and 1, so the block must be stereo.
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const bool silent = std::abs(block.getSample(0, i)) < silenceThreshold
                                && std::abs(block.getSample(1, i)) < silenceThreshold;
            run = silent ? run + 1 : 0;
            // i + 1 keeps the frame that completes the silence. At 48000 Hz, if the sound stops at
            // lastEvent, the file ends 24000 frames later.
            if (start + i >= lastEvent && run >= framesNeeded)
                return i + 1;
        }
        return block.getNumSamples();
    }
};

// A 32-bit float stereo WAV writer on a new file, or null with the reason.
std::unique_ptr<juce::AudioFormatWriter> openWav(const juce::File& file, double rate, std::string& error)
{
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
    {
        error = stream->getStatus().getErrorMessage().toStdString();
        return nullptr;
    }
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        error = "no WAV writer for " + std::to_string(static_cast<long>(rate)) + " Hz";
    else
        stream.release(); // the writer owns it now
    return writer;
}

// A state file is first checked with readSavedState, so a file that is not accepted never reaches
// setStateInformation. Parameter IDs were checked in setParameter, so getParameter is dereferenced
// directly.
std::string applySettings(const Options& o, Processor& processor)
{
    // The optional is set only by --program, so program 0 is applied when asked for and not
    // otherwise.
    if (o.program)
        processor.setCurrentProgram(*o.program);
    if (!o.stateFile.empty())
    {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(o.stateFile);
        juce::MemoryBlock saved;
        if (!file.existsAsFile())
            return "cannot read " + inQuotes(o.stateFile) + ": no such file";
        if (!file.loadFileAsData(saved))
            return "cannot read " + inQuotes(o.stateFile);
        const int size = static_cast<int>(saved.getSize());
        if (state::readSavedState(saved.getData(), size, processor.apvts.state.getType()) == nullptr)
            return inQuotes(o.stateFile) + " is not a Veltrane state file";
        processor.setStateInformation(saved.getData(), size);
    }
    for (const auto& [id, value] : o.sets)
        parameters::setPlainValue(*processor.apvts.getParameter(id), value);
    return {};
}
} // namespace

// Arguments not starting with "--" are file names, including "-" and "-x" other than "-h". Bare
// "--" is an unknown option. A value comes after '=' or as the next argument, whatever it begins
// with. Parsing stops at --help or --version, so later arguments are ignored, but an error before
// them is still returned.
std::string parseArguments(const std::vector<std::string>& args, Options& options)
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            return {};
        }
        if (arg == "--version")
        {
            options.version = true;
            return {};
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0)
        {
            files.push_back(arg);
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr)
            return "unknown option " + inQuotes(name);
        if (spec->argument == nullptr)
        {
            if (equals != std::string::npos)
                return name + " takes no value";
            // Both switches' apply returns an empty string, so its result is not checked.
            spec->apply(options, {});
            continue;
        }
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return name + " needs a value (" + spec->argument + ")";
        if (auto error = applyOption(*spec, options, value); !error.empty())
            return error;
    }
    // --print-params renders nothing and so takes no files; otherwise there must be exactly two,
    // input then output.
    if (options.printParams)
        return files.empty() ? std::string() : "--print-params takes no file names (" + inQuotes(files[0]) + ")";
    if (files.size() != 2)
        return files.size() < 2 ? "needs an input MIDI file and an output WAV file"
                                : "too many file names (" + inQuotes(files[2]) + ")";
    options.input = files[0];
    options.output = files[1];
    return {};
}

std::string usage()
{
    std::string text = "Usage: veltrane-render [options] INPUT.mid OUTPUT.wav\n"
                       "       veltrane-render [options] --print-params\n"
                       "Plays a standard MIDI file (format 0 or 1, every channel) through Veltrane and\n"
                       "writes a 32-bit float stereo WAV file. An event at t seconds lands on frame\n"
                       "round(t x rate). Settings apply in this order: program, state, --set.\n"
                       "SIGINT or SIGTERM stops a render and removes its unfinished output; the\n"
                       "exit status is then 128 + the signal's number.\n\n"
                       "Options:\n";
    constexpr std::size_t helpColumn = 22;
    for (const auto& spec : optionTable)
    {
        std::string line = std::string("  ") + spec.name + (spec.argument != nullptr ? std::string(" ") + spec.argument : "");
        // Pads to column 22, or two spaces past a longer name: "  --program N" is 13 characters,
        // padded to 22.
        line.resize(std::max(line.size() + 2, helpColumn), ' ');
        // A '\n' in the help text starts a new line indented to the help column.
        for (const char* c = spec.help; *c != 0; ++c)
            line += *c == '\n' ? "\n" + std::string(helpColumn, ' ') : std::string(1, *c);
        text += line + "\n";
    }
    text += "  --help              show this text\n"
            "  --version           show the version\n";
    return text;
}

// Errors in the MIDI file are reported before a Processor is built. The play head and math form
// are set before prepareToPlay. Output goes to a TemporaryFile beside the target, which JUCE
// deletes when it goes out of scope unless it was moved over the target, so every early return
// leaves no partial output.
std::string renderFile(const Options& o)
{
    std::vector<TimedEvent> events;
    if (auto error = readMidi(o, events); !error.empty())
        return error;

    Processor processor;
    if (auto error = applySettings(o, processor); !error.empty())
        return error;
    if (o.exact)
        processor.engine.setMathForm(veltrane::MathForm::exact);
    TempoPlayHead playHead;
    if (o.tempo)
    {
        playHead.bpm = *o.tempo;
        processor.setPlayHead(&playHead);
    }
    processor.setRateAndBufferSizeDetails(o.rate, o.block);
    processor.prepareToPlay(o.rate, o.block);

    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(o.output);
    if (target.isDirectory())
        return "cannot write " + inQuotes(o.output) + ": it is a directory";
    const juce::TemporaryFile temp(target);
    std::string error;
    auto writer = openWav(temp.getFile(), o.rate, error);
    if (writer == nullptr)
        return "cannot write " + inQuotes(o.output) + ": " + error;

    // e.g. last event at frame 96000 with the default tail at 48000 Hz: end is 576000, though
    // silence may stop the render earlier.
    const juce::int64 lastEvent = events.empty() ? 0 : events.back().frame;
    const juce::int64 end = lastEvent + std::llround((o.tail ? *o.tail : maxDefaultTail) * o.rate);
    // Half a second in frames, e.g. 24000 at 48000 Hz.
    SilenceWatch silence { lastEvent, static_cast<juce::int64>(silenceSpan * o.rate) };

    juce::AudioBuffer<float> buffer(2, o.block);
    juce::MidiBuffer midi;
    std::size_t next = 0;
    juce::int64 start = 0; // the next frame to write
    while (start < end)
    {
        if (stopSignal != 0)
            return interrupted(static_cast<double>(start) / o.rate);
        // The final block may be shorter than --block, so the file ends exactly at end.
        const int frames = static_cast<int>(std::min<juce::int64>(o.block, end - start));
        // avoidReallocating keeps the shorter final block from reallocating, and the existing
        // contents are not kept.
        buffer.setSize(2, frames, false, false, true);
        midi.clear();
        // Events are sorted and next only moves forward, so each event is sent once, at its offset
        // within the block.
        for (; next < events.size() && events[next].frame < start + frames; ++next)
            midi.addEvent(events[next].message, static_cast<int>(events[next].frame - start));
        processor.processBlock(buffer, midi);

        // With --tail every frame up to end is kept; otherwise the silence watch may cut this
        // block short.
        const int keep = o.tail ? frames : silence.framesToKeep(buffer, start);
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, keep))
            return "cannot write " + inQuotes(o.output);
        start += keep;
        // A shorter keep means the default tail has ended.
        if (keep < frames)
            break;
    }
    processor.releaseResources();
    // Must come before the temporary file replaces the target, so the target gets a complete file.
    writer.reset(); // completes the header and closes the file
    // A signal that arrives after the loop's last check still discards the finished output.
    if (stopSignal != 0)
        return interrupted(static_cast<double>(start) / o.rate);
    if (!temp.overwriteTargetFileWithTemporary())
        return "cannot write " + inQuotes(o.output);
    return {};
}

// Builds a fresh Processor with the same settings as a render, but reads no MIDI and renders
// nothing.
std::string describeSettings(const Options& o, std::string& description)
{
    Processor processor;
    if (auto error = applySettings(o, processor); !error.empty())
        return error;
    description = state::describeParameters(processor).toStdString();
    return {};
}

// Exit status: 2 for argument errors, 1 for failures, 128 + the signal when stopped, 0 otherwise.
// --help wins over --version, which wins over --print-params.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    if (const auto error = parseArguments(args, options); !error.empty())
    {
        err << "veltrane-render: " << error << " (try --help)\n";
        return 2;
    }
    if (options.help)
    {
        out << usage();
        return 0;
    }
    if (options.version)
    {
        out << "veltrane-render " << JucePlugin_VersionString << "\n";
        return 0;
    }
    if (options.printParams)
    {
        std::string description;
        if (const auto error = describeSettings(options, description); !error.empty())
        {
            err << "veltrane-render: " << error << "\n";
            return 1;
        }
        out << description;
        return 0;
    }
    if (const auto error = renderFile(options); !error.empty())
    {
        err << "veltrane-render: " << error << "\n";
        // e.g. SIGTERM (15) exits with 143, SIGINT (2) with 130.
        return stopSignal != 0 ? 128 + stopSignal : 1;
    }
    return 0;
}

void stopRendersOnSignals() { onStopSignals(requestStop); }
} // namespace render
