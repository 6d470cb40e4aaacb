// A CLAP host of our own, on the CLAP headers DPF ships, that calls the built
// plug-in the way no careful host would: random sequences of every call on
// the entry, the factory, the plug-in and its params, state, note-ports and
// audio-ports extensions and its gui extension short of a window, with values
// at and beyond the edges of what each call allows: odd rates and block
// lengths, events of every kind, size, time and space, parameter ids and
// values out of range or not numbers, text of any kind to read as a value,
// text buffers of any size, states cut short, damaged or foreign, streams
// that fail or hand over a byte at a time, and odd window sizes and scales.
// Four sequences in five first activate and play notes as a host does, so
// that the wild calls after them meet a prepared, sounding plug-in; the rest
// are wild from the first call. It fails on a crash, a sanitizer report, a
// hang, a non-finite output sample, or a plug-in made for an id not its own.
//
// Left to the host, as CLAP makes them its promises: calls out of the
// plug-in's order (process before start_processing, activate twice, destroy
// while active), null pointers where CLAP asks for an object, more frames
// than the maximum given to activate, and audio buffers of fewer channels
// or frames than the output port and the block declare.

#include "ClapHost.h"
#include "FuzzDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Every call below is written to this log just before it is made, so the log holds the sequence
// that was running when a run fails.
fuzz::CallLog& calls() { return fuzz::callLog(); }

// Set by load, which is handed to fuzz::run. main resets it only after fuzz::run returns.
std::unique_ptr<claphost::Library> library;

// The longest block this host runs, whatever the maximum it announced.
constexpr uint32_t maxHostBlock = 16384;

// Room for an event of any kind CLAP defines, and a few that it does not.
struct alignas (8) RawEvent
{
    // 128 bytes holds each event struct that is cast into it here. The 8-byte alignment lets typed
    // pointers read the fields.
    unsigned char bytes[128];
    clap_event_header_t& header() { return *reinterpret_cast<clap_event_header_t*> (bytes); }
    // A const read of the header's time, so events can be sorted through const references.
    uint32_t time() const { return reinterpret_cast<const clap_event_header_t*> (bytes)->time; }
};

struct EventList
{
    std::vector<RawEvent> events;

    // The returned struct's ctx points back at this list, so the list must outlive any call that
    // uses it. An index past the end gives null instead of reading beyond the vector.
    clap_input_events_t input()
    {
        return { this,
                 [] (const clap_input_events_t* list) { return (uint32_t) static_cast<EventList*> (list->ctx)->events.size(); },
                 [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
                     auto& events = static_cast<EventList*> (list->ctx)->events;
                     return index < events.size() ? &events[index].header() : nullptr;
                 } };
    }
};

// Accepts each pushed event with chance 0.8, so the plug-in also meets a full queue. An event
// smaller than a header fails the run. `random` must outlive the returned struct.
clap_output_events_t outputEvents (fuzz::Random& random)
{
    return { &random, [] (const clap_output_events_t* list, const clap_event_header_t* event) {
                if (event == nullptr || event->size < sizeof (clap_event_header_t))
                    fuzz::fail ("the plug-in pushed an event of %u bytes", event != nullptr ? event->size : 0);
                return static_cast<fuzz::Random*> (list->ctx)->chance (0.8);
            } };
}

// A channel message as keyboards send it, or any three bytes.
void midiBytes (fuzz::Random& r, uint8_t* data)
{
    // 0x90 appears twice, so a note-on is drawn twice as often as each other kind.
    static const uint8_t kinds[] = { 0x90, 0x90, 0x80, 0xb0, 0xe0, 0xa0, 0xc0, 0xd0 };
    const bool wild = r.chance (0.2);
    // Ordinary case: a status from kinds with a channel in its low nibble, for example 0xb0 | 3
    // gives 0xb3, followed by two data bytes of 0..127. Wild case: any three bytes.
    data[0] = (uint8_t) (wild ? r.between (0, 255) : r.pickFrom (kinds) | r.between (0, 15));
    data[1] = (uint8_t) r.between (0, wild ? 255 : 127);
    data[2] = (uint8_t) r.between (0, wild ? 255 : 127);
}

