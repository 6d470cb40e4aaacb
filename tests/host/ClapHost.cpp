/*
 * Loads a CLAP plug-in from a shared library, makes its single plug-in, and drives it as a host
 * would, for tests. A Host answers the plug-in's callbacks by counting or recording requests
 * (rescans, flushes, resizes, timers), reached through host_data. An Instance owns one plug-in:
 * start() activates it and starts processing, process() hands it an EventLists of input events and
 * collects its output events, and stop() or the destructor undoes both in reverse. play() splits a
 * timed event list into blocks of cycling sizes, while saveState, loadState, stateValue and
 * stateWith deal with state sent in bounded chunks and split into fields at zero bytes. An
 * Instance must be destroyed before its Library, whose destructor calls the entry's deinit.
 */
#include "ClapHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace claphost
{
namespace
{
clap_event_header_t header(uint32_t size, uint32_t frame, uint16_t type)
{
    // Size, time in frames within the block, core event space, type, and no flags.
    return { size, frame, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}

std::runtime_error failure(const std::string& what) { return std::runtime_error(what); }
} // namespace

Event midiEvent(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2)
{
    Event e {};
    // Port index 0, then the three MIDI bytes.
    e.midi = { header(sizeof(clap_event_midi_t), frame, CLAP_EVENT_MIDI), 0, { status, data1, data2 } };
    return e;
}

Event noteEvent(uint32_t frame, bool on, int16_t channel, int16_t key, double velocity)
{
    Event e {};
    // Note id -1, port 0, then the channel, key and velocity as given.
    e.note = { header(sizeof(clap_event_note_t), frame, on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF),
               -1, 0, channel, key, velocity };
    return e;
}

Event paramEvent(uint32_t frame, clap_id id, double value)
{
    Event e {};
    // No cookie; note id, port, channel and key are all -1, so the value applies to every note.
    e.param = { header(sizeof(clap_event_param_value_t), frame, CLAP_EVENT_PARAM_VALUE), id, nullptr, -1, -1, -1, -1, value };
    return e;
}

// The list points at this object through ctx, so the EventLists must stay alive and in place while
// the plug-in reads it; an index out of range gives null.
clap_input_events_t EventLists::input()
{
    return { this,
             [](const clap_input_events_t* list) { return static_cast<uint32_t>(static_cast<EventLists*>(list->ctx)->in.size()); },
             [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
                 auto& events = static_cast<EventLists*>(list->ctx)->in;
                 return index < events.size() ? &events[index].header : nullptr;
             } };
}

// Each output event is copied into an Event, with at most sizeof(Event) bytes taken and the rest
// left zero; every push is accepted.
clap_output_events_t EventLists::output()
{
    return { this, [](const clap_output_events_t* list, const clap_event_header_t* event) {
                Event copy {};
                std::memcpy(&copy, event, std::min<std::size_t>(event->size, sizeof copy));
                static_cast<EventLists*>(list->ctx)->out.push_back(copy);
                return true;
            } };
}

// Fails with an exception if the library has no clap_entry, its init refuses, or its factory does
// not offer exactly one plug-in.
Library::Library(const std::string& path)
{
    binary = std::make_unique<SharedLibrary>(path);
    clapEntry = static_cast<const clap_plugin_entry_t*>(binary->symbol("clap_entry"));
    if (clapEntry == nullptr || !clapEntry->init(path.c_str()))
        throw failure(path + " has no clap_entry, or it refused to start");
    pluginFactory = static_cast<const clap_plugin_factory_t*>(clapEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr || pluginFactory->get_plugin_count(pluginFactory) != 1)
        throw failure(path + " has no plug-in factory of one plug-in");
}

Library::~Library()
{
    // Runs only after a successful constructor, so deinit always follows a successful init.
    clapEntry->deinit();
}

namespace
{
// host_data holds the Host itself, set in its constructor.
Host& owner(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }

// rescan counts rescans, clear does nothing, and request_flush counts requests.
const clap_host_params_t hostParams {
    [](const clap_host_t* h, clap_param_rescan_flags) { ++owner(h).rescans; },
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [](const clap_host_t* h) { ++owner(h).flushRequests; },
};

const clap_host_gui_t hostGui {
    [](const clap_host_t*) {},
    [](const clap_host_t* h, uint32_t width, uint32_t height) {
        // Each request is recorded, and the window, if one has been given, follows it; the request
        // is always granted.
        auto& host = owner(h);
        host.resizeRequests.emplace_back(width, height);
        if (host.resizeWindow)
            host.resizeWindow(width, height);
        return true;
    },
    [](const clap_host_t*) { return true; },
    [](const clap_host_t*) { return true; },
    [](const clap_host_t*, bool) {},
};

const clap_host_timer_support_t hostTimers {
    [](const clap_host_t* h, uint32_t period, clap_id* id) {
        // Ids come from a counter, so each registration gets a new one; unregistering returns true
        // only for an id that is still registered.
        auto& host = owner(h);
        *id = host.nextTimer++;
        host.timers[*id] = period;
        return true;
    },
    [](const clap_host_t* h, clap_id id) { return owner(h).timers.erase(id) == 1; },
};
} // namespace

Host::Host()
{
    host.clap_version = CLAP_VERSION;
    // The callbacks find this object through host_data, so a Host must stay at one address once
    // built.
    host.host_data = this;
    host.name = "veltrane-clap-host";
    host.vendor = "Veltrane";
    host.url = "https://veltrane.dev";
    host.version = "1";
    host.get_extension = [](const clap_host_t*, const char* id) -> const void* {
        // A null id is treated as an empty one and gets null, like any extension not listed.
        const std::string extension = id != nullptr ? id : "";
        if (extension == CLAP_EXT_PARAMS)
            return &hostParams;
        if (extension == CLAP_EXT_GUI)
            return &hostGui;
        if (extension == CLAP_EXT_TIMER_SUPPORT)
            return &hostTimers;
        return nullptr;
    };
    host.request_restart = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->restartRequests; };
    host.request_process = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->processRequests; };
    host.request_callback = [](const clap_host_t* h) { ++static_cast<Host*>(h->host_data)->callbackRequests; };
}

