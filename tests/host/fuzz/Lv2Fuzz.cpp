// An LV2 host of our own, through lilv on the built bundle, that calls the
// plug-in the way no careful host would: instantiation at odd rates with
// missing or odd options, with and without the worker, ports connected to
// null and unaligned buffers, control inputs at NaN, infinities and out of
// range, atom sequences with bad sizes, unknown and cut-short events, MIDI of
// every length, patch:Set messages for the plug-in's state property (a state
// it saved, the same damaged, huge text, text not UTF-8, not base-64 or
// without its terminating zero) and for unknown properties, restore from
// random and mistyped state, activate and deactivate in any order. Its worker
// copies what the plug-in schedules and, after each run, hands it to the
// plug-in's work(), then the responses (sometimes also ones of odd sizes) to
// work_response(), as a host's worker does. Through the options interface it
// asks for options and changes the rate and the block length to ordinary and
// to odd values; through the programs interface it asks for programs in and
// out of range and selects good and bad bank and program numbers; runs follow
// both. Four sequences in five first instantiate (the worker offered four
// times in five, as it is optional), connect, activate and play notes as a
// host does, so that the wild calls after them meet a prepared, sounding
// instance; the rest are wild from the first call, the worker offered to half
// of them. Before any sequence it checks that the control inputs are the
// parameters' in host order and reads each preset's values. It fails on a
// crash, a sanitizer report, a hang, a non-finite output sample, an output
// sequence written past its buffer, an interface the Turtle declares but the
// instance does not give, a program that is not one of the presets or that
// moves the control inputs to other values than its preset's, and a bank and
// program number there is no program for that moves them at all.
//
// Left to the host, as LV2 declares them undefined: run() with a port the
// plug-in does not declare optional still connected to null, run() with more
// frames than the maximum block length it was given, activate() twice in a row
// or deactivate() without activate(), buffers not aligned to their element
// type, an input sequence whose header claims more bytes than its buffer
// holds, atom buffers smaller than the minimum size the ports declare, and
// option values whose pointer does not hold a value of the type they name.

#include "FuzzDriver.h"
#include "tests/ExpectedParameters.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

fuzz::CallLog& calls() { return fuzz::callLog(); }

std::map<std::string, LV2_URID> uris;
std::vector<std::string> uriNames { "" };

LV2_URID map (LV2_URID_Map_Handle, const char* uri)
{
    auto found = uris.find (uri);
    if (found != uris.end())
        return found->second;
    uriNames.push_back (uri);
    return uris[uri] = (LV2_URID) uriNames.size() - 1;
}

const char* unmap (LV2_URID_Unmap_Handle, LV2_URID urid) { return urid < uriNames.size() ? uriNames[urid].c_str() : nullptr; }

LV2_URID_Map mapFeature { nullptr, map };
LV2_URID_Unmap unmapFeature { nullptr, unmap };
LV2_URID urid (const char* uri) { return map (nullptr, uri); }

enum class PortKind { audioOut, atomIn, atomOut, controlIn, controlOut };

struct Port
{
    PortKind kind;
    bool optional;
    std::string symbol;
    float defaultValue; // what a host sets a control input to
};

struct Bundle
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<Port> ports;
    uint32_t minimumAtomSize = 0; // the largest rsz:minimumSize of the atom ports
    // Each preset's control values by port index, by the preset's label,
    // which is its program's name.
    std::map<std::string, std::map<uint32_t, float>> presets;
} bundle;

// The plug-in's one state property, as the Turtle and its saved states name
// it; DPF's worker looks a patch:Set's property up by the second name.
const std::string stateProperty = VELTRANE_LV2_URI ":StateString";
const std::string workerStateProperty = VELTRANE_LV2_URI "#StateString";
const std::string unknownProperty = "urn:veltrane:fuzz:unknown";

// The KXStudio programs interface (DPF's lv2_programs.h declares it so).
constexpr const char* programsInterfaceUri = "http://kxstudio.sf.net/ns/lv2ext/programs#Interface";
struct ProgramDescriptor
{
    uint32_t bank, program;
    const char* name;
};
struct ProgramsInterface
{
    const ProgramDescriptor* (*getProgram) (LV2_Handle, uint32_t index);
    void (*selectProgram) (LV2_Handle, uint32_t bank, uint32_t program);
};

//==============================================================================
// The host's worker: schedule_work copies each request, as into a host's
// ring, which is sometimes full; the instance does the work after each run.

struct Worker
{
    explicit Worker (fuzz::Random& r) : random (r) {}

    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        auto& worker = *static_cast<Worker*> (handle);
        if (size > ringSize || worker.random.chance (0.05))
        {
            calls().add ("    schedule_work (%u bytes): no space", size);
            return LV2_WORKER_ERR_NO_SPACE;
        }
        calls().add ("    schedule_work (%u bytes)", size);
        worker.requests.push_back (copy (size, data));
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
    {
        calls().add ("    respond (%u bytes)", size);
        static_cast<Worker*> (handle)->responses.push_back (copy (size, data));
        return LV2_WORKER_SUCCESS;
    }

    static std::vector<uint8_t> copy (uint32_t size, const void* data)
    {
        auto bytes = static_cast<const uint8_t*> (data);
        return { bytes, bytes + size };
    }

    static constexpr uint32_t ringSize = 1 << 20;
    fuzz::Random& random;
    std::vector<std::vector<uint8_t>> requests, responses;
    LV2_Worker_Schedule schedule { this, scheduleWork };
    LV2_Feature feature { LV2_WORKER__schedule, &schedule };
};

//==============================================================================
// instantiate(): the features and options a host offers, some missing, some odd.

struct Features
{
    std::vector<LV2_Options_Option> options;
    std::vector<int32_t> optionInts;
    std::vector<float> optionFloats;
    LV2_Feature mapF { LV2_URID__map, &mapFeature }, unmapF { LV2_URID__unmap, &unmapFeature };
    LV2_Feature optionsF { LV2_OPTIONS__options, nullptr }, boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> list;
    int32_t maxBlock = 0;
    Worker* worker = nullptr; // when offered
};

void addOption (Features& f, fuzz::Random& r, const char* key, long long usual)
{
    if (r.chance (0.1))
        return;
    LV2_Options_Option option { LV2_OPTIONS_INSTANCE, 0, urid (key), 0, 0, nullptr };
    if (r.chance (0.1))
    {
        option.size = sizeof (float);
        option.type = urid (LV2_ATOM__Float);
        f.optionFloats.push_back ((float) r.oddValue ((double) usual));
        calls().add ("  option %s: Float %g", key, (double) f.optionFloats.back());
    }
    else
    {
        option.size = r.chance (0.95) ? sizeof (int32_t) : (uint32_t) r.between (0, 16);
        option.type = urid (r.chance (0.9) ? LV2_ATOM__Int : LV2_ATOM__Long);
        f.optionInts.push_back ((int32_t) r.oddInteger (usual, usual));
        calls().add ("  option %s: %s of size %u, %d", key, option.type == urid (LV2_ATOM__Int) ? "Int" : "Long", option.size, f.optionInts.back());
    }
    f.options.push_back (option);
}