RawEvent randomEvent (fuzz::Random& r, uint32_t frames, uint32_t parameterCount)
{
    RawEvent e {};
    // Nine times in ten the time falls inside the block, 0..frames-1. The max keeps the range 0..0
    // when frames is 0. Otherwise an odd value is drawn for 0..frames.
    const uint32_t time = (uint32_t) (r.chance (0.9) ? r.between (0, std::max<uint32_t> (frames, 1) - 1) : r.oddInteger (0, frames));
    // The named core types get random bodies. The three bare numbers give types beyond those
    // names.
    static const uint16_t otherTypes[] = { CLAP_EVENT_NOTE_CHOKE, CLAP_EVENT_NOTE_END, CLAP_EVENT_NOTE_EXPRESSION,
                                           CLAP_EVENT_PARAM_MOD, CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_GESTURE_END,
                                           CLAP_EVENT_TRANSPORT, CLAP_EVENT_MIDI_SYSEX, CLAP_EVENT_MIDI2, 14, 200, 65535 };
    // One header in twenty gets a false size, and one in twenty a space other than the core one.
    // The plug-in must check both before it reads the body. Flags are always 0.
    auto setHeader = [&] (uint32_t size, uint16_t type) {
        e.header() = { r.chance (0.95) ? size : (uint32_t) r.oddInteger (0, sizeof e.bytes), time,
                       (uint16_t) (r.chance (0.95) ? CLAP_CORE_EVENT_SPACE_ID : r.between (1, 65535)), type, 0 };
    };
    // Six equal draws: MIDI and parameter values take two each, notes one, and the other types
    // one.
    switch (r.between (0, 5))
    {
        case 0: case 1:
        {
            auto& midi = *reinterpret_cast<clap_event_midi_t*> (e.bytes);
            setHeader (sizeof midi, CLAP_EVENT_MIDI);
            midi.port_index = (uint16_t) (r.chance (0.9) ? 0 : r.oddInteger (0, 2));
            midiBytes (r, midi.data);
            calls().add ("    midi %02x %02x %02x at %u, port %u", midi.data[0], midi.data[1], midi.data[2], time, midi.port_index);
            break;
        }
        case 2:
        {
            auto& note = *reinterpret_cast<clap_event_note_t*> (e.bytes);
            setHeader (sizeof note, r.chance (0.6) ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF);
            // The ranges include -1, CLAP's wildcard for ids, ports, channels and keys.
            note.note_id = (int32_t) r.oddInteger (-1, 10);
            note.port_index = (int16_t) (r.chance (0.9) ? 0 : r.oddInteger (-1, 2));
            note.channel = (int16_t) r.oddInteger (-1, 15);
            note.key = (int16_t) r.oddInteger (-1, 127);
            note.velocity = r.oddValue (0.8);
            calls().add ("    note %s key %d channel %d velocity %g at %u", e.header().type == CLAP_EVENT_NOTE_ON ? "on" : "off",
                         note.key, note.channel, note.velocity, time);
            break;
        }
        case 3: case 4:
        {
            auto& param = *reinterpret_cast<clap_event_param_value_t*> (e.bytes);
            setHeader (sizeof param, CLAP_EVENT_PARAM_VALUE);
            param.param_id = (clap_id) r.oddInteger (0, parameterCount - 1);
            // -1 in all four fields makes this a value for the parameter as a whole, not for one
            // note.
            param.note_id = param.port_index = param.channel = param.key = -1;
            // The centre of the odd value is itself drawn, from 0 to 20.
            param.value = r.oddValue (r.between (0, 20));
            calls().add ("    param %u = %g at %u", param.param_id, param.value, time);
            break;
        }
        default:
        {
            const auto type = r.pickFrom (otherTypes);
            // The declared size falls between a header and 128 bytes, but the body is filled to
            // the full 128 either way.
            setHeader ((uint32_t) r.between (sizeof (clap_event_header_t), sizeof e.bytes), type);
            for (auto i = sizeof (clap_event_header_t); i < sizeof e.bytes; ++i)
                e.bytes[i] = (unsigned char) r.between (0, 255);
            calls().add ("    event of type %u, %u bytes, space %u at %u", type, e.header().size, e.header().space_id, time);
        }
    }
    return e;
}

struct Session
{
    explicit Session (fuzz::Random& r) : random (r) {}

    // Tears down in CLAP's order through stopAll: stop_processing, then deactivate, then destroy.
    // A session whose create failed before making a plug-in has nothing to tear down.
    ~Session()
    {
        if (plugin == nullptr)
            return;
        calls().add ("%sdestroy", active ? "deactivate, " : "");
        stopAll();
        plugin->destroy (plugin);
        fuzz::madeProgress();
    }

    bool create()
    {
        const auto& factory = library->factory();
        calls().add ("create_plugin and init");
        // Uses descriptor 0's own id, so this is the creation that should succeed. The caller
        // fails the run when it returns false.
        plugin = factory.create_plugin (&factory, &host.host, factory.get_plugin_descriptor (&factory, 0)->id);
        if (plugin == nullptr || ! plugin->init (plugin))
            return false;
        auto extension = [this] (const char* id) { return plugin->get_extension (plugin, id); };
        params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (extension (CLAP_EXT_STATE));
        notePorts = static_cast<const clap_plugin_note_ports_t*> (extension (CLAP_EXT_NOTE_PORTS));
        audioPorts = static_cast<const clap_plugin_audio_ports_t*> (extension (CLAP_EXT_AUDIO_PORTS));
        // Every later action dereferences these four without checking, so a missing one ends the
        // run here.
        if (params == nullptr || state == nullptr || notePorts == nullptr || audioPorts == nullptr)
            fuzz::fail ("the plug-in lacks the params, state, note-ports or audio-ports extension");
        return true;
    }

