/*
 * Builds the MIDI implementation chart as a Markdown table by probing the processor rather than
 * reading its code. Each probe renders a held note through a fresh Processor in 256-frame blocks,
 * with the message under test placed 0.1 s in. A message counts as recognised when the output
 * differs, sample for sample, from the same note rendered without it. The channel and note rows
 * ask instead whether anything sounds at all. The controllers found must agree with
 * Processor::readsController and with the name table, or midiChart throws and returns no chart.
 */
#include "ManualData.h"

#include "processor/Processor.h"

#include <stdexcept>

// The MIDI implementation chart, from what the processor answers: each message
// is played into a fresh processor during a held note, and it is recognised
// when the sound differs from the same note played without it.
namespace manual
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int probeFrame = 4800;    // 0.1 s into the note
constexpr int releaseFrame = 9600;  // the note's key goes up
// 75 blocks of 256 frames exactly, so every event frame below this lands in some block.
constexpr int renderFrames = 19200; // 0.4 s: the release has begun

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

struct Message
{
    int frame;
    std::vector<juce::uint8> bytes;
};

// A new Processor per call keeps one probe's state out of the next. Each message goes into the
// block whose range holds its frame, at its offset within that block. Messages at or past
// renderFrames are dropped. The result holds each block's left samples followed by its right ones.
std::vector<float> play(const std::vector<Message>& messages)
{
    Processor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> sound;
    for (int start = 0; start < renderFrames; start += blockSize)
    {
        midi.clear();
        for (const auto& m : messages)
            if (m.frame >= start && m.frame < start + blockSize)
                midi.addEvent(m.bytes.data(), static_cast<int>(m.bytes.size()), m.frame - start);
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            sound.insert(sound.end(), buffer.getReadPointer(channel), buffer.getReadPointer(channel) + blockSize);
    }
    return sound;
}

// The channel is 0-based and ORed into the status byte's low nibble. The note-off at releaseFrame
// uses the same note and channel.
std::vector<Message> heldNote(std::uint8_t note = 45, std::uint8_t velocity = 100, std::uint8_t channel = 0)
{
    return { { 0, { static_cast<juce::uint8>(0x90 | channel), note, velocity } },
             { releaseFrame, { static_cast<juce::uint8>(0x80 | channel), note, 0 } } };
}

// Rendered once and kept, since every call to answers compares against the same default note: 45,
// velocity 100, channel 0.
const std::vector<float>& plainNote()
{
    static const auto sound = play(heldNote());
    return sound;
}

// This uses exact float equality, so it relies on two renders of the same messages producing
// identical samples.
bool answers(std::vector<juce::uint8> probe)
{
    auto messages = heldNote();
    messages.push_back({ probeFrame, std::move(probe) });
    return play(messages) != plainNote();
}

bool sounds(const std::vector<Message>& messages)
{
    for (const float v : play(messages))
        if (v != 0.0f)
            return true;
    return false;
}

// "0–127", "64–127", "1, 3–5": the numbers `from`..`from + size - 1` that pass.
template <typename Test>
juce::String spans(int from, int size, Test test)
{
    juce::StringArray parts;
    // For example, with from 1, size 5 and a test passing 1, 3, 4 and 5: the run at 1 gives "1", 2
    // is skipped, and the run 3..5 gives "3–5", joined as "1, 3–5".
    for (int n = from; n < from + size;)
    {
        if (!test(n))
        {
            ++n;
            continue;
        }
        const int first = n;
        while (n < from + size && test(n))
            ++n;
        parts.add(first == n - 1 ? juce::String(first) : juce::String(first) + utf8("–") + juce::String(n - 1));
    }
    return parts.isEmpty() ? juce::String("none") : parts.joinIntoString(", ");
}

juce::String mark(bool recognised) { return utf8(recognised ? "○" : "×"); }

// Names for the controllers the processor answers; a controller it answers
// that is missing here stops the chart from being written.
struct Controller
{
    int number;
    const char* name;
    const char* effect;
};
constexpr Controller controllerNames[] = {
    { 64, "Sustain pedal", "holds the notes whose keys are released" },
    { 120, "All sound off", "silences the voice at once" },
    { 123, "All notes off", "releases every held note" },
};

std::string row(const juce::String& function, const juce::String& recognised, const juce::String& remarks)
{
    return ("| " + function + " | " + recognised + " | " + remarks + " |\n").toStdString();
}
} // namespace