void makeFeatures (Features& f, fuzz::Random& r, Worker& worker)
{
    static const long long blocks[] = { 512, 1, 64, 4096, 8192 };
    f.optionInts.reserve (8);
    f.optionFloats.reserve (8);
    auto block = r.pickFrom (blocks);
    addOption (f, r, LV2_BUF_SIZE__maxBlockLength, block);
    addOption (f, r, LV2_BUF_SIZE__minBlockLength, 0);
    addOption (f, r, LV2_BUF_SIZE__nominalBlockLength, block);
    addOption (f, r, LV2_BUF_SIZE__sequenceSize, 11288);
    addOption (f, r, LV2_PARAMETERS__sampleRate, 48000);
    // Point each option at its value now that the value tables stay put.
    size_t ints = 0, floats = 0;
    for (auto& option : f.options)
    {
        bool isFloat = option.type == urid (LV2_ATOM__Float);
        option.value = isFloat ? (const void*) &f.optionFloats[floats++] : (const void*) &f.optionInts[ints++];
        if (option.key == urid (LV2_BUF_SIZE__maxBlockLength) && ! isFloat && option.size == sizeof (int32_t))
            f.maxBlock = *(const int32_t*) option.value;
    }
    f.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    f.optionsF.data = f.options.data();
    for (auto* feature : { &f.mapF, &f.unmapF, &f.optionsF, &f.boundedF })
        if (r.chance (0.95))
            f.list.push_back (feature);
    if (r.chance (0.5))
    {
        f.worker = &worker;
        f.list.push_back (&worker.feature);
    }
    f.list.push_back (nullptr);
}

// The features of a careful host: every one required, the block length given
// as an Int, and the worker when there is one.
void makePlainFeatures (Features& f, int32_t maxBlockLength, Worker* worker)
{
    f.optionInts.push_back (maxBlockLength);
    f.options = { { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), f.optionInts.data() },
                  { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    f.optionsF.data = f.options.data();
    f.list = { &f.mapF, &f.optionsF, &f.boundedF };
    if (worker != nullptr)
        f.list.push_back (&worker->feature);
    f.list.push_back (nullptr);
    f.maxBlock = maxBlockLength;
    f.worker = worker;
}

//==============================================================================

// The longest block this host runs, whatever the maximum it announced.
constexpr int32_t maxHostBlock = 16384;

// Atom-port buffers are 64-bit aligned, as LV2 requires.
struct AtomBuffer
{
    explicit AtomBuffer (size_t bytes) : words ((bytes + 7) / 8), size ((uint32_t) bytes) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*> (words.data()); }
    std::vector<uint64_t> words;
    uint32_t size;
};

class Instance
{
public:
    Instance (fuzz::Random& r, LilvInstance* instanceIn, int32_t maxBlockIn, Worker* workerIn)
        : random (r), instance (instanceIn), maxBlock (maxBlockIn), worker (workerIn),
          state (interface<LV2_State_Interface> (LV2_STATE__interface)),
          options (interface<LV2_Options_Interface> (LV2_OPTIONS__interface)),
          programs (interface<ProgramsInterface> (programsInterfaceUri)),
          work (interface<LV2_Worker_Interface> (LV2_WORKER__interface)),
          audio (bundle.ports.size()), controls (bundle.ports.size(), 0.0f)
    {
    }

    // Each interface the Turtle declares as extension data.
    template <typename Interface>
    const Interface* interface (const char* uri)
    {
        auto* given = static_cast<const Interface*> (lilv_instance_get_extension_data (instance, uri));
        if (given == nullptr)
            fuzz::fail ("the instance gives no %s", uri);
        return given;
    }

    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }

    ~Instance()
    {
        calls().add ("%sfree", active ? "deactivate, " : "");
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
        fuzz::madeProgress();
    }

    void connectAll()
    {
        for (uint32_t i = 0; i < bundle.ports.size(); ++i)
            connect (i, false);
    }

    // Connects a port to a buffer of its kind, or to null, or to one starting off its usual alignment.
    void connect (uint32_t index, bool odd)
    {
        auto& port = bundle.ports[index];
        void* location = nullptr;
        const char* how = "null";
        if (! odd || ! random.chance (0.4))
        {
            switch (port.kind)
            {
                case PortKind::audioOut:
                {
                    auto offset = odd ? (size_t) random.between (0, 3) : 0;
                    audio[index].assign ((size_t) std::clamp (maxBlock, 1, maxHostBlock) + offset, 0.0f);
                    location = audio[index].data() + offset;
                    how = offset != 0 ? "audio buffer off its 16-byte alignment" : "audio buffer";
                    break;
                }
                case PortKind::atomIn: location = input.data(); how = "input sequence"; break;
                case PortKind::atomOut: location = output.data(); how = "output sequence"; break;
                default: location = &controls[index]; how = "control"; break;
            }
        }
        connected[index] = location;
        calls().add ("connect_port (%u %s, %s)", index, port.symbol.c_str(), how);
        lilv_instance_connect_port (instance, index, location);
    }

    bool runnable() const
    {
        for (uint32_t i = 0; i < bundle.ports.size(); ++i)
            if (connected.count (i) == 0 || (connected.at (i) == nullptr && ! bundle.ports[i].optional))
                return false;
        return true;
    }

    // A block of any length, with a random input sequence and odd control values.
    void run()
    {
        if (! runnable())
            return;
        auto longest = std::clamp (maxBlock, 0, maxHostBlock);
        auto frames = (uint32_t) (random.chance (0.3) ? random.pickFrom (std::vector<int32_t> { 0, 1, longest })
                                                      : random.between (0, longest));
        fillInput (frames);
        for (auto& [index, location] : connected)
            if (location != nullptr && bundle.ports[index].kind == PortKind::controlIn)
                controls[index] = (float) random.oddValue (1);
        play (frames);
    }

    // As a host starts an instance: every port connected, activated, then a
    // few blocks of notes with the controls at their defaults. Returns whether
    // any of them sounded.
    bool startAsHost()
    {
        connectAll();
        calls().add ("activate");
        lilv_instance_activate (instance);
        active = true;
        for (auto& [index, location] : connected)
            if (bundle.ports[index].kind == PortKind::controlIn)
                controls[index] = bundle.ports[index].defaultValue;
        bool sounded = false;
        for (auto blocks = random.between (1, 4); blocks > 0; --blocks)
        {
            auto frames = (uint32_t) (random.chance (0.7) ? maxBlock : random.between (1, maxBlock));
            fillNotes (frames);
            sounded |= play (frames);
        }
        return sounded;
    }

    // Runs a block of the input sequence and controls as they stand, checks
    // what the plug-in wrote, does the work it scheduled and returns whether
    // its audio held a sample other than zero.
    bool play (uint32_t frames)
    {
        // At least the port's minimum size, as LV2 asks of the host.
        auto capacity = (uint32_t) (bundle.minimumAtomSize - sizeof (LV2_Atom) + random.between (0, 64) * 8);
        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        out->size = capacity;
        out->type = urid (LV2_ATOM__Chunk);
        std::memset (output.data() + sizeof (LV2_Atom) + capacity, 0xa5, output.size - sizeof (LV2_Atom) - capacity);
        calls().add ("run (%u) with %u bytes of input sequence, %u bytes for the output", frames,
                   reinterpret_cast<LV2_Atom*> (input.data())->size, capacity);
        lilv_instance_run (instance, frames);
        for (auto i = sizeof (LV2_Atom) + capacity; i < output.size; ++i)
            if (output.data()[i] != 0xa5)
                fuzz::fail ("the output sequence was written past the %u bytes the host gave it", capacity);
        if (out->size > capacity)
            fuzz::fail ("the output sequence claims %u bytes of the %u given", out->size, capacity);
        bool sounded = false;
        for (auto& [index, location] : connected)
            if (location != nullptr && bundle.ports[index].kind == PortKind::audioOut)
                for (uint32_t i = 0; i < frames; ++i)
                {
                    auto sample = static_cast<float*> (location)[i];
                    if (! std::isfinite (sample))
                        fuzz::fail ("sample %u of %s is %g", i, bundle.ports[index].symbol.c_str(), (double) sample);
                    if (sample != 0)
                        sounded = true;
                }
        if (sounded)
            fuzz::heardSound();
        doWork();
        return sounded;
    }

    // As a host's worker after a run: the requests to work(), its responses
    // (and now and then bytes of an odd size) to work_response(), then end_run().
    void doWork()
    {
        if (worker == nullptr)
            return;
        auto requests = std::move (worker->requests);
        worker->requests.clear();
        for (auto& request : requests)
        {
            calls().add ("work (%zu bytes)", request.size());
            work->work (handle(), Worker::respond, worker, (uint32_t) request.size(), request.data());
            fuzz::madeProgress();
        }
        auto responses = std::move (worker->responses);
        worker->responses.clear();
        if (random.chance (0.05))
            responses.push_back (random.bytes (random.chance (0.8) ? 16 : 70000));
        for (auto& response : responses)
        {
            calls().add ("work_response (%zu bytes)", response.size());
            work->work_response (handle(), (uint32_t) response.size(), response.empty() ? nullptr : response.data());
        }
        if (work->end_run != nullptr)
        {
            calls().add ("end_run");
            work->end_run (handle());
        }
    }

    // A host that announces a new maximum block length runs blocks up to it,
    // in buffers that hold them.
    void announceMaxBlock (int32_t frames)
    {
        if (frames == maxBlock)
            return;
        maxBlock = frames;
        for (auto& [index, location] : connected)
            if (location != nullptr && bundle.ports[index].kind == PortKind::audioOut)
                connect (index, false);
    }

    void runBlocks (long long most)
    {
        if (active)
            for (auto blocks = random.between (1, most); blocks > 0; --blocks)
                run();
    }

    void fillInput (uint32_t frames);
    void fillNotes (uint32_t frames);
    void forgeEvent (LV2_Atom_Forge&, uint32_t room);
    void forgePatch (LV2_Atom_Forge&, uint32_t room);
    void forgeStateText (LV2_Atom_Forge&, uint32_t room);
    std::string savedState();
    size_t saveAndRestore();
    void changeOptions();
    void choosePrograms();
    std::string programName (uint32_t index);
    bool selectProgram (uint32_t bank, uint32_t number);

    fuzz::Random& random;
    LilvInstance* instance;
    int32_t maxBlock;
    Worker* worker;
    bool active = false;
    const LV2_State_Interface* state;
    const LV2_Options_Interface* options;
    const ProgramsInterface* programs;
    const LV2_Worker_Interface* work;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::map<uint32_t, void*> connected;
    // Room for a saved state and for huge text in a patch:Set, past the minimum size.
    AtomBuffer input { bundle.minimumAtomSize + (1 << 17) }, output { bundle.minimumAtomSize + 512 };
};