    void activate (double rate, uint32_t maximum)
    {
        // A second activate is skipped, since calling it twice is left to the host.
        if (active)
            return;
        calls().add ("activate at %g Hz, blocks of 1 to %u", rate, maximum);
        // The plug-in is told blocks run from 1 to maximum frames. active stays false if the
        // plug-in refuses.
        active = plugin->activate (plugin, rate, 1, maximum);
        // Blocks are drawn up to this cap: a maximum of 4096 stays 4096, and 20000 would become
        // 16384.
        maxFrames = std::min (maximum, maxHostBlock);
    }

    void startProcessing()
    {
        if (! active || processing)
            return;
        calls().add ("start_processing");
        // processing is true only if the plug-in agrees to start.
        processing = plugin->start_processing (plugin);
    }

    // Callable in any state: each step runs only when its flag is set, and both flags end false.
    void stopAll()
    {
        if (processing)
        {
            calls().add ("stop_processing");
            plugin->stop_processing (plugin);
        }
        if (active)
        {
            calls().add ("deactivate");
            plugin->deactivate (plugin);
        }
        processing = active = false;
    }

    // One block of `frames` with these events into a stereo output, or the
    // odd output layouts; checks the samples and returns whether any sounded.
    bool process (uint32_t frames, EventList& events, bool oddLayout)
    {
        // Without start_processing no block is run, so process never precedes it.
        if (! processing)
            return false;
        std::vector<float> channels[3];
        float* pointers[3];
        for (int c = 0; c < 3; ++c)
        {
            // Each channel gets frames + 1 zeroed samples. The extra sample at index frames is a
            // guard read after the call. The third channel serves odd layouts that declare three.
            channels[c].assign (frames + 1, 0.0f);
            pointers[c] = channels[c].data();
        }
        // Both buffers share the same pointers, and the second is seen only when outputCount is 2.
        // No 64-bit data, no latency and no constant mask.
        clap_audio_buffer_t outputs[2] = { { pointers, nullptr, 2, 0, 0 }, { pointers, nullptr, 2, 0, 0 } };
        uint32_t outputCount = 1;
        if (oddLayout)
        {
            // Odd layouts draw 0..3 channels and 0..2 buffers. For example, 3 channels with 0
            // buffers leaves no sample checked.
            outputs[0].channel_count = (uint32_t) random.between (0, 3);
            outputCount = (uint32_t) random.between (0, 2);
        }
        const auto in = events.input();
        const auto out = outputEvents (random);
        // There are no audio inputs. Steady time counts frames since the session began: after
        // blocks of 512 and 64, the next starts at 576.
        const clap_process_t block { steadyTime, frames, nullptr, nullptr, outputs, 0, outputCount, &in, &out };
        steadyTime += frames;
        calls().add ("process %u frames, %zu events, %u output buffers of %u channels", frames, events.events.size(),
                     outputCount, outputs[0].channel_count);
        plugin->process (plugin, &block);
        bool sounded = false;
        // Only the channels the plug-in was told of are checked, and none when no buffer was
        // given.
        for (uint32_t c = 0; c < (outputCount > 0 ? outputs[0].channel_count : 0); ++c)
            for (uint32_t i = 0; i < frames; ++i)
            {
                if (! std::isfinite (channels[c][i]))
                    fuzz::fail ("sample %u of channel %u is %g", i, c, (double) channels[c][i]);
                sounded |= channels[c][i] != 0.0f;
            }
        if (channels[0][frames] != 0.0f || channels[1][frames] != 0.0f)
            fuzz::fail ("the plug-in wrote past the %u frames of the block", frames);
        if (sounded)
            fuzz::heardSound();
        return sounded;
    }

    // A few blocks of notes as a host plays them; returns whether any sounded.
    bool playNotes()
    {
        bool sounded = false;
        for (auto blocks = random.between (1, 4); blocks > 0; --blocks)
        {
            // Seven times in ten a full block of maxFrames. The note-on lands on a random frame
            // inside it.
            const auto frames = (uint32_t) (random.chance (0.7) ? maxFrames : random.between (1, maxFrames));
            EventList events;
            const auto time = (uint32_t) random.between (0, frames - 1);
            // Velocity starts at 1, because a MIDI note-on of velocity 0 means note-off.
            const auto note = claphost::midiEvent (time, (uint8_t) (0x90 | random.between (0, 15)), (uint8_t) random.between (0, 127),
                                                   (uint8_t) random.between (1, 127));
            calls().add ("  note on %d at %u", note.midi.data[1], time);
            events.events.emplace_back();
            // The claphost event is copied byte for byte into the 128-byte RawEvent.
            std::memcpy (events.events.back().bytes, &note, sizeof note);
            sounded |= process (frames, events, false);
        }
        return sounded;
    }