std::string midiChart()
{
    std::string chart = "| Function | Recognised | Remarks |\n| --- | --- | --- |\n";

    const auto channels = spans(1, 16, [](int c) { return sounds(heldNote(45, 100, static_cast<std::uint8_t>(c - 1))); });
    // Only true when all sixteen channels sound, since only then is the whole span a single
    // "1–16".
    const bool omni = channels == utf8("1–16");
    chart += row("Basic channel", channels, omni ? "every channel plays the one voice" : "");
    chart += row("Mode", omni ? "omni on, mono" : "mono", "one note sounds at a time");
    chart += row("Note number", spans(0, 128, [](int n) { return sounds(heldNote(static_cast<std::uint8_t>(n))); }), "");

    const bool velocity = play(heldNote(45, 1)) != play(heldNote(45, 127));
    auto quietNoteOff = heldNote();
    // Replaces the note-off with a note-on of velocity 0 and checks whether the render matches the
    // plain note.
    quietNoteOff[1].bytes = { 0x90, 45, 0 };
    chart += row("Velocity: note on", mark(velocity),
                 play(quietNoteOff) == plainNote() ? "a note-on of velocity 0 is a note-off" : "");
    auto fastNoteOff = heldNote();
    // Compared with heldNote's note-off velocity of 0.
    fastNoteOff[1].bytes[2] = 127;
    chart += row("Velocity: note off", mark(play(fastNoteOff) != plainNote()), "");
    chart += row("Aftertouch: keys", mark(answers({ 0xa0, 45, 100 })), "");
    chart += row("Aftertouch: channel", mark(answers({ 0xd0, 100 })), "");

    Processor bent;
    bent.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer lowest;
    // Sends the wheel's lowest value and reads the engine's bend. Its negation is taken as the
    // range, and 2 decimals are trimmed, so 2.00 prints "2" and 12.50 prints "12.5".
    lowest.addEvent(juce::MidiMessage::pitchWheel(1, 0), 0);
    bent.processBlock(buffer, lowest);
    const double bendRange = -bent.engine.pitchBend;
    chart += row("Pitch bend", mark(answers({ 0xe0, 0, 0 })),
                 utf8("±") + juce::String(bendRange, 2).trimCharactersAtEnd("0").trimCharactersAtEnd(".")
                     + " semitones; 8192 is the middle");

    juce::Array<int> answered;
    // Both ends are tried, so a controller whose effect shows at only one of them is still found.
    for (int number = 0; number < 128; ++number)
        if (answers({ 0xb0, static_cast<juce::uint8>(number), 127 }) || answers({ 0xb0, static_cast<juce::uint8>(number), 0 }))
            answered.add(number);
    for (int number = 0; number < 128; ++number)
        if (answered.contains(number) != Processor::readsController(number))
            throw std::runtime_error("controller " + std::to_string(number)
                                     + ": what the processor answers and what it offers a host differ");
    for (const int number : answered)
    {
        const auto* named = std::find_if(std::begin(controllerNames), std::end(controllerNames),
                                         [&](const Controller& c) { return c.number == number; });
        if (named == std::end(controllerNames))
            throw std::runtime_error("controller " + std::to_string(number) + " changes the sound but has no name here");
        // The values are omitted from the remarks when all 128 answer.
        const auto values = spans(0, 128, [&](int v) { return answers({ 0xb0, static_cast<juce::uint8>(number), static_cast<juce::uint8>(v) }); });
        chart += row("Control change " + juce::String(number), mark(true),
                     juce::String(named->name) + ": " + named->effect
                         + (values == utf8("0–127") ? juce::String() : ", at values " + values));
    }
    // Every controller found above has its own row, so the rest are marked ignored.
    chart += row("Other control changes", mark(false), "");
    chart += row("Program change", mark(answers({ 0xc0, 5 })), "programs are chosen on the panel or by the host");
    chart += row("System exclusive", mark(answers({ 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 })), "");
    chart += row("System common", mark(answers({ 0xf2, 0, 8 }) || answers({ 0xf3, 1 }) || answers({ 0xf6 })), "");
    const bool clock = answers({ 0xf8 }) || answers({ 0xfa }) || answers({ 0xfb }) || answers({ 0xfc });
    // The tempo remark appears only when none of clock, start, continue or stop changes the sound.
    chart += row("System real time: clock, start, continue, stop", mark(clock),
                 clock ? "" : "the arpeggiator follows the host's tempo, or its own Arp tempo BPM");
    chart += row("Active sensing", mark(answers({ 0xfe })), "");
    chart += row("System reset", mark(answers({ 0xff })), "");
    return chart + (utf8("\n○ recognised, × ignored\n")).toStdString();
}
} // namespace manual
