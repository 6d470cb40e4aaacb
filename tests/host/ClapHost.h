#pragma once

// A CLAP host of our own, on the CLAP headers that DPF ships: it loads a
// .clap file, makes instances, and plays events and audio blocks through
// them as a DAW does. It knows nothing of Veltrane but what comes through
// the plug-in's entry.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include "SharedLibrary.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace claphost
{
// One event of any kind the host sends, copied whole.
union Event
{
    clap_event_header_t header;
    clap_event_midi_t midi;
    clap_event_note_t note;
    clap_event_param_value_t param;
};

Event midiEvent(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2);
Event noteEvent(uint32_t frame, bool on, int16_t channel, int16_t key, double velocity);
Event paramEvent(uint32_t frame, clap_id id, double value);

// The host's list of input events for one call; output events are counted.
struct EventLists
{
    std::vector<Event> in;
    std::vector<Event> out;
    clap_input_events_t input();
    clap_output_events_t output();
};

// The .clap file, opened and its entry initialised for as long as this lives.
class Library
{
public:
    explicit Library(const std::string& path); // throws std::runtime_error
    ~Library();
    const clap_plugin_factory_t& factory() const { return *pluginFactory; }
    const clap_plugin_entry_t& entry() const { return *clapEntry; }

private:
    std::unique_ptr<SharedLibrary> binary;
    const clap_plugin_entry_t* clapEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// The host's side of the conversation: callbacks that count, and the params,
// gui and timer-support extensions, for a plug-in's window embedded in one of
// the host's and run by the host's timers.
struct Host
{
    Host();
    clap_host_t host {};
    int restartRequests = 0, processRequests = 0, callbackRequests = 0;
    int flushRequests = 0, rescans = 0;
    // The sizes the plug-in asked for its window, in order; resizeWindow, when
    // set, gives the host's window the size asked for.
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::function<void(uint32_t, uint32_t)> resizeWindow;
    // The plug-in's timers: their periods in milliseconds by id.
    std::map<clap_id, uint32_t> timers;
    clap_id nextTimer = 1;
};

// An instance made and initialised by the factory's first plug-in, with its
// extensions looked up; destroyed with this.
class Instance
{
public:
    explicit Instance(const Library& library); // throws std::runtime_error
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t& plugin() const { return *instance; }
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_note_ports_t* notePorts = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* timerSupport = nullptr;

    // activate and start processing; stop and deactivate
    bool start(double rate, uint32_t maxFrames);
    void stop();
    bool active() const { return isActive; }

    // One block of `frames` into the two channels with these input events.
    clap_process_status process(float* left, float* right, uint32_t frames, EventLists& events);

    // The parameter whose module (DPF writes the symbol there) is `id`, or CLAP_INVALID_ID.
    clap_id parameterId(const std::string& id) const;
    double value(clap_id id) const;
    // Sets parameters as a host does before the audio starts (params.flush).
    void flush(EventLists& events);

    // What the host does for the plug-in: its timers once each.
    void runTimers();
    const Host& hostSide() const { return host; }
    Host& hostSide() { return host; }

    // Written and read back in pieces of at most `chunk` bytes, as a host's
    // stream to a file may take and hand them over.
    std::vector<uint8_t> saveState(std::size_t chunk = SIZE_MAX) const;
    bool loadState(const std::vector<uint8_t>& bytes, std::size_t chunk = SIZE_MAX) const;

private:
    Host host;
    const clap_plugin_t* instance = nullptr;
    bool isActive = false, isProcessing = false;
    int64_t steadyTime = 0;
};

// A MIDI message at a frame, as a host sends it from a sequence.
struct TimedEvent
{
    int64_t frame;
    Event event;
};

// Plays `events` and `tailFrames` more frames in blocks of the sizes listed
// (cycled), each event in the block that holds its frame; returns the two
// channels one after the other, channel 0 first.
std::vector<std::vector<float>> play(Instance& instance, const std::vector<TimedEvent>& events,
                                     int64_t tailFrames, const std::vector<uint32_t>& blockSizes);

// DPF's CLAP state: NUL-separated keys and values; the value of `key`, or nothing.
std::string stateValue(const std::vector<uint8_t>& state, const std::string& key);
// A state in that form holding only `key` = `value`.
std::vector<uint8_t> stateWith(const std::string& key, const std::string& value);
} // namespace claphost