//==============================================================================
// The input sequence: MIDI of every length, patch:Set and time:Position
// messages, unknown atoms, and events cut short or running past the end.

void forgeValue (LV2_Atom_Forge& forge, fuzz::Random& r)
{
    switch (r.between (0, 6))
    {
        case 0: case 1: lv2_atom_forge_float (&forge, (float) r.oddValue (0.5)); break;
        case 2: lv2_atom_forge_double (&forge, r.oddValue (0.5)); break;
        case 3: lv2_atom_forge_int (&forge, (int32_t) r.oddInteger (0, 3)); break;
        case 4: lv2_atom_forge_bool (&forge, (int32_t) r.between (0, 1)); break;
        case 5: lv2_atom_forge_string (&forge, "0.5", 3); break;
        default: lv2_atom_forge_long (&forge, r.oddInteger (0, 3)); break;
    }
}

void forgeAtom (LV2_Atom_Forge& forge, LV2_URID type, const std::vector<unsigned char>& bytes)
{
    lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), type);
    if (! bytes.empty())
        lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size());
}

// A channel message as keyboards and sequencers send it: the status byte, then
// one or two data bytes below 0x80.
std::vector<unsigned char> channelMessage (fuzz::Random& r, unsigned char status)
{
    std::vector<unsigned char> message { status, (unsigned char) r.between (0, 127) };
    if (status < 0xc0 || status >= 0xe0)
        message.push_back ((unsigned char) r.between (0, 127));
    return message;
}

// Mostly well-formed channel messages, notes the most often; sometimes any bytes of any length.
std::vector<unsigned char> midiMessage (fuzz::Random& r)
{
    static const unsigned char kinds[] = { 0x90, 0x90, 0x90, 0x80, 0x80, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0 };
    if (r.chance (0.8))
        return channelMessage (r, (unsigned char) (r.pickFrom (kinds) | r.between (0, 15)));
    auto bytes = r.bytes (r.chance (0.8) ? 4 : 40);
    if (! bytes.empty() && r.chance (0.8))
        bytes[0] |= 0x80;
    return bytes;
}

void Instance::forgeEvent (LV2_Atom_Forge& forge, uint32_t room)
{
    auto& r = random;
    switch (r.between (0, 4))
    {
        case 0: case 1:
        {
            auto bytes = midiMessage (r);
            forgeAtom (forge, urid (LV2_MIDI__MidiEvent), bytes);
            calls().add ("    MIDI, %zu bytes, first %02x", bytes.size(), bytes.empty() ? 0 : bytes[0]);
            break;
        }
        case 2: forgePatch (forge, room); break;
        case 3:
        {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object (&forge, &frame, 0, urid (LV2_TIME__Position));
            static const char* keys[] = { LV2_TIME__beatsPerMinute, LV2_TIME__speed, LV2_TIME__bar, LV2_TIME__barBeat,
                                          LV2_TIME__beatUnit, LV2_TIME__beatsPerBar, LV2_TIME__frame };
            for (auto count = r.between (0, 7); count > 0; --count)
            {
                lv2_atom_forge_key (&forge, urid (r.pickFrom (keys)));
                forgeValue (forge, r);
            }
            lv2_atom_forge_pop (&forge, &frame);
            calls().add ("    time position");
            break;
        }
        default:
        {
            auto bytes = r.bytes (32);
            forgeAtom (forge, (LV2_URID) r.between (0, 2000), bytes);
            calls().add ("    unknown atom of %zu bytes", bytes.size());
        }
    }
}