    // Asked of the plug-in on every call, never cached.
    uint32_t parameterCount() const { return params->count (plugin); }

    fuzz::Random& random;
    claphost::Host host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_note_ports_t* notePorts = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    // These mirror the plug-in's lifecycle as this host last drove it, and the guards in activate,
    // startProcessing and process read them.
    bool active = false, processing = false;
    uint32_t maxFrames = 0;
    int64_t steadyTime = 0;
};

//==============================================================================
// State: saved through streams that may fail or take a little at a time, and
// loaded from what was saved, damaged, cut short or foreign.

struct Stream
{
    fuzz::Random& random;
    std::vector<uint8_t> bytes;
    // Read position for the reader. The writer only appends.
    std::size_t at = 0;
    bool failing = false, inPieces = false;

    // In pieces, a call moves 1 to 9 bytes. Asked for 100, it may move 4, so the plug-in must loop
    // until it has everything.
    std::size_t piece (uint64_t wanted) { return (std::size_t) std::min<uint64_t> (wanted, inPieces ? (uint64_t) random.between (1, 9) : wanted); }
};

clap_ostream_t writer (Stream& s)
{
    return { &s, [] (const clap_ostream_t* stream, const void* data, uint64_t size) -> int64_t {
                auto& to = *static_cast<Stream*> (stream->ctx);
                // A failing stream refuses three calls in ten, half with -1 (an error) and half
                // with 0 (nothing taken).
                if (to.failing && to.random.chance (0.3))
                    return to.random.chance (0.5) ? -1 : 0;
                const auto n = to.piece (size);
                to.bytes.insert (to.bytes.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + n);
                return (int64_t) n;
            } };
}

clap_istream_t reader (Stream& s)
{
    return { &s, [] (const clap_istream_t* stream, void* data, uint64_t size) -> int64_t {
                auto& from = *static_cast<Stream*> (stream->ctx);
                if (from.failing && from.random.chance (0.3))
                    return -1;
                // Never past the end: with 10 bytes left and pieces of 9, a read gets 9, then 1,
                // then 0, which marks the end.
                const auto n = std::min (from.piece (size), from.bytes.size() - from.at);
                if (n > 0)
                    std::memcpy (data, from.bytes.data() + from.at, n);
                from.at += n;
                return (int64_t) n;
            } };
}

void saveAndLoad (Session& s)
{
    auto& r = s.random;
    Stream saved { r };
    // One save in ten goes to a failing stream and three in ten go in pieces. Whatever was written
    // is kept even if save reports failure.
    saved.failing = r.chance (0.1);
    saved.inPieces = r.chance (0.3);
    const auto out = writer (saved);
    calls().add ("state save%s%s", saved.failing ? " into a failing stream" : "", saved.inPieces ? " in pieces" : "");
    s.state->save (s.plugin, &out);

    Stream load { r };
    load.bytes = saved.bytes;
    // Four kinds of change and two draws of "as saved", so a third of loads get the bytes
    // unchanged.
    switch (r.between (0, 5))
    {
        case 0: load.bytes = r.bytes (600); calls().add ("  random bytes"); break;
        // Keeps 0 to size-1 bytes, so at least one byte is always lost. An empty save is left
        // empty.
        case 1: if (! load.bytes.empty()) load.bytes.resize ((std::size_t) r.between (0, (long long) load.bytes.size() - 1)); calls().add ("  cut short"); break;
        case 2:
            // Overwrites 1 to 8 random positions. A position may be hit twice, or get its own
            // value back.
            for (auto flips = r.between (1, 8); flips > 0 && ! load.bytes.empty(); --flips)
                load.bytes[(std::size_t) r.between (0, (long long) load.bytes.size() - 1)] = (uint8_t) r.between (0, 255);
            calls().add ("  damaged");
            break;
        case 3:
            // claphost::stateWith builds the state from a key, "StateString" seven times in ten,
            // and a value, "12.AAAA" or "AAAA".
            load.bytes = claphost::stateWith (r.chance (0.7) ? "StateString" : "other", std::string (r.chance (0.5) ? "12." : "") + "AAAA");
            calls().add ("  a foreign StateString");
            break;
        default: calls().add ("  as saved"); break;
    }
    load.failing = r.chance (0.1);
    load.inPieces = r.chance (0.3);
    const auto in = reader (load);
    calls().add ("state load of %zu bytes%s%s", load.bytes.size(), load.failing ? " from a failing stream" : "", load.inPieces ? " in pieces" : "");
    s.state->load (s.plugin, &in);
}

