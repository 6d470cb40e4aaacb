/*
 * Provides a JACK audio device type. Scanning turns the JACK clients that own audio ports into
 * device names. Creating a device opens one JACK client that registers its own audio ports, one
 * for each port of the chosen client, and a MIDI input port. open() installs the JACK callbacks,
 * activates the client and connects our ports to the chosen client's. Each process cycle first
 * hands the MIDI port's events to the hooks' midi, then passes the buffers of the chosen ports to
 * the JUCE callback. start() and stop() swap that callback under a spin lock that the audio thread
 * only tries, and a flag set by JACK's shutdown callback keeps the device from calling a server
 * that is gone.
 */
#include "JackDevice.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <memory>
#include <vector>

namespace
{
// Deleter that frees the array from jack_get_ports with jack_free once its PortList goes out of
// scope.
struct FreePortList
{
    void operator()(const char** ports) const noexcept { jack_free(ports); }
};
using PortList = std::unique_ptr<const char*, FreePortList>;

// Passes no name pattern, so every port of the type and flags is listed. The result may be null,
// so each loop checks it before walking to the terminating null entry.
PortList portsOf(jack_client_t* client, const char* type, unsigned long flags)
{
    return PortList(jack_get_ports(client, nullptr, type, flags));
}

// The client part of "client:port".
juce::String clientOf(const char* port) { return juce::String::fromUTF8(port).upToFirstOccurrenceOf(":", false, false); }

// The audio ports of `clientName`, its inputs or its outputs, by full name.
juce::StringArray audioPortsOf(jack_client_t* client, const juce::String& clientName, bool inputs)
{
    juce::StringArray names;
    // Asking for input ports lists the ports the client receives on; asking for outputs lists the
    // ports it plays from. Clients are matched exactly, so "system:playback_1" belongs to
    // "system".
    const auto ports = portsOf(client, JACK_DEFAULT_AUDIO_TYPE, inputs ? JackPortIsInput : JackPortIsOutput);
    for (auto* const* port = ports.get(); port != nullptr && *port != nullptr; ++port)
        if (clientOf(*port) == clientName)
            names.add(juce::String::fromUTF8(*port));
    return names;
}

// Keeps the part after the client, e.g. "system:capture_1" becomes "capture_1"; the copy taken by
// value is edited and returned.
juce::StringArray shortNames(juce::StringArray ports)
{
    for (auto& port : ports)
        port = port.fromFirstOccurrenceOf(":", false, false);
    return ports;
}

class JackDevice : public juce::AudioIODevice
{
public:
    // The device is named after the output client, or the input client when there is no output. A
    // failed open leaves client null with lastError set, and open() then returns that error.
    JackDevice(const juce::String& clientName, const juce::String& inName, const juce::String& outName,
               JackDeviceType::Hooks deviceHooks)
        : juce::AudioIODevice(outName.isEmpty() ? inName : outName, "JACK"),
          inputName(inName), outputName(outName), hooks(std::move(deviceHooks))
    {
        jack_status_t status {};
        client = jack_client_open(clientName.toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
        {
            lastError = "Cannot open a JACK client (is the JACK server running?)";
            return;
        }
        // Our inputs mirror the chosen client's outputs, and our outputs mirror its inputs, so
        // that connect() can pair them by index.
        sourcePorts = audioPortsOf(client, inputName, false);
        destinationPorts = audioPortsOf(client, outputName, true);
        registerAudioPorts("in_", sourcePorts.size(), JackPortIsInput, inputPorts);
        registerAudioPorts("out_", destinationPorts.size(), JackPortIsOutput, outputPorts);
        if (static_cast<int>(inputPorts.size()) != sourcePorts.size()
            || static_cast<int>(outputPorts.size()) != destinationPorts.size())
        {
            // Fewer channels than the device has would reach the processor as
            // a layout it never agreed to.
            lastError = "The JACK server refused the audio ports (it is out of ports)";
            jack_client_close(client);
            client = nullptr;
            return;
        }
        // Sized once here so the audio thread never allocates; gather() fills at most one entry
        // per port.
        inputBuffers.resize(inputPorts.size());
        outputBuffers.resize(outputPorts.size());

        // Registered last, so that a server out of ports still gives the audio ports.
        midiPort = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        // A refused MIDI port is not fatal: createDevice passes midiProblem to the hook, and the
        // audio works without MIDI.
        if (midiPort == nullptr)
            midiProblem = "MIDI input unavailable (the JACK server refused the port)";
    }

    // close() runs first, so the callback hears audioDeviceStopped and the client is deactivated
    // before it is closed.
    ~JackDevice() override
    {
        close();
        // A client whose server has gone away is left as it is: closing it
        // waits for a server that will not answer.
        if (client != nullptr && !serverGone)
            jack_client_close(client);
        // An empty report clears the problem that createDevice reported for this device.
        if (hooks.reportMidiProblem)
            hooks.reportMidiProblem({});
    }

    const juce::String& getMidiProblem() const { return midiProblem; }

    juce::StringArray getOutputChannelNames() override { return shortNames(destinationPorts); }
    juce::StringArray getInputChannelNames() override { return shortNames(sourcePorts); }

    // JACK runs at the server's single rate and buffer size, so only those are offered; open()
    // ignores the requested ones.
    juce::Array<double> getAvailableSampleRates() override
    {
        if (client == nullptr)
            return {};
        return { static_cast<double>(jack_get_sample_rate(client)) };
    }
    juce::Array<int> getAvailableBufferSizes() override
    {
        if (client == nullptr)
            return {};
        return { getCurrentBufferSizeSamples() };
    }
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    // Returns 0 once the server is gone, without querying it.
    int getCurrentBufferSizeSamples() override
    {
        return client != nullptr && !serverGone ? static_cast<int>(jack_get_buffer_size(client)) : 0;
    }
    double getCurrentSampleRate() override
    {
        return client != nullptr && !serverGone ? static_cast<double>(jack_get_sample_rate(client)) : 0.0;
    }
    int getCurrentBitDepth() override { return 32; }

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double,
                      int) override
    {
        // A constructor that failed leaves nothing to open, so open() returns the same error every
        // time it is called.
        if (client == nullptr)
            return lastError;
        // Deactivates any earlier session first, so reopening with other channels starts clean.
        close();
        lastError.clear();
        // Keeps only the bits below the port count; e.g. wanted bits 0–3 with 2 ports gives bits 0
        // and 1.
        activeInputs = chosenOf(inputChannels, inputPorts.size());
        activeOutputs = chosenOf(outputChannels, outputPorts.size());

        // Set before jack_activate, because JACK accepts callbacks only on an inactive client.
        jack_set_process_callback(client, processCallback, this);
        jack_set_xrun_callback(client, xrunCallback, this);
        jack_on_info_shutdown(client, shutdownCallback, this);
        if (jack_activate(client) != 0)
            return lastError = "The JACK server did not start the client";
        isActive = true;

        // Connected after activation, because JACK connects the ports of active clients only.
        connect(sourcePorts, inputPorts, activeInputs, true);
        connect(destinationPorts, outputPorts, activeOutputs, false);
        if (hooks.connectsPhysicalMidi && hooks.connectsPhysicalMidi())
            connectPhysicalMidi();
        return {};
    }