// A patch:Set (now and then a patch:Get) of the state property, of the name
// DPF's worker knows it by, or of an unknown property, mostly with text for a state.
void Instance::forgePatch (LV2_Atom_Forge& forge, uint32_t room)
{
    auto& r = random;
    auto valueIsText = r.chance (0.8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, urid (r.chance (0.9) ? LV2_PATCH__Set : LV2_PATCH__Get));
    const auto& property = r.chance (0.4) ? stateProperty : r.chance (0.7) ? workerStateProperty : unknownProperty;
    calls().add ("    patch message for %s", property.c_str());
    if (r.chance (0.9))
    {
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        if (r.chance (0.9))
            lv2_atom_forge_urid (&forge, urid (property.c_str()));
        else
            forgeValue (forge, r);
    }
    if (r.chance (0.9))
    {
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
        if (valueIsText)
            forgeStateText (forge, room);
        else
            forgeValue (forge, r);
    }
    lv2_atom_forge_pop (&forge, &frame);
}

// Text a host or a user's file might hand over for the state: a state the
// instance saved, the same damaged, huge text, bytes not UTF-8, words not
// base-64, as a String or a Path, and now and then without its terminating zero.
void Instance::forgeStateText (LV2_Atom_Forge& forge, uint32_t room)
{
    auto& r = random;
    std::string text;
    const char* what = "";
    switch (r.between (0, 5))
    {
        case 0: case 1: text = savedState(); what = "the saved state"; break;
        case 2:
            text = savedState();
            for (auto flips = r.between (1, 8); flips > 0 && ! text.empty(); --flips)
                text[(size_t) r.between (0, (long long) text.size() - 1)] = (char) r.between (1, 255);
            what = "the saved state, damaged";
            break;
        case 3:
            text.assign ((size_t) r.between (room / 2, room), (char) r.pickFrom (std::string ("A.z9+/")));
            what = "huge text";
            break;
        case 4:
            for (auto& byte : r.bytes (300))
                text.push_back ((char) (byte | 0x80));
            what = "bytes not UTF-8";
            break;
        default: text = "not a state"; what = "words not base-64";
    }
    text.resize (std::min<size_t> (text.size(), room));
    auto type = urid (r.chance (0.9) ? LV2_ATOM__String : LV2_ATOM__Path);
    auto terminated = r.chance (0.9);
    if (terminated)
        lv2_atom_forge_typed_string (&forge, type, text.data(), (uint32_t) text.size());
    else
        forgeAtom (forge, type, { text.begin(), text.end() });
    calls().add ("    value: %s, %zu bytes%s", what, text.size(), terminated ? "" : ", not terminated");
}

// Room is left after the input sequence so an event made to run past its end stays in the buffer.
constexpr uint32_t roomAfterInput = 512;

void startInput (LV2_Atom_Forge& forge, LV2_Atom_Forge_Frame& frame, AtomBuffer& input)
{
    lv2_atom_forge_init (&forge, &mapFeature);
    lv2_atom_forge_set_buffer (&forge, input.data(), input.size - roomAfterInput);
    lv2_atom_forge_sequence_head (&forge, &frame, 0);
}

void Instance::fillInput (uint32_t frames)
{
    auto& r = random;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame frame;
    startInput (forge, frame, input);
    auto room = input.size - roomAfterInput;
    LV2_Atom_Event* last = nullptr;
    for (auto count = r.chance (0.8) ? r.between (0, 24) : 0; count > 0 && forge.offset + 256 < room; --count)
    {
        auto time = r.chance (0.9) ? r.between (0, std::max<long long> (frames, 1) - 1) : r.oddInteger (0, frames);
        calls().add ("  event at frame %lld", time);
        last = reinterpret_cast<LV2_Atom_Event*> (input.data() + forge.offset);
        auto left = room - forge.offset - 256;
        lv2_atom_forge_frame_time (&forge, time);
        forgeEvent (forge, left);
    }
    lv2_atom_forge_pop (&forge, &frame);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
    if (last != nullptr && r.chance (0.1))
    {
        last->body.size += (uint32_t) r.between (1, 400);
        calls().add ("  the last event runs %s past the sequence's end", "up to 400 bytes");
    }
    if (r.chance (0.05))
    {
        sequence->atom.size = (uint32_t) r.between (0, sizeof (LV2_Atom_Sequence_Body) - 1);
        calls().add ("  sequence size %u, shorter than its header", sequence->atom.size);
    }
    if (r.chance (0.03))
    {
        sequence->atom.type = urid (LV2_ATOM__Chunk);
        calls().add ("  the input is a chunk, not a sequence");
    }
}

// One to three note-ons in time order, each its status byte and two data bytes below 0x80.
void Instance::fillNotes (uint32_t frames)
{
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame frame;
    startInput (forge, frame, input);
    std::vector<long long> times ((size_t) random.between (1, 3));
    for (auto& time : times)
        time = random.between (0, std::max<long long> (frames, 1) - 1);
    std::sort (times.begin(), times.end());
    for (auto time : times)
    {
        std::vector<unsigned char> note { (unsigned char) (0x90 | random.between (0, 15)), (unsigned char) random.between (0, 127),
                                          (unsigned char) random.between (1, 127) };
        calls().add ("  note on %d, velocity %d, channel %d, at frame %lld", note[1], note[2], (note[0] & 0x0f) + 1, time);
        lv2_atom_forge_frame_time (&forge, time);
        forgeAtom (forge, urid (LV2_MIDI__MidiEvent), note);
    }
    lv2_atom_forge_pop (&forge, &frame);
}

//==============================================================================
// State: saved and restored as a host would, then restored from damaged and
// foreign properties.

struct SavedProperty
{
    uint32_t key, type, flags;
    std::vector<uint8_t> value;
};

LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
{
    auto bytes = static_cast<const uint8_t*> (value);
    static_cast<std::vector<SavedProperty>*> (handle)->push_back ({ key, type, flags, { bytes, bytes + size } });
    return LV2_STATE_SUCCESS;
}

struct Retrieval
{
    std::vector<SavedProperty>* saved;
    fuzz::Random* random;
    std::vector<std::vector<uint8_t>> answers; // kept until restore returns
};

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& retrieval = *static_cast<Retrieval*> (handle);
    auto& r = *retrieval.random;
    for (auto& property : *retrieval.saved)
    {
        if (property.key != key || r.chance (0.1))
            continue;
        auto& answer = retrieval.answers.emplace_back (property.value);
        *type = r.chance (0.9) ? property.type : (uint32_t) r.pickFrom (std::vector<LV2_URID> { urid (LV2_ATOM__Int), urid (LV2_ATOM__Chunk), 0 });
        if (r.chance (0.3) && ! answer.empty())
            answer.resize ((size_t) r.between (0, (long long) answer.size() - 1));
        if (r.chance (0.2))
            for (auto flips = r.between (1, 8); flips > 0 && ! answer.empty(); --flips)
                answer[(size_t) r.between (0, (long long) answer.size() - 1)] = (uint8_t) r.between (0, 255);
        *size = answer.size();
        *flags = property.flags;
        calls().add ("    retrieve %s: %zu bytes of type %s", unmap (nullptr, key), answer.size(), *type != 0 ? unmap (nullptr, *type) : "0");
        return answer.empty() ? nullptr : answer.data();
    }
    if (r.chance (0.3))
    {
        auto& answer = retrieval.answers.emplace_back (r.bytes (200));
        *size = answer.size();
        *type = r.chance (0.5) ? urid (LV2_ATOM__String) : urid (LV2_ATOM__Int);
        *flags = LV2_STATE_IS_POD;
        calls().add ("    retrieve %s: %zu random bytes", unmap (nullptr, key), answer.size());
        return answer.empty() ? nullptr : answer.data();
    }
    calls().add ("    retrieve %s: nothing", unmap (nullptr, key));
    return nullptr;
}