//==============================================================================
// Parameter queries with odd ids, values, texts and buffers.

void queryParameter (Session& s)
{
    auto& r = s.random;
    const auto count = s.parameterCount();
    // The odd id may lie at or beyond the count.
    const auto id = (clap_id) r.oddInteger (0, count - 1);
    switch (r.between (0, 4))
    {
        case 0:
        {
            clap_param_info_t info {};
            calls().add ("params get_info (%u)", id);
            const bool known = s.params->get_info (s.plugin, id, &info);
            // Only an answer for an id at or past the count fails the run. Refusing a valid id
            // passes.
            if (known && id >= count)
                fuzz::fail ("get_info answered for index %u of %u", id, count);
            break;
        }
        case 1:
        {
            double value = 0;
            calls().add ("params get_value (%u)", id);
            s.params->get_value (s.plugin, id, &value);
            break;
        }
        case 2:
        {
            char text[80];
            // The 0x5a bytes are a fence: any byte past size that changes shows a write beyond the
            // given buffer.
            std::memset (text, 0x5a, sizeof text);
            // Four times in five the name size is given if it is below 80, otherwise 64. The rest
            // of the time 0 to 16 bytes are given, so a size of 0 is also tried.
            const auto size = (uint32_t) (r.chance (0.8) ? CLAP_NAME_SIZE < sizeof text ? CLAP_NAME_SIZE : 64 : r.between (0, 16));
            const double value = r.oddValue (r.between (0, 20));
            calls().add ("params value_to_text (%u, %g) into %u bytes", id, value, size);
            // A true answer must hold a NUL within size. Sizes of 0 are exempt from that check.
            if (s.params->value_to_text (s.plugin, id, value, text, size) && size > 0 && std::memchr (text, 0, size) == nullptr)
                fuzz::fail ("value_to_text left its text unterminated in %u bytes", size);
            for (auto i = size; i < sizeof text; ++i)
                if (text[i] != 0x5a)
                    fuzz::fail ("value_to_text wrote past the %u bytes it was given", size);
            break;
        }
        case 3:
        {
            static const char* const texts[] = { "", "0", "0.5", "700", "-1e9", "nan", "inf", "Saw", "Sync on", "12 dB",
                                                 "1e999999", "  3", "0x10", "Filter", "\xff\xfe" };
            // One time in five, a 200-character text.
            const std::string text = r.chance (0.8) ? r.pickFrom (texts) : std::string (200, 'x');
            double value = 0;
            // Only the first 20 characters are logged.
            calls().add ("params text_to_value (%u, \"%.20s\")", id, text.c_str());
            s.params->text_to_value (s.plugin, id, text.c_str(), &value);
            break;
        }
        default:
        {
            // Skipped while processing. Events built for a one-frame block land at time 0 nine
            // times in ten.
            if (s.processing)
                break;
            EventList events;
            for (auto n = r.between (0, 8); n > 0; --n)
                events.events.push_back (randomEvent (r, 1, count));
            const auto in = events.input();
            const auto out = outputEvents (r);
            calls().add ("params flush with %zu events", events.events.size());
            s.params->flush (s.plugin, &in, &out);
        }
    }
}

void queryPorts (Session& s)
{
    auto& r = s.random;
    const bool input = r.chance (0.5);
    // Only an answer for an index at or past the count fails the run.
    const auto index = (uint32_t) r.oddInteger (0, 1);
    if (r.chance (0.5))
    {
        clap_note_port_info_t info {};
        calls().add ("note_ports count and get (%u, %s)", index, input ? "input" : "output");
        const auto count = s.notePorts->count (s.plugin, input);
        if (s.notePorts->get (s.plugin, index, input, &info) && index >= count)
            fuzz::fail ("note_ports get answered for index %u of %u", index, count);
    }
    else
    {
        clap_audio_port_info_t info {};
        calls().add ("audio_ports count and get (%u, %s)", index, input ? "input" : "output");
        const auto count = s.audioPorts->count (s.plugin, input);
        if (s.audioPorts->get (s.plugin, index, input, &info) && index >= count)
            fuzz::fail ("audio_ports get answered for index %u of %u", index, count);
    }
}