Instance::Instance(const Library& library)
{
    const auto& factory = library.factory();
    const auto* descriptor = factory.get_plugin_descriptor(&factory, 0);
    // The library guarantees that the factory holds one plug-in, so its descriptor is taken at
    // index 0.
    instance = descriptor != nullptr ? factory.create_plugin(&factory, &host.host, descriptor->id) : nullptr;
    if (instance == nullptr || !instance->init(instance))
        throw failure("the plug-in could not be made");
    // Any of these extensions may be null; the methods that use params, state or timerSupport need
    // the plug-in to provide them.
    const auto extension = [this](const char* id) { return instance->get_extension(instance, id); };
    params = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
    notePorts = static_cast<const clap_plugin_note_ports_t*>(extension(CLAP_EXT_NOTE_PORTS));
    audioPorts = static_cast<const clap_plugin_audio_ports_t*>(extension(CLAP_EXT_AUDIO_PORTS));
    gui = static_cast<const clap_plugin_gui_t*>(extension(CLAP_EXT_GUI));
    timerSupport = static_cast<const clap_plugin_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
}

void Instance::runTimers()
{
    // A timer may unregister itself, or others, when it runs.
    std::vector<clap_id> ids;
    // Ids are copied first, and each is checked again before it runs, so a timer that unregisters
    // itself or others cannot break the walk.
    for (const auto& timer : host.timers)
        ids.push_back(timer.first);
    for (const auto id : ids)
        if (host.timers.count(id) != 0)
            timerSupport->on_timer(instance, id);
}

Instance::~Instance()
{
    stop();
    if (instance != nullptr)
        instance->destroy(instance);
}

bool Instance::start(double rate, uint32_t maxFrames)
{
    // Activated with a minimum of 1 frame and the given maximum; processing starts only if
    // activation succeeded, and the result says whether it did.
    isActive = instance->activate(instance, rate, 1, maxFrames);
    isProcessing = isActive && instance->start_processing(instance);
    return isProcessing;
}

void Instance::stop()
{
    // Processing stops before deactivation, and either step runs only if its start succeeded, so
    // calling stop twice is harmless.
    if (isProcessing)
        instance->stop_processing(instance);
    if (isActive)
        instance->deactivate(instance);
    isProcessing = isActive = false;
}

clap_process_status Instance::process(float* left, float* right, uint32_t frames, EventLists& events)
{
    float* channels[] = { left, right };
    // One stereo output and no audio input; constant mask and latency are zero.
    clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };
    const auto inputs = events.input();
    const auto outputs = events.output();
    // There is no transport; steadyTime counts the frames given in all earlier calls.
    const clap_process_t process { steadyTime, frames, nullptr, nullptr, &output, 0, 1, &inputs, &outputs };
    steadyTime += frames;
    return instance->process(instance, &process);
}

clap_id Instance::parameterId(const std::string& id) const
{
    for (uint32_t i = 0; i < params->count(instance); ++i)
    {
        clap_param_info_t info {};
        // The match is on the info's module field; CLAP_INVALID_ID comes back when no parameter
        // has it.
        if (params->get_info(instance, i, &info) && id == info.module)
            return info.id;
    }
    return CLAP_INVALID_ID;
}

double Instance::value(clap_id id) const
{
    double v = 0.0;
    // -1e300 marks a value the plug-in would not give.
    return params->get_value(instance, id, &v) ? v : -1e300;
}