// Returns how many properties the instance saved.
size_t Instance::saveAndRestore()
{
    std::vector<SavedProperty> saved;
    calls().add ("state save");
    state->save (handle(), store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    Retrieval retrieval { &saved, &random, {} };
    calls().add ("state restore (%zu properties saved)", saved.size());
    state->restore (handle(), retrieve, &retrieval, 0, nullptr);
    return saved.size();
}

// The text of the state property as the instance saves it now.
std::string Instance::savedState()
{
    std::vector<SavedProperty> saved;
    calls().add ("    state save");
    state->save (handle(), store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    for (auto& property : saved)
        if (property.key == urid (stateProperty.c_str()))
            return { property.value.begin(), std::find (property.value.begin(), property.value.end(), 0) };
    fuzz::fail ("the instance saved no %s", stateProperty.c_str());
}

//==============================================================================
// The options interface: asked for options, then given a rate and block
// lengths, ordinary and odd, as Floats and Ints or as types it does not take.

void Instance::changeOptions()
{
    static const double rates[] = { 44100, 48000, 96000, 1, 22050.5, 0, -48000, 1e9, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min() };
    static const int32_t blocks[] = { 64, 256, 1024, 4096, 1, 0, -1, INT32_MAX, 1 << 21 };
    static const char* blockKeys[] = { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength, LV2_BUF_SIZE__minBlockLength };
    if (random.chance (0.3))
    {
        LV2_Options_Option asked[] = { { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), 0, 0, nullptr },
                                       { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), 0, 0, nullptr },
                                       { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        calls().add ("options get: %u", options->get (handle(), asked));
    }
    // Eight bytes for each value, whatever its type; they stay put while set() reads them.
    int64_t values[3] {};
    std::vector<LV2_Options_Option> changes;
    auto announcedBlock = maxBlock;
    for (auto& value : values)
    {
        if (! changes.empty() && random.chance (0.5))
            break;
        auto& option = changes.emplace_back (LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, &value });
        auto store = [&] (auto typed, const char* type) {
            std::memcpy (&value, &typed, sizeof typed);
            option.size = sizeof typed;
            option.type = urid (type);
        };
        if (random.chance (0.45))
        {
            option.key = urid (LV2_PARAMETERS__sampleRate);
            auto rate = random.pickFrom (rates);
            auto asFloat = random.chance (0.9);
            asFloat ? store ((float) rate, LV2_ATOM__Float) : store (rate, LV2_ATOM__Double);
            calls().add ("  sample rate %g as a %s", rate, asFloat ? "Float" : "Double");
        }
        else if (random.chance (0.9))
        {
            auto* key = random.pickFrom (blockKeys);
            option.key = urid (key);
            auto block = random.pickFrom (blocks);
            auto asInt = random.chance (0.9);
            asInt ? store (block, LV2_ATOM__Int) : store ((int64_t) block, LV2_ATOM__Long);
            if (asInt && key != blockKeys[2])
                announcedBlock = block;
            calls().add ("  %s %d as %s", key, block, asInt ? "an Int" : "a Long");
        }
        else
        {
            option.key = urid (unknownProperty.c_str());
            store ((int32_t) 1, LV2_ATOM__Int);
            calls().add ("  an unknown option");
        }
    }
    changes.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    calls().add ("options set: %u", options->set (handle(), changes.data()));
    announceMaxBlock (announcedBlock);
    // Some hosts apply a new rate by starting the instance again.
    if (active && random.chance (0.5))
    {
        calls().add ("deactivate, activate");
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
    }
    runBlocks (3);
}

//==============================================================================
// The programs interface: programs asked for in and out of range, and
// programs selected by good and bad bank and program numbers.

// The name of program `index`, checked: numbered as its index, one of the
// presets; "" out of range, where there must be no program.
std::string Instance::programName (uint32_t index)
{
    const auto count = (uint32_t) bundle.presets.size();
    auto* program = programs->getProgram (handle(), index);
    calls().add ("get_program (%u): %s", index, program == nullptr ? "none" : program->name);
    if ((program != nullptr) != (index < count))
        fuzz::fail ("get_program (%u) of %u programs %s", index, count, program == nullptr ? "gave none" : "gave one");
    if (program == nullptr)
        return {};
    if (program->bank != index / 128 || program->program != index % 128)
        fuzz::fail ("program %u is numbered bank %u, program %u", index, program->bank, program->program);
    if (program->name == nullptr || bundle.presets.count (program->name) == 0)
        fuzz::fail ("program %u, \"%s\", is none of the presets", index, program->name != nullptr ? program->name : "(no name)");
    return program->name;
}

void Instance::choosePrograms()
{
    const auto count = (uint32_t) bundle.presets.size();
    for (auto asks = random.between (0, 2); asks > 0; --asks)
        programName ((uint32_t) random.oddInteger (0, count - 1));

    auto index = (uint32_t) random.between (0, count - 1);
    uint32_t bank = index / 128, number = index % 128;
    if (random.chance (0.3))
    {
        // Bank and program numbers there is no program for, among them ones
        // whose bank * 128 + program wraps round to a program's index.
        const std::pair<uint32_t, uint32_t> bad[] = { { 0, count }, { 1, 0 }, { 0, 128 }, { UINT32_MAX, UINT32_MAX },
                                                       { 1u << 25, number }, { 1, number - 128 }, { UINT32_MAX, number + 128 } };
        std::tie (bank, number) = random.pickFrom (bad);
    }
    selectProgram (bank, number);
    runBlocks (2);
}

// Returns whether any control input moved; they move to the program's preset
// values, and not at all where there is no program.
bool Instance::selectProgram (uint32_t bank, uint32_t number)
{
    auto before = controls;
    calls().add ("select_program (bank %u, program %u)", bank, number);
    programs->selectProgram (handle(), bank, number);
    auto chosen = (uint64_t) bank * 128 + number;
    if (number < 128 && chosen < bundle.presets.size())
    {
        const auto& preset = bundle.presets.at (programName ((uint32_t) chosen));
        for (auto& [port, location] : connected)
            if (location != nullptr && bundle.ports[port].kind == PortKind::controlIn && controls[port] != preset.at (port))
                fuzz::fail ("program %u set %s to %g; its preset holds %g", (uint32_t) chosen, bundle.ports[port].symbol.c_str(),
                            (double) controls[port], (double) preset.at (port));
    }
    else
        for (uint32_t port = 0; port < controls.size(); ++port)
            if (std::memcmp (&controls[port], &before[port], sizeof (float)) != 0)
                fuzz::fail ("bank %u, program %u, where there is no program, moved %s from %g to %g", bank, number,
                            bundle.ports[port].symbol.c_str(), (double) before[port], (double) controls[port]);
    return std::memcmp (before.data(), controls.data(), controls.size() * sizeof (float)) != 0;
}

//==============================================================================

using Action = void (*) (Instance&);

const Action actions[] = {
    [] (Instance& i) { calls().add ("activate%s", i.active ? " (already active)" : ""); if (! i.active) lilv_instance_activate (i.instance); i.active = true; },
    [] (Instance& i) { calls().add ("deactivate%s", i.active ? "" : " (not active)"); if (i.active) lilv_instance_deactivate (i.instance); i.active = false; },
    [] (Instance& i) { i.connect ((uint32_t) i.random.between (0, (long long) bundle.ports.size() - 1), true); },
    [] (Instance& i) { i.connectAll(); },
    [] (Instance& i) { if (i.active) i.run(); },
    [] (Instance& i) { if (i.active) i.run(); },
    [] (Instance& i) { if (i.active) i.run(); },
    [] (Instance& i) { if (i.active) i.run(); },
    [] (Instance& i) { i.saveAndRestore(); },
    [] (Instance& i) { i.changeOptions(); },
    [] (Instance& i) { i.choosePrograms(); },
};

void randomSequence (fuzz::Random& r)
{
    static const double usualRates[] = { 44100, 48000, 88200, 96000 };
    static const double rates[] = { 44100, 48000, 96000, 192000, 8000, 1, 22050.5, 0, -48000, 1e9,
                                    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    static const int32_t usualBlocks[] = { 64, 128, 256, 512, 1024, 4096 };
    // Most sequences start as a host does, so that the random calls after it
    // reach a prepared, sounding instance; the rest are wild from the first call.
    const bool asHost = r.chance (0.8);
    auto rate = asHost ? r.pickFrom (usualRates) : r.chance (0.7) ? 48000.0 : r.pickFrom (rates);
    calls().add ("instantiate at %g Hz with", rate);
    Worker worker (r);
    Features features;
    if (asHost)
        makePlainFeatures (features, r.pickFrom (usualBlocks), r.chance (0.8) ? &worker : nullptr);
    else
        makeFeatures (features, r, worker);
    calls().add ("  %zu of 5 features (the worker %s), maximum block %d", features.list.size() - 1,
                 features.worker != nullptr ? "among them" : "not", features.maxBlock);
    auto* lilvInstance = lilv_plugin_instantiate (bundle.plugin, rate, features.list.data());
    fuzz::madeProgress();
    if (lilvInstance == nullptr)
    {
        if (asHost)
            fuzz::fail ("refused an ordinary rate and block");
        calls().add ("  refused");
        return;
    }
    Instance instance (r, lilvInstance, features.maxBlock, features.worker);
    if (asHost)
        instance.startAsHost();
    else if (r.chance (0.8))
        instance.connectAll();
    for (auto calls = r.between (1, 40); calls > 0; --calls)
    {
        r.pickFrom (actions) (instance);
        fuzz::madeProgress();
    }
}

// The world and plug-in stay for the whole run; the nodes asked about are freed.
void load (const std::string& bundlePath)
{
    bundle.world = lilv_world_new();
    std::vector<LilvNode*> nodes;
    auto node = [&] (LilvNode* made) { return nodes.emplace_back (made); };
    auto uri = [&] (const char* text) { return node (lilv_new_uri (bundle.world, text)); };
    lilv_world_load_bundle (bundle.world, node (lilv_new_file_uri (bundle.world, nullptr, (bundlePath + "/").c_str())));
    bundle.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (bundle.world), uri (VELTRANE_LV2_URI));
    if (bundle.plugin == nullptr)
        fuzz::fail ("%s is not in %s", VELTRANE_LV2_URI, bundlePath.c_str());

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (bundle.plugin); ++i)
    {
        auto* port = lilv_plugin_get_port_by_index (bundle.plugin, i);
        bool isInput = lilv_port_is_a (bundle.plugin, port, uri (LV2_CORE__InputPort));
        auto kind = lilv_port_is_a (bundle.plugin, port, uri (LV2_CORE__AudioPort)) ? PortKind::audioOut
                  : lilv_port_is_a (bundle.plugin, port, uri (LV2_ATOM__AtomPort)) ? (isInput ? PortKind::atomIn : PortKind::atomOut)
                  : isInput ? PortKind::controlIn : PortKind::controlOut;
        if (auto* size = lilv_port_get (bundle.plugin, port, uri (LV2_RESIZE_PORT__minimumSize)))
            bundle.minimumAtomSize = std::max (bundle.minimumAtomSize, (uint32_t) lilv_node_as_int (node (size)));
        auto* defaultValue = lilv_port_get (bundle.plugin, port, uri (LV2_CORE__default));
        bundle.ports.push_back ({ kind, lilv_port_has_property (bundle.plugin, port, uri (LV2_CORE__connectionOptional)),
                                  lilv_node_as_string (lilv_port_get_symbol (bundle.plugin, port)),
                                  defaultValue != nullptr ? lilv_node_as_float (node (defaultValue)) : 0.0f });
    }
    if (bundle.minimumAtomSize < sizeof (LV2_Atom_Sequence))
        fuzz::fail ("the plug-in declares no atom buffer size");
    // The parameters' control inputs, in host order after the audio and atom ports.
    constexpr uint32_t firstControl = 4;
    const auto controlInputs = std::count_if (bundle.ports.begin(), bundle.ports.end(), [] (const Port& port) { return port.kind == PortKind::controlIn; });
    if (controlInputs != (long) std::size (expected::parameters) || bundle.ports.size() < firstControl + std::size (expected::parameters))
        fuzz::fail ("the plug-in has %ld control inputs of %zu ports, not one for each of the %zu parameters", (long) controlInputs,
                    bundle.ports.size(), std::size (expected::parameters));
    for (uint32_t i = 0; i < std::size (expected::parameters); ++i)
        if (bundle.ports[firstControl + i].kind != PortKind::controlIn || bundle.ports[firstControl + i].symbol != expected::parameters[i].id)
            fuzz::fail ("port %u is %s, not the control input %s", firstControl + i, bundle.ports[firstControl + i].symbol.c_str(),
                        expected::parameters[i].id);

    // Each preset's control values, which selecting its program must set.
    auto* presets = lilv_plugin_get_related (bundle.plugin, uri (LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, presets)
    {
        auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (bundle.world, preset);
        auto* label = node (lilv_world_get (bundle.world, preset, uri (LILV_NS_RDFS "label"), nullptr));
        auto* values = lilv_state_new_from_world (bundle.world, &mapFeature, preset);
        if (label == nullptr || values == nullptr)
            fuzz::fail ("the preset %s has no label or no values", lilv_node_as_uri (preset));
        auto& controls = bundle.presets[lilv_node_as_string (label)];
        lilv_state_emit_port_values (values, [] (const char* symbol, void* controlsByPort, const void* value, uint32_t size, uint32_t type) {
            auto port = std::find_if (bundle.ports.begin(), bundle.ports.end(), [&] (const Port& p) { return p.symbol == symbol; });
            // lilv reads a number as Turtle writes it: a whole number as an
            // Int, one with an exponent as a Double.
            float number = 0;
            if (type == urid (LV2_ATOM__Float) && size == sizeof (float))
                number = *static_cast<const float*> (value);
            else if (type == urid (LV2_ATOM__Double) && size == sizeof (double))
                number = (float) *static_cast<const double*> (value);
            else if (type == urid (LV2_ATOM__Int) && size == sizeof (int32_t))
                number = (float) *static_cast<const int32_t*> (value);
            else
                fuzz::fail ("a preset sets %s to a value of type %s", symbol, unmap (nullptr, type));
            if (port == bundle.ports.end() || port->kind != PortKind::controlIn)
                fuzz::fail ("a preset sets %s, which is no control input", symbol);
            (*static_cast<std::map<uint32_t, float>*> (controlsByPort))[(uint32_t) (port - bundle.ports.begin())] = number;
        }, &controls);
        lilv_state_free (values);
        if (controls.size() != std::size (expected::parameters))
            fuzz::fail ("the preset %s sets %zu control inputs", lilv_node_as_string (label), controls.size());
    }
    lilv_nodes_free (presets);
    if (bundle.presets.empty())
        fuzz::fail ("the plug-in has no presets");
    for (auto* made : nodes)
        lilv_node_free (made);
}

// An instance as a careful host makes one, without the worker.
LilvInstance* instantiateAsHost (double rate, int32_t maxBlock)
{
    Features features;
    makePlainFeatures (features, maxBlock, nullptr);
    calls().add ("instantiate at %g Hz, maximum block %d", rate, maxBlock);
    auto* lilvInstance = lilv_plugin_instantiate (bundle.plugin, rate, features.list.data());
    if (lilvInstance == nullptr)
        fuzz::fail ("refused %g Hz with blocks of %d", rate, maxBlock);
    return lilvInstance;
}

// Program 1's saved state, saved before the instance moves on to program 0,
// whose state must differ for a restore of program 1's to show.
std::string programOneAfterProgramZero (Instance& instance)
{
    instance.selectProgram (0, 1);
    auto programOne = instance.savedState();
    instance.selectProgram (0, 0);
    if (instance.savedState() == programOne)
        fuzz::fail ("programs 0 and 1 save the same state");
    return programOne;
}

// Makes the input sequence one object of `type` at frame 0, its properties
// written by `properties`, and a note on after it when asked.
void inputOfOneObject (Instance& instance, const char* type, const std::function<void (LV2_Atom_Forge&)>& properties, bool noteOn)
{
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequence, object;
    startInput (forge, sequence, instance.input);
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, urid (type));
    properties (forge);
    lv2_atom_forge_pop (&forge, &object);
    if (noteOn)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        forgeAtom (forge, urid (LV2_MIDI__MidiEvent), { 0x90, 40, 100 });
    }
    lv2_atom_forge_pop (&forge, &sequence);
}