// The gui extension as a host may call it before it opens a window, or
// without ever opening one; the window itself needs a display and a host's
// window to live in (tests/host/ClapPanelTest.cpp).
void windowlessGui (Session& s)
{
    auto& r = s.random;
    // The gui extension is required, so a null pointer ends the run.
    const auto* gui = static_cast<const clap_plugin_gui_t*> (s.plugin->get_extension (s.plugin, CLAP_EXT_GUI));
    if (gui == nullptr)
        fuzz::fail ("the plug-in has no gui extension");
    // X11 appears twice to double its odds. The empty and padded names are not API names CLAP
    // defines.
    static const char* const apis[] = { CLAP_WINDOW_API_X11, CLAP_WINDOW_API_X11, CLAP_WINDOW_API_WAYLAND, CLAP_WINDOW_API_WIN32, "", "x11 " };
    const char* api = r.pickFrom (apis);
    const bool floating = r.chance (0.3);
    auto width = (uint32_t) r.oddInteger (1, 4000), height = (uint32_t) r.oddInteger (1, 4000);
    switch (r.between (0, 5))
    {
        case 0:
        {
            const char* preferred = nullptr;
            bool preferredFloating = false;
            calls().add ("gui get_preferred_api, is_api_supported (\"%s\", %d), create", api, floating);
            // Results are ignored here: only crashes, sanitizer reports and hangs count.
            gui->get_preferred_api (s.plugin, &preferred, &preferredFloating);
            gui->is_api_supported (s.plugin, api, floating);
            gui->create (s.plugin, api, floating);
            break;
        }
        case 1:
            calls().add ("gui destroy");
            // Drawn with no regard to create, so destroy may come first, twice, or after a failed
            // create.
            gui->destroy (s.plugin);
            break;
        case 2:
        {
            const double scale = r.oddValue (1.5);
            calls().add ("gui set_scale (%g)", scale);
            gui->set_scale (s.plugin, scale);
            break;
        }
        case 3:
        {
            clap_gui_resize_hints_t hints {};
            calls().add ("gui get_size, can_resize, get_resize_hints");
            // Overwrites the width and height drawn above with whatever the plug-in reports.
            gui->get_size (s.plugin, &width, &height);
            gui->can_resize (s.plugin);
            gui->get_resize_hints (s.plugin, &hints);
            break;
        }
        case 4:
            calls().add ("gui adjust_size and set_size (%u, %u)", width, height);
            // adjust_size may change the drawn size before set_size receives it.
            gui->adjust_size (s.plugin, &width, &height);
            gui->set_size (s.plugin, width, height);
            break;
        default:
            calls().add ("gui suggest_title, hide");
            gui->suggest_title (s.plugin, "Veltrane");
            gui->hide (s.plugin);
    }
}

void playBlock (Session& s)
{
    auto& r = s.random;
    if (! s.processing)
        return;
    // Three times in ten exactly 0, 1 or maxFrames frames; otherwise any count up to maxFrames.
    // Empty blocks are included.
    const auto frames = (uint32_t) (r.chance (0.3) ? r.pickFrom (std::vector<uint32_t> { 0, 1, s.maxFrames }) : r.between (0, s.maxFrames));
    EventList events;
    // One block in five carries no events; the rest carry 0 to 24.
    for (auto n = r.chance (0.8) ? r.between (0, 24) : 0; n > 0; --n)
        events.events.push_back (randomEvent (r, frames, s.parameterCount()));
    // Stable, so events at the same time keep their drawn order. One list in five stays unsorted.
    if (r.chance (0.8))
        std::stable_sort (events.events.begin(), events.events.end(), [] (const RawEvent& a, const RawEvent& b) { return a.time() < b.time(); });
    // One block in ten uses the odd output layouts.
    s.process (frames, events, r.chance (0.1));
}

using Action = void (*) (Session&);

// Drawn uniformly from 17 entries. playBlock appears four times, so it runs about four times as
// often as saveAndLoad.
const Action actions[] = {
    [] (Session& s) { s.activate (s.random.oddValue (48000), (uint32_t) s.random.oddInteger (1, 4096)); },
    [] (Session& s) { s.stopAll(); },
    [] (Session& s) { s.startProcessing(); },
    [] (Session& s) { if (s.processing) { calls().add ("stop_processing"); s.plugin->stop_processing (s.plugin); s.processing = false; } },
    [] (Session& s) { if (s.active) { calls().add ("reset"); s.plugin->reset (s.plugin); } },
    [] (Session& s) { calls().add ("on_main_thread"); s.plugin->on_main_thread (s.plugin); },
    [] (Session& s) {
        static const char* const ids[] = { "", "clap.gui", "clap.timer-support", "clap.latency", "clap.params.draft", "clap.state", "x" };
        const char* id = s.random.pickFrom (ids);
        calls().add ("get_extension (\"%s\")", id);
        // The answer is ignored; only the call itself is exercised.
        s.plugin->get_extension (s.plugin, id);
    },
    playBlock, playBlock, playBlock, playBlock,
    queryParameter, queryParameter, queryParameter,
    queryPorts,
    saveAndLoad,
    windowlessGui,
};