    // Stops the callback before deactivating, and does not call a server that has gone.
    void close() override
    {
        stop();
        if (isActive && !serverGone)
            jack_deactivate(client);
        isActive = false;
    }

    // The new callback is prepared before the swap, so the audio thread never reaches an
    // unprepared one. The old callback hears audioDeviceStopped only after the swap, when it can
    // no longer be called. Passing the current callback again does nothing.
    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (!isActive || newCallback == callback)
            return;
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart(this);
        auto* oldCallback = callback;
        {
            // The audio thread never waits for this: it skips a cycle instead.
            const juce::SpinLock::ScopedLockType swap(callbackLock);
            callback = newCallback;
        }
        if (oldCallback != nullptr)
            oldCallback->audioDeviceStopped();
    }

    void stop() override { start(nullptr); }

    bool isOpen() override { return isActive && !serverGone; }
    bool isPlaying() override { return callback != nullptr && !serverGone; }
    juce::String getLastError() override { return lastError; }
    // Relaxed order is enough, since the count guards no other data.
    int getXRunCount() const noexcept override { return xruns.load(std::memory_order_relaxed); }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }

    int getOutputLatencyInSamples() override { return latencyOf(outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latencyOf(inputPorts, JackCaptureLatency); }

    // Feeds every physical MIDI source into midi_in; jack_connect's result is ignored, so a
    // connection that already exists or fails is passed over.
    void connectPhysicalMidi()
    {
        if (!isOpen() || midiPort == nullptr)
            return;
        const auto sources = portsOf(client, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput);
        for (auto* const* source = sources.get(); source != nullptr && *source != nullptr; ++source)
            jack_connect(client, *source, jack_port_name(midiPort));
    }

    const juce::String inputName, outputName;

private:
    // A port the server refuses is skipped, so the vector can end up shorter than count; the
    // constructor checks for this.
    void registerAudioPorts(const char* prefix, int count, unsigned long direction, std::vector<jack_port_t*>& ports)
    {
        for (int i = 1; i <= count; ++i)
            if (auto* port = jack_port_register(client, (prefix + juce::String(i)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                                direction, 0))
                ports.push_back(port);
    }

    static juce::BigInteger chosenOf(const juce::BigInteger& wanted, std::size_t available)
    {
        juce::BigInteger chosen;
        for (int i = 0; i < static_cast<int>(available); ++i)
            chosen.setBit(i, wanted[i]);
        return chosen;
    }

    // Our ports to the chosen client's, as JUCE's own JACK device connects them.
    void connect(const juce::StringArray& theirs, const std::vector<jack_port_t*>& ours, const juce::BigInteger& chosen,
                 bool theyPlayIntoUs)
    {
        // Pairs ports by index up to the shorter list and connects only chosen indices; e.g.
        // chosen bit 0 joins out_1 to "system:playback_1".
        for (std::size_t i = 0; i < ours.size() && static_cast<int>(i) < theirs.size(); ++i)
            if (chosen[static_cast<int>(i)])
            {
                const auto their = theirs[static_cast<int>(i)].toStdString();
                const char* our = jack_port_name(ours[i]);
                // jack_connect takes the source first, so the order flips with the direction.
                jack_connect(client, theyPlayIntoUs ? their.c_str() : our, theyPlayIntoUs ? our : their.c_str());
            }
    }

    // Largest maximum latency across the ports; 0 when there are none.
    int latencyOf(const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        jack_latency_range_t range {};
        int latency = 0;
        for (auto* port : ports)
        {
            jack_port_get_latency_range(port, mode, &range);
            latency = std::max(latency, static_cast<int>(range.max));
        }
        return latency;
    }

    // Collects the buffers of the chosen ports; silence for the others.
    template <typename Sample>
    static int gather(const std::vector<jack_port_t*>& ports, const juce::BigInteger& chosen, jack_nframes_t frames,
                      std::vector<Sample*>& buffers, bool clearUnchosen)
    {
        // Chosen buffers are packed at the front in port order: with 3 ports and bits 0 and 2,
        // buffers[0] is port 0, buffers[1] is port 2, and the count is 2. Unchosen outputs are
        // zeroed so they play no leftover data; inputs are left as they are.
        int count = 0;
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            auto* data = static_cast<float*>(jack_port_get_buffer(ports[i], frames));
            if (chosen[static_cast<int>(i)])
                buffers[static_cast<std::size_t>(count++)] = data;
            else if (clearUnchosen)
                juce::FloatVectorOperations::clear(data, static_cast<int>(frames));
        }
        return count;
    }

    // Runs on JACK's process thread once per cycle.
    void process(jack_nframes_t frames)
    {
        // Opened before the events are added, so each event's time is a frame offset within this
        // cycle.
        hooks.midi.beginCycle(static_cast<int>(frames));
        if (midiPort != nullptr)
        {
            void* events = jack_port_get_buffer(midiPort, frames);
            const auto count = jack_midi_get_event_count(events);
            for (jack_nframes_t i = 0; i < count; ++i)
            {
                jack_midi_event_t event {};
                // An event that JACK fails to read is skipped.
                if (jack_midi_event_get(&event, events, i) == 0)
                    hooks.midi.addCycleEvent(event.buffer, event.size, static_cast<long>(event.time));
            }
        }

        const int ins = gather(inputPorts, activeInputs, frames, inputBuffers, false);
        const int outs = gather(outputPorts, activeOutputs, frames, outputBuffers, true);
        // If start() holds the lock, this cycle plays silence instead of waiting for it.
        const juce::SpinLock::ScopedTryLockType reading(callbackLock);
        if (reading.isLocked() && callback != nullptr)
        {
            callback->audioDeviceIOCallbackWithContext(inputBuffers.data(), ins, outputBuffers.data(), outs,
                                                       static_cast<int>(frames), {});
            return;
        }
        for (int i = 0; i < outs; ++i)
            juce::FloatVectorOperations::clear(outputBuffers[static_cast<std::size_t>(i)], static_cast<int>(frames));
    }

    // The void pointer is the JackDevice registered as `this` in open().
    static int processCallback(jack_nframes_t frames, void* device)
    {
        static_cast<JackDevice*>(device)->process(frames);
        // Returning 0 keeps JACK running the client.
        return 0;
    }

    static int xrunCallback(void* device)
    {
        static_cast<JackDevice*>(device)->xruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    // JACK's thread: the server is going away. The device watch sees the
    // device stop and reopens it when the server is back.
    static void shutdownCallback(jack_status_t, const char*, void* device)
    {
        // Only the atomic flag is set here; isOpen, isPlaying, close and the destructor then leave
        // the server alone.
        static_cast<JackDevice*>(device)->serverGone = true;
    }

    JackDeviceType::Hooks hooks;
    jack_client_t* client = nullptr;
    juce::StringArray sourcePorts, destinationPorts;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    jack_port_t* midiPort = nullptr;
    // Inputs are const to match the JUCE callback's input buffers.
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;
    juce::BigInteger activeInputs, activeOutputs;
    juce::String lastError, midiProblem;
    bool isActive = false;
    // Atomic because it is written on JACK's thread and read elsewhere.
    std::atomic<bool> serverGone { false };
    std::atomic<int> xruns { 0 };
    // Read by the audio thread only under callbackLock, and replaced only inside start().
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::SpinLock callbackLock;
};
} // namespace