// Restores the state property from exactly these bytes, as a String.
void restoreStateFrom (Instance& instance, const std::vector<uint8_t>& bytes)
{
    auto retrieveBytes = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
        if (key != urid (stateProperty.c_str()))
            return nullptr;
        auto& given = *static_cast<const std::vector<uint8_t>*> (handle);
        *size = given.size();
        *type = urid (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return given.data();
    };
    calls().add ("state restore from %zu bytes", bytes.size());
    instance.state->restore (instance.handle(), retrieveBytes, const_cast<std::vector<uint8_t>*> (&bytes), 0, nullptr);
}

// Calls `then` on an instance started as a careful host starts one, at 48000 Hz in blocks of 512.
void playingAsHost (fuzz::Random& random, const std::function<void (Instance&)>& then)
{
    Instance instance (random, instantiateAsHost (48000.0, 512), 512, nullptr);
    instance.startAsHost();
    then (instance);
}

// Each fault the fuzzer found, as the calls that showed it.
std::vector<fuzz::Reproducer> reproducers()
{
    return {
        { "free, on the host's thread, while the instance's parameter timer ran on JUCE's message thread after a restore, "
          "read the freed processor (a race: many rounds make it likely to show under AddressSanitizer)",
          14720214793964087957ULL,
          [] (fuzz::Random& random) {
              for (int round = 0; round < 300; ++round)
              {
                  calls().add ("round %d", round);
                  Instance instance (random, instantiateAsHost (48000.0, 512), 512, nullptr);
                  instance.connectAll();
                  // The race needs a restore; an instance without state would pass untested.
                  if (instance.saveAndRestore() == 0)
                      fuzz::fail ("the instance saved no state, so none was restored");
                  instance.saveAndRestore();
              }
          } },
        { "instantiate at a rate of NaN (or zero, negative, infinite, a billion) or with a block length of zero, "
          "negative or billions of frames threw from the engine's delay line, or allocated gigabytes",
          2,
          [] (fuzz::Random& random) {
              const struct { double rate; int32_t maxBlock; } odd[] = {
                  { std::numeric_limits<double>::quiet_NaN(), 512 }, { 0.0, 512 }, { -48000.0, 512 },
                  { std::numeric_limits<double>::infinity(), 512 }, { 1e9, 512 }, { 48000.0, 0 }, { 48000.0, -1 }, { 48000.0, INT32_MAX } };
              for (auto [rate, maxBlock] : odd)
              {
                  Features features;
                  makePlainFeatures (features, maxBlock, nullptr);
                  calls().add ("instantiate at %g Hz, maximum block %d", rate, maxBlock);
                  if (auto* refused = lilv_plugin_instantiate (bundle.plugin, rate, features.list.data()))
                  {
                      lilv_instance_free (refused);
                      fuzz::fail ("instantiated at %g Hz with blocks of %d", rate, maxBlock);
                  }
              }
              // Rates far from the usual still play, at the nearest rate the engine is made for.
              for (double rate : { 1.0, 1e7, 48000.0 })
              {
                  Instance instance (random, instantiateAsHost (rate, 512), 512, nullptr);
                  if (! instance.startAsHost())
                      fuzz::fail ("no note sounded at %g Hz", rate);
                  instance.run();
              }
          } },
        { "select_program with a bank and program number whose bank * 128 + program wraps round in 32 bits to a "
          "program's index (bank 1 and program 2^32 - 128 + p, bank 2^25 and program p) selected program p",
          11874412360892604883ULL,
          [] (fuzz::Random& random) {
              playingAsHost (random, [] (Instance& instance) {
                  constexpr uint32_t program = 50;
                  // Each real program moves the controls, so a wrapped number that selected program 50 would show.
                  if (! instance.selectProgram (0, 1))
                      fuzz::fail ("program 1 moved no control input");
                  for (auto [bank, number] : { std::pair { 1u, program - 128 }, { 1u << 25, program }, { UINT32_MAX, program + 128 } })
                      instance.selectProgram (bank, number);
                  if (! instance.selectProgram (0, program))
                      fuzz::fail ("program %u moved no control input from program 1's values", program);
                  instance.runBlocks (1);
              });
          } },
        { "a time:Position whose bar is 2^31 - 1 or more overflowed the bar count DPF keeps in 32 bits, and one whose "
          "frame is near the ends of 64 bits the frame count it moves on by each block (shown under UndefinedBehaviorSanitizer)",
          18174786275141938001ULL,
          [] (fuzz::Random& random) {
              playingAsHost (random, [] (Instance& instance) {
                  // An ordinary bar and frame first: the same notes and position sound where the counts hold them.
                  const struct { const char* key; int64_t value; float speed; } positions[] = {
                      { LV2_TIME__bar, 3, 1 }, { LV2_TIME__frame, 48000, -1 },
                      { LV2_TIME__bar, INT32_MAX, 1 }, { LV2_TIME__bar, int64_t { INT32_MAX } + 1, 1 }, { LV2_TIME__bar, INT64_MAX, 1 },
                      { LV2_TIME__frame, INT64_MAX, 1 }, { LV2_TIME__frame, INT64_MIN, -1 } };
                  for (const auto& at : positions)
                  {
                      inputOfOneObject (instance, LV2_TIME__Position, [&] (LV2_Atom_Forge& forge) {
                          lv2_atom_forge_key (&forge, urid (at.key));
                          lv2_atom_forge_long (&forge, at.value);
                          lv2_atom_forge_key (&forge, urid (LV2_TIME__speed));
                          lv2_atom_forge_float (&forge, at.speed);
                          lv2_atom_forge_key (&forge, urid (LV2_TIME__barBeat));
                          lv2_atom_forge_float (&forge, 0.5f);
                          lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerBar));
                          lv2_atom_forge_float (&forge, 4.0f);
                          lv2_atom_forge_key (&forge, urid (LV2_TIME__beatUnit));
                          lv2_atom_forge_int (&forge, 4);
                          lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerMinute));
                          lv2_atom_forge_float (&forge, 120.0f);
                      }, true);
                      calls().add ("time position: %s %lld at speed %g, and a note on", at.key, (long long) at.value, (double) at.speed);
                      if (! instance.play (512))
                          fuzz::fail ("no note sounded at %s %lld", at.key, (long long) at.value);
                      // The position moves on with each block.
                      instance.fillNotes (512);
                      instance.play (512);
                  }
              });
          } },
        { "the worker read a patch:Set of the state past the message it was given: text without its terminating "
          "zero, and a value whose header the message's end cut off (shown under AddressSanitizer)",
          1103466160495323424ULL,
          [] (fuzz::Random& random) {
              Worker worker (random);
              Features features;
              makePlainFeatures (features, 512, &worker);
              calls().add ("instantiate at 48000 Hz, maximum block 512, with the worker");
              auto* lilvInstance = lilv_plugin_instantiate (bundle.plugin, 48000.0, features.list.data());
              if (lilvInstance == nullptr)
                  fuzz::fail ("refused 48000 Hz with the worker");
              Instance instance (random, lilvInstance, 512, &worker);
              instance.startAsHost();
              auto programOne = programOneAfterProgramZero (instance);
              auto programZero = instance.savedState();
              // The state of program 1, whole, is taken through the worker, so
              // the worker's path is reached; program 0's in a broken message is not.
              const struct { const char* what; const std::string& text; bool terminated, cutInsideValue; } messages[] = {
                  { "program 1's state", programOne, true, false },
                  { "program 0's state without its zero", programZero, false, false },
                  { "program 0's state, the message ending inside its value's header", programZero, true, true } };
              for (const auto& message : messages)
              {
                  inputOfOneObject (instance, LV2_PATCH__Set, [&] (LV2_Atom_Forge& forge) {
                      lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
                      lv2_atom_forge_urid (&forge, urid (workerStateProperty.c_str()));
                      lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
                      if (message.terminated)
                          lv2_atom_forge_string (&forge, message.text.data(), (uint32_t) message.text.size());
                      else
                          forgeAtom (forge, urid (LV2_ATOM__String), { message.text.begin(), message.text.end() });
                  }, false);
                  if (message.cutInsideValue)
                  {
                      // The object's body: its type and id, the property's key,
                      // context and URID (padded), then the value's key and context.
                      auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (instance.input.data());
                      lv2_atom_sequence_begin (&sequence->body)->body.size = 8 + 24 + 6;
                  }
                  calls().add ("patch:Set of the state to %s", message.what);
                  instance.play (512);
                  if (instance.savedState() != programOne)
                      fuzz::fail ("the state is not program 1's after a patch:Set of %s", message.what);
              }
          } },
        { "restore read the state's text past the size the host gave when the text came without its terminating "
          "zero (shown under AddressSanitizer)",
          16615142433985545038ULL,
          [] (fuzz::Random& random) {
              playingAsHost (random, [] (Instance& instance) {
                  auto programOne = programOneAfterProgramZero (instance);
                  // Whole but without its zero, the text is still a state: program 1's comes back.
                  restoreStateFrom (instance, { programOne.begin(), programOne.end() });
                  if (instance.savedState() != programOne)
                      fuzz::fail ("program 1's state, given without its zero, was not restored");
                  // Bytes with no zero and not UTF-8 are no state, and are read no further than they go.
                  restoreStateFrom (instance, std::vector<uint8_t> (179, 0xff));
                  if (instance.savedState() != programOne)
                      fuzz::fail ("bytes that are no state changed it");
                  instance.runBlocks (1);
              });
          } },
        { "a host's edit of a control input, taken on JUCE's message thread at the parameter timer's next tick, "
          "was taken after a program the host selected later, undoing that part of the program (and, when the tick "
          "fell inside select_program, written to the control input in place of the program's value)",
          9577496427817691329ULL,
          [] (fuzz::Random& random) {
              playingAsHost (random, [] (Instance& instance) {
                  auto programOne = programOneAfterProgramZero (instance);
                  const uint32_t mix = 4; // the first parameter's control input
                  auto tickPassed = [] { std::this_thread::sleep_for (std::chrono::milliseconds (150)); };
                  for (float edit : { 0.0f, 1.0f, 0.25f })
                  {
                      // The edit alone reaches the saved state once the timer has ticked,
                      // so a late one after the program would show.
                      auto before = instance.savedState();
                      instance.controls[mix] = edit;
                      calls().add ("mix to %g", (double) edit);
                      instance.fillNotes (512);
                      instance.play (512);
                      tickPassed();
                      if (instance.savedState() == before)
                          fuzz::fail ("an edit of mix to %g did not reach the saved state", (double) edit);
                      instance.controls[mix] = 1.0f - edit / 2;
                      calls().add ("mix to %g, then program 1 at once", (double) instance.controls[mix]);
                      instance.play (512);
                      instance.selectProgram (0, 1);
                      tickPassed();
                      if (instance.savedState() != programOne)
                          fuzz::fail ("program 1's state is not whole: an edit made before it was taken after it");
                      instance.selectProgram (0, 0);
                  }
              });
          } },
    };
}

} // namespace

int main (int argc, char** argv)
{
    return fuzz::run ({ "veltrane-lv2-fuzz", load, randomSequence, reproducers() }, argc, argv);
}