void randomSequence (fuzz::Random& r)
{
    static const double usualRates[] = { 44100, 48000, 88200, 96000 };
    static const uint32_t usualBlocks[] = { 64, 128, 256, 512, 1024, 4096 };
    // One sequence in twenty first probes the factory and the entry with ids and indices they
    // should not answer.
    if (r.chance (0.05))
    {
        // The factory and entry, asked for what is not there.
        const auto& factory = library->factory();
        const auto index = (uint32_t) r.oddInteger (0, 1);
        calls().add ("factory get_plugin_descriptor (%u), create_plugin (\"not.veltrane\"), get_factory (\"x\")", index);
        factory.get_plugin_descriptor (&factory, index);
        claphost::Host host;
        // Anything made for the wrong id is destroyed before the failure is reported.
        if (const auto* made = factory.create_plugin (&factory, &host.host, "not.veltrane"))
        {
            made->destroy (made);
            fuzz::fail ("create_plugin made a plug-in for an id that is not its own");
        }
        if (library->entry().get_factory ("x") != nullptr)
            fuzz::fail ("get_factory answered an unknown factory id");
    }
    // The session lives until the end of this function, and its destructor runs the teardown
    // whatever state the actions left.
    Session session (r);
    if (! session.create())
        fuzz::fail ("the plug-in could not be made");
    if (r.chance (0.8))
    {
        session.activate (r.pickFrom (usualRates), r.pickFrom (usualBlocks));
        session.startProcessing();
        // Refusing an ordinary rate and block fails the run, because every following action would
        // then skip processing.
        if (! session.processing)
            fuzz::fail ("refused to start at an ordinary rate and block");
        session.playNotes();
    }
    // 1 to 40 wild actions, with progress reported after each.
    for (auto n = r.between (1, 40); n > 0; --n)
    {
        r.pickFrom (actions) (session);
        fuzz::madeProgress();
    }
}

void load (const std::string& path) { library = std::make_unique<claphost::Library> (path); }

// A session activated at 48000 Hz in blocks of up to 512 frames, processing.
void startAsHost (Session& s)
{
    // Unlike randomSequence, reproducers call this to reach a processing plug-in without any
    // draws.
    if (! s.create())
        fuzz::fail ("the plug-in could not be made");
    s.activate (48000, 512);
    s.startProcessing();
    if (! s.processing)
        fuzz::fail ("refused to start at 48000 Hz");
}

RawEvent asRaw (const claphost::Event& event)
{
    // Zero-filled first, so any bytes past the claphost event stay 0.
    RawEvent raw {};
    std::memcpy (raw.bytes, &event, sizeof event);
    return raw;
}

// The state a session saves through a stream that takes at most `piece` bytes a call.
std::vector<uint8_t> savedInPieces (Session& s, bool inPieces)
{
    Stream saved { s.random };
    // With inPieces false, each write takes everything it is offered. Save must succeed either
    // way.
    saved.inPieces = inPieces;
    const auto out = writer (saved);
    if (! s.state->save (s.plugin, &out))
        fuzz::fail ("state save refused a stream that takes %s", inPieces ? "a few bytes at a time" : "everything");
    return saved.bytes;
}