JackDeviceType::JackDeviceType(juce::String name, Hooks deviceHooks)
    : juce::AudioIODeviceType("JACK"), clientName(std::move(name)), hooks(std::move(deviceHooks))
{
}

// Uses a short-lived client named clientName + "-scan"; with no server running, both lists stay
// empty. Clients whose names start with clientName are skipped, so neither our devices nor the
// scanner list themselves, and each client is listed once.
void JackDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();
    jack_status_t status {};
    auto* scanner = jack_client_open((clientName + "-scan").toRawUTF8(), JackNoStartServer, &status);
    if (scanner == nullptr)
        return;
    for (const bool inputs : { false, true })
    {
        auto& names = inputs ? outputNames : inputNames; // a device's outputs are our inputs
        const auto ports = portsOf(scanner, JACK_DEFAULT_AUDIO_TYPE, inputs ? JackPortIsInput : JackPortIsOutput);
        for (auto* const* port = ports.get(); port != nullptr && *port != nullptr; ++port)
            if (const auto owner = clientOf(*port); !owner.startsWith(clientName))
                names.addIfNotAlreadyThere(owner);
    }
    jack_client_close(scanner);
}

juce::StringArray JackDeviceType::getDeviceNames(bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

// Index 0 is the first client the scan found.
int JackDeviceType::getDefaultDeviceIndex(bool) const { return 0; }
bool JackDeviceType::hasSeparateInputsAndOutputs() const { return true; }

// Returns -1 for a device of another type, or for a name that is not in the lists.
int JackDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    if (auto* jack = dynamic_cast<JackDevice*>(device))
        return asInput ? inputNames.indexOf(jack->inputName) : outputNames.indexOf(jack->outputName);
    return -1;
}

juce::AudioIODevice* JackDeviceType::createDevice(const juce::String& outputDeviceName,
                                                  const juce::String& inputDeviceName)
{
    // Only when both names are unknown is nothing created; an unknown or empty name on one side
    // gives a device with no ports in that direction.
    if (!inputNames.contains(inputDeviceName) && !outputNames.contains(outputDeviceName))
        return nullptr;
    // The caller owns the returned device.
    auto* device = new JackDevice(clientName, inputDeviceName, outputDeviceName, hooks);
    if (hooks.reportMidiProblem)
        hooks.reportMidiProblem(device->getMidiProblem());
    return device;
}

// The cast lets devices of other types pass through untouched.
void JackDeviceType::connectPhysicalMidi(juce::AudioIODevice* device)
{
    if (auto* jack = dynamic_cast<JackDevice*>(device))
        jack->connectPhysicalMidi();
}