void Instance::flush(EventLists& events)
{
    const auto inputs = events.input();
    const auto outputs = events.output();
    params->flush(instance, &inputs, &outputs);
}

std::vector<uint8_t> Instance::saveState(std::size_t chunk) const
{
    struct Writer
    {
        std::vector<uint8_t> bytes;
        std::size_t chunk;
    } writer { {}, chunk };
    const clap_ostream_t stream { &writer, [](const clap_ostream_t* s, const void* data, uint64_t size) {
                                     auto& w = *static_cast<Writer*>(s->ctx);
                                     // Each write takes at most `chunk` bytes and reports the
                                     // short count, so the plug-in has to write again for the
                                     // rest; a failed save gives an empty vector.
                                     const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), w.chunk);
                                     w.bytes.insert(w.bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
                                     return static_cast<int64_t>(n);
                                 } };
    if (!state->save(instance, &stream))
        writer.bytes.clear();
    return writer.bytes;
}

bool Instance::loadState(const std::vector<uint8_t>& bytes, std::size_t chunk) const
{
    struct Reader
    {
        const std::vector<uint8_t>& bytes;
        std::size_t chunk, at = 0;
    } reader { bytes, chunk };
    const clap_istream_t stream { &reader, [](const clap_istream_t* s, void* data, uint64_t size) {
                                     auto& r = *static_cast<Reader*>(s->ctx);
                                     // Each read gives at most `chunk` bytes and returns 0 once
                                     // all bytes are used, which signals the end of the stream.
                                     const auto n = std::min<std::size_t>({ static_cast<std::size_t>(size), r.chunk, r.bytes.size() - r.at });
                                     if (n > 0)
                                         std::memcpy(data, r.bytes.data() + r.at, n);
                                     r.at += n;
                                     return static_cast<int64_t>(n);
                                 } };
    return state->load(instance, &stream);
}

std::vector<std::vector<float>> play(Instance& instance, const std::vector<TimedEvent>& events, int64_t tailFrames,
                                     const std::vector<uint32_t>& blockSizes)
{
    // Events must be in frame order: the render stops tailFrames after the last one.
    const int64_t end = (events.empty() ? 0 : events.back().frame) + tailFrames;
    std::vector<std::vector<float>> output(2, std::vector<float>(static_cast<std::size_t>(end)));
    std::size_t next = 0;
    for (int64_t start = 0, call = 0; start < end; ++call)
    {
        // Block sizes repeat in turn: with {100, 28}, calls start at frames 0, 100, 128, 228, and
        // the final call is cut to what is left.
        const auto frames = static_cast<uint32_t>(std::min<int64_t>(blockSizes[static_cast<std::size_t>(call) % blockSizes.size()], end - start));
        EventLists lists;
        // an empty block carries no events: they wait for the next one
        for (; frames > 0 && next < events.size() && events[next].frame < start + frames; ++next)
        {
            auto event = events[next].event;
            // Times become relative to the block: an event at frame 150 lands in the block
            // starting at 128, at time 22.
            event.header.time = static_cast<uint32_t>(events[next].frame - start);
            lists.in.push_back(event);
        }
        instance.process(output[0].data() + start, output[1].data() + start, frames, lists);
        start += frames;
    }
    return output;
}

namespace
{
// Splits the state at zero bytes; bytes after the last zero form no field.
std::vector<std::string> fields(const std::vector<uint8_t>& state)
{
    std::vector<std::string> result;
    std::string field;
    for (const auto byte : state)
    {
        if (byte != 0)
        {
            field += static_cast<char>(byte);
            continue;
        }
        result.push_back(field);
        field.clear();
    }
    return result;
}
} // namespace

std::string stateValue(const std::vector<uint8_t>& state, const std::string& key)
{
    const auto all = fields(state);
    auto at = std::find(all.begin(), all.end(), "__dpf_state_begin__");
    const auto end = std::find(at, all.end(), "__dpf_state_end__");
    // After the begin marker, fields go key, value, key, value; at moves two fields at a time, so
    // at + 1 is a key and at + 2 its value, stopping before the end marker.
    for (; at != end && at + 1 != end && at + 2 != end; at += 2)
        if (*(at + 1) == key)
            return *(at + 2);
    // An empty string comes back when the key, or the begin marker, is missing.
    return {};
}

std::vector<uint8_t> stateWith(const std::string& key, const std::string& value)
{
    std::vector<uint8_t> state;
    // Begin marker, one key and its value, end marker, and a final one-byte field, each ended by a
    // zero byte as fields() expects.
    for (const auto& field : { std::string("__dpf_state_begin__"), key, value, std::string("__dpf_state_end__"), std::string("\xfe") })
    {
        state.insert(state.end(), field.begin(), field.end());
        state.push_back(0);
    }
    return state;
}
} // namespace claphost