// Each fault the fuzzer found, as the calls that showed it.
std::vector<fuzz::Reproducer> reproducers()
{
    // Each entry pairs a description and a number with a function that replays the calls on the
    // given random source.
    return {
        { "create_plugin made a plug-in for an id that was not its own (DPF ignored the id)", 0,
          [] (fuzz::Random& random) {
              calls().add ("create_plugin (\"not.veltrane\")");
              const auto& factory = library->factory();
              Session s (random);
              if (const auto* made = factory.create_plugin (&factory, &s.host.host, "not.veltrane"))
              {
                  made->destroy (made);
                  fuzz::fail ("create_plugin made a plug-in for an id that is not its own");
              }
          } },
        { "get_info, get_value, value_to_text and text_to_value answered for parameter ids beyond the count, "
          "and a parameter event for one wrote past DPF's table of parameter values", 2196756639355278653ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              startAsHost (s);
              for (const clap_id id : { 43u, 44u, 65536u, 0x7fffffffu, CLAP_INVALID_ID })
              {
                  clap_param_info_t info {};
                  double value = 0;
                  char text[64];
                  calls().add ("get_info, get_value, value_to_text, text_to_value for id %u", id);
                  // Any of the four answering true fails the run. The following block then sends a
                  // value for the same id through process, where the guard sample and finite
                  // checks apply.
                  if (s.params->get_info (s.plugin, id, &info) || s.params->get_value (s.plugin, id, &value)
                      || s.params->value_to_text (s.plugin, id, 0.5, text, sizeof text)
                      || s.params->text_to_value (s.plugin, id, "0.5", &value))
                      fuzz::fail ("a query for parameter id %u was answered", id);
                  EventList events;
                  events.events.push_back (asRaw (claphost::paramEvent (0, id, 0.5)));
                  calls().add ("process with a value for parameter id %u", id);
                  s.process (64, events, false);
              }
          } },
        { "a note event of NaN, infinite or huge velocity was turned into an integer (undefined behaviour)", 0,
          [] (fuzz::Random& random) {
              Session s (random);
              startAsHost (s);
              // None of these velocities fits an integer.
              for (const double velocity : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(), 1e300, -1e300 })
              {
                  EventList events;
                  events.events.push_back (asRaw (claphost::noteEvent (3, true, 0, 60, velocity)));
                  calls().add ("process with a note on of velocity %g", velocity);
                  s.process (64, events, false);
              }
          } },
        { "a state holding broken UTF-8 was read past its end (JUCE's text reader follows a sequence's lead byte)",
          5164268387667140764ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              startAsHost (s);
              for (const char* value : { "12.\xf0", "\xe2\x82", "1.\xc3", "\xff\xfe\xfd" })
              {
                  // Built with its bytes and nothing else set, so it neither fails nor splits
                  // reads.
                  Stream load { random, claphost::stateWith ("StateString", value) };
                  const auto in = reader (load);
                  calls().add ("state load of a StateString with broken UTF-8");
                  s.state->load (s.plugin, &in);
              }
          } },
        { "note_ports get answered for a port index beyond the one port (DPF ignored the index)", 17024993027291521473ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              if (! s.create())
                  fuzz::fail ("the plug-in could not be made");
              for (const uint32_t index : { 1u, 2u, 0xffffffffu })
              {
                  clap_note_port_info_t info {};
                  calls().add ("note_ports get (%u, input)", index);
                  if (s.notePorts->get (s.plugin, index, true, &info))
                      fuzz::fail ("note_ports get answered for index %u", index);
              }
          } },
        { "an output buffer of more channels than the plug-in's two was written past DPF's table of outputs", 0,
          [] (fuzz::Random& random) {
              Session s (random);
              startAsHost (s);
              // Five channels of 64 samples, enough for the largest count declared below.
              std::vector<float> channels (5 * 64);
              float* pointers[5];
              for (int c = 0; c < 5; ++c)
                  pointers[c] = channels.data() + 64 * c;
              for (const uint32_t count : { 3u, 5u })
              {
                  clap_audio_buffer_t output { pointers, nullptr, count, 0, 0 };
                  EventList events;
                  events.events.push_back (asRaw (claphost::midiEvent (0, 0x90, 60, 100)));
                  const auto in = events.input();
                  const auto out = outputEvents (random);
                  // Calls process directly, without Session::process, so no sample or guard is
                  // checked. Only a crash or a sanitizer report shows the result.
                  const clap_process_t block { 0, 64, nullptr, nullptr, &output, 0, 1, &in, &out };
                  calls().add ("process 64 frames into one output buffer of %u channels", count);
                  s.plugin->process (s.plugin, &block);
              }
          } },
        { "a state saved through a stream that takes part of what it is offered was written from its start again, "
          "and one read from a stream that hands it over in pieces lost the ends of strings", 0,
          [] (fuzz::Random& random) {
              Session first (random);
              startAsHost (first);
              EventList edits;
              for (clap_id id = 0; id < first.parameterCount(); ++id)
                  edits.events.push_back (asRaw (claphost::paramEvent (0, id, random.unit() * 10)));
              calls().add ("process with every parameter set");
              first.process (64, edits, false);
              const auto whole = savedInPieces (first, false);
              calls().add ("state save in pieces");
              // The state must come out byte for byte the same whether it is saved whole or in
              // pieces.
              if (savedInPieces (first, true) != whole)
                  fuzz::fail ("the state saved in pieces differs from the state saved whole");
              Session second (random);
              startAsHost (second);
              Stream load { random, whole };
              load.inPieces = true;
              const auto in = reader (load);
              calls().add ("state load in pieces");
              // The second session loads the whole save in pieces. Every parameter must then equal
              // the first session's value exactly.
              if (! second.state->load (second.plugin, &in))
                  fuzz::fail ("state load refused a stream that hands it over in pieces");
              for (clap_id id = 0; id < first.parameterCount(); ++id)
              {
                  double a = 0, b = 0;
                  first.params->get_value (first.plugin, id, &a);
                  second.params->get_value (second.plugin, id, &b);
                  if (a != b)
                      fuzz::fail ("parameter %u is %g after a load in pieces, %g when saved", id, b, a);
              }
          } },
    };
}

} // namespace

int main (int argc, char** argv)
{
    // The driver is given this program's name, the loader, one random sequence and the
    // reproducers.
    const auto status = fuzz::run ({ "veltrane-clap-fuzz", load, randomSequence, reproducers() }, argc, argv);
    // A host calls the entry's deinit before it exits: the plug-in's own
    // static objects (DPF's, JUCE's) go before this program's.
    library.reset();
    return status;
}
