// A VST3 host of our own, written on the SDK's interfaces alone, that calls
// the built plug-in the way no careful host would: random sequences of every
// call on the factory, component, audio processor, edit controller, MIDI
// mapping, unit info and connection points, with values at and beyond the
// edges of what each call allows. Four sequences in five first set the
// plug-in up and play notes as a host does, so that the wild calls after them
// meet a prepared, sounding plug-in; the rest are wild from the first call. It
// fails on a crash, a sanitizer report, a hang, a non-finite output sample, or
// an out-of-range query answered as valid.
//
// Left to the host, as VST3 makes them its promises: channel buffers shorter
// than the block, a block's sample size other than the setup's, null pointers
// for a call's results, calls after terminate(), and a message carrying the
// integer attribute JUCE's controller sends its component with its own
// address (a host forging it forges a pointer).

#define INIT_CLASS_IID
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

#include "FuzzDriver.h"
#include "Vst3Module.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Every action appends a line here for each call it makes, in the order made. The log therefore
// reads as the sequence of calls the plug-in received, results included where the action records
// them.
fuzz::CallLog& calls() { return fuzz::callLog(); }

// Host objects live as long as the run unless the plug-in is given ownership
// (messages), so most of them count references only to satisfy the interface.
#define FUZZ_UNOWNED_REFCOUNT                      \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

// Answers only FUnknown and the one named interface. The SDK's QUERY_INTERFACE returns from inside
// the method on a match, so reaching the end means no match; the out pointer is then cleared and
// kNoInterface returned. Paired with the unowned reference count, a pointer handed out this way
// needs no balancing release.
#define FUZZ_QUERY(Interface)                                                  \
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override\
    {                                                                          \
        QUERY_INTERFACE (wanted, obj, FUnknown::iid, Interface)               \
        QUERY_INTERFACE (wanted, obj, Interface::iid, Interface)              \
        *obj = nullptr;                                                        \
        return kNoInterface;                                                   \
    }

// An in-memory IBStream: a growable byte vector with a cursor. When failing is set, read and write
// refuse every request, which stands for a host stream that cannot be read or written. seek and
// tell ignore that flag.
class MemoryStream : public IBStream
{
public:
    MemoryStream() = default;
    // Starts at position 0 over the given bytes, so a plug-in reading it sees the whole content
    // from its first byte.
    explicit MemoryStream (std::vector<unsigned char> content) : data (std::move (content)) {}

    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IBStream)

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A negative request is refused outright rather than read as zero bytes.
        if (failing || numBytes < 0)
            return kResultFalse;
        // The count is clamped to the bytes left after the cursor. For example, with 10 bytes and
        // the cursor at 8, asking for 4 copies 2. seek and write never leave the cursor past the
        // end, so the difference is never negative.
        auto count = (int32) std::min<int64> (numBytes, (int64) data.size() - position);
        if (count > 0)
            std::memcpy (buffer, data.data() + position, (size_t) count);
        // At the end of the data the count is 0 and the call still returns kResultOk. The reader
        // learns of the end only from the count of bytes read, not from the result.
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (failing || numBytes < 0)
            return kResultFalse;
        // A write that runs past the end grows the vector to cover it. A write in the middle
        // overwrites bytes in place, so saving over older content keeps any tail beyond the new
        // bytes.
        if ((size_t) (position + numBytes) > data.size())
            data.resize ((size_t) (position + numBytes));
        if (numBytes > 0)
            std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Picks the origin for the mode: the start, the cursor, or the end. An unknown mode also
        // falls to the end here, but the check on the next line refuses it.
        int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
        // The target must lie within 0..size, and landing exactly on the end is allowed. For
        // example, with 10 bytes, kIBSeekEnd with -3 moves to 7, while kIBSeekCur with +5 from 8
        // is refused and the cursor stays put.
        if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0 || base + pos > (int64) data.size())
            return kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    // Unlike read and write, which take a null result pointer, tell refuses a null pointer with
    // kInvalidArgument.
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    // Public so that tests can take a saved state, damage it or cut it, and hand it back without
    // going through write.
    std::vector<unsigned char> data;
    int64 position = 0;
    bool failing = false;
};

// Attributes keep their type: an integer is not found where a float or bytes were set.
class AttributeList : public IAttributeList
{
public:
    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IAttributeList)

    enum Kind { integer, floating, text, binary };

    // Integers and floats are stored as their 8 raw bytes. A get succeeds only for the same kind
    // and the same byte size, so getInt on an id set by setFloat reports kResultFalse.
    tresult PLUGIN_API setInt (AttrID id, int64 value) override { return store (id, integer, &value, sizeof value); }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override { return fetch (id, integer, &value, sizeof value); }
    tresult PLUGIN_API setFloat (AttrID id, double value) override { return store (id, floating, &value, sizeof value); }
    tresult PLUGIN_API getFloat (AttrID id, double& value) override { return fetch (id, floating, &value, sizeof value); }
    // Counts characters up to the terminating zero and stores them with that zero. A null string
    // counts as length 0, and store then keeps no bytes because data is null. getString later
    // finds a count of 0 and refuses it.
    tresult PLUGIN_API setString (AttrID id, const TChar* string) override
    {
        size_t length = 0;
        while (string != nullptr && string[length] != 0)
            ++length;
        return store (id, text, string, (length + 1) * sizeof (TChar));
    }
    tresult PLUGIN_API getString (AttrID id, TChar* string, uint32 sizeInBytes) override
    {
        auto* found = find (id, text);
        // Copies whole characters from the smaller of the stored size and the buffer size. For
        // example, "ab" plus its zero is 3 characters; into a 2-character buffer 2 are copied, and
        // the last is then overwritten with zero, giving "a". A truncated answer therefore keeps
        // its terminator.
        auto count = found == nullptr ? 0 : std::min<size_t> (found->size(), sizeInBytes) / sizeof (TChar);
        if (count == 0)
            return kResultFalse;
        std::memcpy (string, found->data(), count * sizeof (TChar));
        string[count - 1] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary (AttrID id, const void* data, uint32 sizeInBytes) override { return store (id, binary, data, sizeInBytes); }
    // Hands back a pointer into the stored vector, not a copy. It stays valid only until the same
    // id is set again or the list is destroyed with its message.
    tresult PLUGIN_API getBinary (AttrID id, const void*& data, uint32& sizeInBytes) override
    {
        auto* found = find (id, binary);
        if (found == nullptr)
            return kResultFalse;
        data = found->data();
        sizeInBytes = (uint32) found->size();
        return kResultOk;
    }

    // Keyed by the attribute id as text. Setting an id again replaces both its bytes and its kind,
    // so the map never holds two entries for one id.
    std::map<std::string, std::pair<Kind, std::vector<unsigned char>>> values;

private:
    // A null id is refused. A null data pointer stores an empty value whatever size was passed, so
    // the entry exists but holds no bytes.
    tresult store (AttrID id, Kind kind, const void* data, size_t size)
    {
        if (id == nullptr)
            return kInvalidArgument;
        auto bytes = static_cast<const unsigned char*> (data);
        values[id] = { kind, std::vector<unsigned char> (bytes, bytes + (data != nullptr ? size : 0)) };
        return kResultOk;
    }
    const std::vector<unsigned char>* find (AttrID id, Kind kind) const
    {
        // A null id never matches. Neither does an id stored under another kind: both yield null,
        // which every get reports as kResultFalse.
        auto found = id != nullptr ? values.find (id) : values.end();
        return found != values.end() && found->second.first == kind ? &found->second.second : nullptr;
    }
    tresult fetch (AttrID id, Kind kind, void* value, size_t size) const
    {
        auto* found = find (id, kind);
        // The stored size must equal the requested size exactly, so a binary value of 8 bytes is
        // still not found as an integer because its kind differs.
        if (found == nullptr || found->size() != size)
            return kResultFalse;
        std::memcpy (value, found->data(), size);
        return kResultOk;
    }
};

// Messages pass to the plug-in, which releases them: these count for real.
class Message final : public IMessage
{
public:
    // Starts at one reference, the creator's. Each addRef by the plug-in raises the count and must
    // be matched by a release.
    uint32 PLUGIN_API addRef() override { return ++references; }
    // The last release deletes the message, and its attribute list goes with it. Pointers the
    // plug-in took from getAttributes or getBinary end at that moment.
    uint32 PLUGIN_API release() override
    {
        if (--references == 0)
        {
            delete this;
            return 0;
        }
        return references;
    }
    FUZZ_QUERY (IMessage)

    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null id becomes the empty string, since building a std::string from a null pointer is
    // undefined.
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    // Returns the member list, whose reference count is unowned. A plug-in releasing the list
    // therefore cannot free it apart from its message.
    IAttributeList* PLUGIN_API getAttributes() override { return &attributes; }

    std::string id;
    AttributeList attributes;

private:
    uint32 references = 1;
};

// The context given to initialize and to the factory. It supplies a name and makes messages for a
// plug-in that asks the host for one.
class HostApplication : public IHostApplication
{
public:
    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IHostApplication)

    tresult PLUGIN_API getName (String128 name) override
    {
        const char* text = "veltrane-vst3-fuzz";
        // The loop runs up to and including the index of the terminating zero, so the name arrives
        // terminated; it is far shorter than String128's 128 characters.
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (TChar) text[i];
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID cid, TUID wanted, void** obj) override
    {
        // Only a message, asked for as IMessage, is created. Any other class or interface gets a
        // null object and kResultFalse. The new message's single reference passes to the caller.
        if (FUnknownPrivate::iidEqual (cid, IMessage::iid) && FUnknownPrivate::iidEqual (wanted, IMessage::iid))
        {
            *obj = static_cast<IMessage*> (new Message);
            return kResultOk;
        }
        *obj = nullptr;
        return kResultFalse;
    }
};

// Accepts every edit and restart request. performEdit is the one place where the controller hands
// values to the host, so it is where a non-finite value is caught.
class ComponentHandler : public IComponentHandler
{
public:
    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IComponentHandler)

    tresult PLUGIN_API beginEdit (ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (ParamID, ParamValue value) override
    {
        // The check uses std::isfinite, so NaN and both infinities end the run, while any finite
        // value, even outside 0..1, is accepted.
        if (! std::isfinite (value))
            fuzz::fail ("the controller reported a non-finite parameter value %g to the host", value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

// A stranger's connection point: it answers messages but is no part of the plug-in.
class ForeignConnection : public IConnectionPoint
{
public:
    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IConnectionPoint)

    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (IMessage*) override { return kResultOk; }
};

// The list of events handed to process. getEvent copies an event out by value, and addEvent lets a
// plug-in write output events when the list is given as outputEvents.
class EventList : public IEventList
{
public:
    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IEventList)

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        // Indices outside 0..count-1 are refused, including negatives. An empty list refuses every
        // index.
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Event> events;
    // A deque keeps each earlier payload in place as more are added. The data pointers stored in
    // earlier events therefore stay valid for the whole block.
    std::deque<std::vector<unsigned char>> payloads; // the bytes the data events point at
};

// One parameter's queue of points. Points are kept in the order added and are neither sorted by
// offset nor merged, so a plug-in may meet offsets out of order or repeated.
class ParamQueue : public IParamValueQueue
{
public:
    explicit ParamQueue (ParamID idIn) : id (idIn) {}

    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IParamValueQueue)

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    // Appends without checking the offset or value. The index returned is the new point's
    // position, for example 2 after two earlier points.
    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class ParamChanges : public IParameterChanges
{
public:
    FUZZ_UNOWNED_REFCOUNT
    FUZZ_QUERY (IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An index outside the queues gives null rather than a queue.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    // Always appends a new queue, even for an id that already has one. A plug-in adding changes
    // for one parameter twice gets two queues.
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        index = (int32) queues.size();
        return &queues.emplace_back (id);
    }

    // A deque, so queue pointers already handed out stay valid when the plug-in adds more queues
    // through addParameterData.
    std::deque<ParamQueue> queues;
};

// One host context shared by every session and by the factory, for the whole run.
HostApplication hostApplication;

// The loaded module and what it declares, read once.
struct Module
{
    // Loaded once and never unloaded, as hosts keep a module until they end.
    const SharedLibrary* binary = nullptr;
    // Obtained once from GetPluginFactory when loading, and used by every session afterwards.
    IPluginFactory* factory = nullptr;
    // Filled when loading from each class's category. The audio-effect class goes to
    // componentClass, and any other class overwrites controllerClass, so with several such classes
    // the last one listed wins.
    TUID componentClass {}, controllerClass {};
    // The ids a connected controller listed when loading. parameterId draws most of its picks from
    // these.
    std::vector<ParamID> parameters;
} module;

// %.17g prints enough digits for a double to read back exactly; for example 0.1 prints as
// 0.10000000000000001. NaN and the infinities print as words.
std::string describe (double value)
{
    char text[40];
    std::snprintf (text, sizeof text, "%.17g", value);
    return text;
}

// Returns null for a null object or an interface not offered. Otherwise the pointer carries a
// reference from queryInterface, which the caller must release.
template <typename Interface>
Interface* query (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// One instance of the plug-in as a host holds it: component and controller.
class Session
{
public:
    // A careful host initializes both with its own context.
    explicit Session (fuzz::Random& randomIn, bool asHost = false) : random (randomIn)
    {
        // The factory makes the component and controller as separate objects from the class ids
        // found at load.
        component = create<IComponent> (module.componentClass);
        controller = create<IEditController> (module.controllerClass);
        if (component == nullptr || controller == nullptr)
            fuzz::fail ("the factory did not create the component and controller");
        // The processor, MIDI mapping, unit info and connection points are all obtained by query.
        // Each holds its own reference, and the destructor releases each one that is not null.
        processor = query<IAudioProcessor> (component);
        mapping = query<IMidiMapping> (controller);
        // The component answers unit queries as well as the controller: a host may ask either.
        const bool unitsOfComponent = random.chance (0.5);
        // The choice is made per session, so across a run unit queries reach both objects.
        units = unitsOfComponent ? query<IUnitInfo> (component) : query<IUnitInfo> (controller);
        if (units == nullptr)
            fuzz::fail ("the %s has no unit information", unitsOfComponent ? "component" : "controller");
        componentPoint = query<IConnectionPoint> (component);
        controllerPoint = query<IConnectionPoint> (controller);
        // A careful session always passes the host context. Otherwise four in five sessions do,
        // and the rest initialize both objects with null.
        bool withHost = asHost || random.chance (0.8);
        calls().add ("initialize (%s) both; unit queries to the %s", withHost ? "host" : "null",
                     unitsOfComponent ? "component" : "controller");
        // Results of initialize are not checked; a plug-in that refuses a null context is still
        // driven by the calls that follow.
        component->initialize (withHost ? &hostApplication : nullptr);
        controller->initialize (withHost ? &hostApplication : nullptr);
        fuzz::madeProgress();
    }

    // Tears down in host order: stop processing, deactivate, disconnect if connected, drop the
    // handler, terminate the controller and then the component. Only then are the references
    // released.
    ~Session()
    {
        calls().add ("tear down: setProcessing (false), setActive (false), disconnect, terminate, release");
        processor->setProcessing (false);
        component->setActive (false);
        if (connected)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        controller->setComponentHandler (nullptr);
        controller->terminate();
        component->terminate();
        // Releases exactly the references taken by create and query, once each. A mapping or unit
        // info that was never found stays null and is skipped.
        for (FUnknown* object : std::initializer_list<FUnknown*> { processor, mapping, units, componentPoint, controllerPoint, controller, component })
            if (object != nullptr)
                object->release();
        fuzz::madeProgress();
    }

    // Component and controller connected, as hosts connect them: JUCE's
    // controller has its parameters and MIDI mapping only then.
    void connect()
    {
        calls().add ("connect component and controller");
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;
    }

    // The factory's result is ignored. On refusal the object stays null, which the constructor
    // turns into a failure.
    template <typename Interface>
    static Interface* create (const TUID classId)
    {
        void* object = nullptr;
        module.factory->createInstance (classId, Interface::iid, &object);
        return static_cast<Interface*> (object);
    }

    // Parameter IDs: the plug-in's own, JUCE's internal ones, and unknown ones.
    ParamID parameterId()
    {
        static const ParamID internal[] = { 0x70727374 /* program */, 0x62797073 /* bypass */,
                                            0x6d636d00 /* where the MIDI-controller parameters start (bank select: not one) */,
                                            0x6d636d00 + 64 /* the pedal on the first channel */, 0x6d636d00 + 16 * 130 };
        // About 60% of picks are the plug-in's listed ids. Of the rest, half are JUCE's internal
        // ids shifted by -2..2, and half are any 32-bit value.
        if (! module.parameters.empty() && random.chance (0.6))
            return random.pickFrom (module.parameters);
        // ParamID is unsigned, so adding a negative offset wraps around and works as a
        // subtraction. For example, bypass minus 2 lands two ids below it.
        if (random.chance (0.5))
            return random.pickFrom (internal) + (ParamID) random.between (-2, 2);
        return (ParamID) random.between (0, 0xffffffffLL);
    }

    // The bounds passed are -1 and count, one step beyond each end of the valid 0..count-1.
    int32 index (int32 count) { return (int32) random.oddInteger (-1, count); }

    // A saved state as hosts hand it back: our own, damaged, cut short, foreign or unreadable.
    MemoryStream stateStream()
    {
        MemoryStream own;
        // The source state comes from the component seven times in ten and otherwise from the
        // controller. Its result is ignored, so own may be empty.
        if (random.chance (0.7))
            component->getState (&own);
        else
            controller->getState (&own);
        // Six kinds, 0 to 5, in the same order as the names logged below.
        auto kind = random.between (0, 5);
        MemoryStream stream;
        switch (kind)
        {
            case 0: stream.data = own.data; break;
            // Cut to any length from 0 up to the full size, so both an empty state and a complete
            // one can occur.
            case 1: stream.data = own.data; stream.data.resize ((size_t) random.between (0, (long long) own.data.size())); break;
            case 2:
                stream.data = own.data;
                // Overwrites 1 to 8 random bytes, stopping early when the state is empty. A write
                // may repeat the byte already there, so a "damaged" state can come out unchanged.
                for (auto flips = random.between (1, 8); flips > 0 && ! stream.data.empty(); --flips)
                    stream.data[(size_t) random.between (0, (long long) stream.data.size() - 1)] = (unsigned char) random.between (0, 255);
                break;
            // 4096 random bytes that need not resemble any saved state.
            case 3: stream.data = random.bytes (4096); break;
            // The stream holds nothing and refuses every read.
            case 4: stream.failing = true; break;
            default: break; // empty
        }
        static const char* kinds[] = { "own state", "own state cut short", "own state damaged", "random bytes", "unreadable", "empty" };
        // kind indexes the names directly, since it ranges over exactly the six cases of the
        // switch.
        calls().add ("  stream: %s, %zu bytes", kinds[kind], stream.data.size());
        return stream;
    }

    // The last setup the plug-in accepted; before the first, process() is the plug-in's to refuse or not.
    ProcessSetup setup { kRealtime, kSample32, 512, 48000.0 };
    // Set once a setup is accepted. Only after that does process hold the plug-in to the setup's
    // maximum block.
    bool setUp = false;
    bool connected = false;

    fuzz::Random& random;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    IAudioProcessor* processor = nullptr;
    IMidiMapping* mapping = nullptr;
    IUnitInfo* units = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    ComponentHandler handler;
    ForeignConnection stranger;
};

// A plug-in string written into a buffer of exactly String128's size, so the
// sanitizer sees a write past its end.
struct StringBuffer
{
    // Allocated on the heap with exactly String128's 128 characters, so any write past them lands
    // outside the allocation.
    std::unique_ptr<TChar[]> text { new TChar[128] };
    // True when a zero appears anywhere within the 128 characters.
    bool terminated() const
    {
        for (int i = 0; i < 128; ++i)
            if (text[i] == 0)
                return true;
        return false;
    }
};

// Only a string the plug-in reported as written is judged. A refused call may leave the buffer as
// it was.
void checkString (const StringBuffer& buffer, tresult result, const char* call)
{
    if (result == kResultOk && ! buffer.terminated())
        fuzz::fail ("%s filled all 128 characters with no terminating zero", call);
}

// Only acceptance of an out-of-range index fails. A refused in-range index is not judged here.
void rejectOutOfRange (tresult result, bool outOfRange, const char* call, long long index)
{
    if (outOfRange && result == kResultOk)
        fuzz::fail ("%s accepted the out-of-range index %lld", call, index);
}

// A query by index, in, at and beyond the edges of `count`: those outside must be refused.
template <typename Info, typename Get>
void indexedQuery (Session& s, const char* call, int32 count, Get get)
{
    // The index comes from Session::index, so it runs around the edges of count.
    auto index = s.index (count);
    Info info {};
    calls().add ("%s (%d) of %d", call, index, count);
    // The out-of-range test is the plain bounds 0..count-1. A count of 0 makes every index out of
    // range.
    rejectOutOfRange (get (index, info), index < 0 || index >= count, call, index);
}

// Class information of one kind.
template <typename Info>
void classInfo (Session& s, const char* call, tresult (*get) (IPluginFactory3&, int32, Info*))
{
    // The factory is queried as IPluginFactory3 on every call and released afterwards, so each
    // call's reference is balanced.
    auto* factory3 = query<IPluginFactory3> (module.factory);
    // Adapts the function pointer to indexedQuery's form of index and info reference.
    indexedQuery<Info> (s, call, factory3->countClasses(), [&] (int32 index, Info& info) { return get (*factory3, index, &info); });
    factory3->release();
}

//==============================================================================
// process(): the buffers, events and parameter changes of one block.

void addRandomEvent (Session& s, EventList& list, int32 numSamples)
{
    auto& r = s.random;
    Event e {};
    // Bus 0 four times in five; otherwise a bus around 0..2, which may not exist.
    e.busIndex = r.chance (0.8) ? 0 : (int32) r.oddInteger (-1, 2);
    // Usually an offset inside the block. A block of 0 or -1 frames gives between(0, 0), so offset
    // 0. Otherwise the bounds reach 10 beyond either end of the block.
    e.sampleOffset = r.chance (0.8) ? (int32) r.between (0, std::max (0, numSamples - 1)) : (int32) r.oddInteger (-10, numSamples + 10);
    e.ppqPosition = r.oddValue();
    // The list includes 42, a type none of the named cases handles, so it falls to the default
    // case.
    static const uint16 types[] = { Event::kNoteOnEvent, Event::kNoteOffEvent, Event::kDataEvent, Event::kPolyPressureEvent,
                                    Event::kNoteExpressionValueEvent, Event::kLegacyMIDICCOutEvent, 42 };
    e.type = r.pickFrom (types);
    auto channel = [&] { return (int16) r.oddInteger (0, 15); };
    auto pitch = [&] { return (int16) r.oddInteger (0, 127); };
    auto level = [&] { return (float) r.oddValue (0.8); };
    switch (e.type)
    {
        // The fields follow the SDK's NoteOnEvent: channel, pitch, tuning, velocity, length,
        // noteId. NoteOffEvent and PolyPressureEvent on the next lines follow their own field
        // orders.
        case Event::kNoteOnEvent: e.noteOn = { channel(), pitch(), (float) r.oddValue (0), level(), (int32) r.oddInteger (0, 1000), (int32) r.oddInteger (-1, 10) }; break;
        case Event::kNoteOffEvent: e.noteOff = { channel(), pitch(), level(), (int32) r.oddInteger (-1, 10), (float) r.oddValue (0) }; break;
        case Event::kPolyPressureEvent: e.polyPressure = { channel(), pitch(), level(), (int32) r.oddInteger (-1, 10) }; break;
        case Event::kDataEvent:
        {
            // The bytes live in the list's payloads for as long as the list, so the event's
            // pointer outlives the process call.
            auto& bytes = list.payloads.emplace_back (r.bytes (r.chance (0.5) ? 8 : 600));
            if (r.chance (0.5) && ! bytes.empty())
                bytes.front() = 0xf0;
            // An empty block often comes without an address.
            e.data = { (uint32) bytes.size(), (uint32) r.oddInteger (0, 1), bytes.empty() && r.chance (0.5) ? nullptr : bytes.data() };
            break;
        }
        case Event::kLegacyMIDICCOutEvent:
            // Each field covers its full integer range, including negative values.
            e.midiCCOut = { (uint8) r.between (0, 255), (int8) r.between (-128, 127), (int8) r.between (-128, 127), (int8) r.between (-128, 127) };
            break;
        default: // an event of no pointers: note expression, or a type no one defined
            // Overwrites the union's bytes through its noteOn member. The event then carries
            // random contents, and the default case's events hold no pointers for the plug-in to
            // follow.
            for (auto& byte : reinterpret_cast<unsigned char (&)[sizeof (e.noteOn)]> (e.noteOn))
                byte = (unsigned char) r.between (0, 255);
    }
    list.events.push_back (e);
}

// Adds 1 to 4 queues for ids from parameterId, each with 0 to 3 points. Queues may be empty, and
// two queues may share an id.
void addRandomParameterChanges (Session& s, ParamChanges& changes, int32 numSamples)
{
    auto& r = s.random;
    for (auto count = r.between (1, 4); count > 0; --count)
    {
        auto& queue = changes.queues.emplace_back (s.parameterId());
        for (auto points = r.between (0, 3); points > 0; --points)
            queue.points.emplace_back ((int32) r.oddInteger (0, std::max (0, numSamples - 1)), r.oddValue());
    }
}

template <typename Sample>
void checkOutputsFinite (const std::vector<AudioBusBuffers>& buses, int32 numSamples)
{
    for (auto& bus : buses)
    {
        // The 32- and 64-bit channel pointers share one union, so the 32-bit member is read as the
        // block's sample type.
        auto channels = reinterpret_cast<Sample**> (bus.channelBuffers32);
        // A null channel array or a null channel is skipped. A block of 0 or fewer frames checks
        // nothing.
        for (int32 c = 0; channels != nullptr && c < bus.numChannels; ++c)
            for (int32 i = 0; channels[c] != nullptr && i < numSamples; ++i)
            {
                if (! std::isfinite (channels[c][i]))
                    fuzz::fail ("output sample %d of channel %d is %g", i, c, (double) channels[c][i]);
                // Any nonzero sample marks the run as having produced sound. A reproducer depends
                // on that mark.
                if (channels[c][i] != 0)
                    fuzz::heardSound();
            }
    }
}

template <typename Sample>
std::vector<AudioBusBuffers> makeBuses (Session& s, int32 count, int32 numSamples, std::vector<std::vector<Sample>>& store,
                                        std::vector<std::vector<Sample*>>& pointers)
{
    auto& r = s.random;
    std::vector<AudioBusBuffers> buses ((size_t) count);
    for (auto& bus : buses)
    {
        // 0 to 3 channels, chosen with no regard to the buses or arrangement the plug-in declared.
        bus.numChannels = (int32) r.between (0, 3);
        // About 5% of buses get a null channel array while keeping a nonzero channel count.
        if (r.chance (0.05))
        {
            bus.channelBuffers32 = nullptr;
            continue;
        }
        // The pointer arrays and sample buffers live in processBlock's outer vectors. Moving an
        // inner vector when the outer one grows keeps its heap buffer, so pointers taken earlier
        // stay valid.
        auto& channelPointers = pointers.emplace_back ((size_t) bus.numChannels);
        for (auto& channel : channelPointers)
            channel = r.chance (0.05) ? nullptr : store.emplace_back ((size_t) std::max (numSamples, 1)).data();
        // Stored through the 32-bit member of the union whatever the sample type, since both
        // members share the same storage.
        bus.channelBuffers32 = reinterpret_cast<Sample32**> (channelPointers.data());
    }
    return buses;
}

template <typename Sample>
void processBlock (Session& s, ProcessData& data, int32 maximum)
{
    auto& r = s.random;
    std::vector<std::vector<Sample>> store;
    std::vector<std::vector<Sample*>> pointers;
    // Both bus sets share one store, which lives until process returns so that every pointer
    // handed over stays valid.
    auto inputs = makeBuses<Sample> (s, data.numInputs, data.numSamples, store, pointers);
    auto outputs = makeBuses<Sample> (s, data.numOutputs, data.numSamples, store, pointers);
    data.inputs = r.chance (0.05) ? nullptr : inputs.data();
    data.outputs = r.chance (0.05) ? nullptr : outputs.data();
    // With the array null, half the time the count is kept nonzero. The plug-in then sees buses
    // counted but absent.
    if (data.inputs == nullptr) data.numInputs = r.chance (0.5) ? 0 : data.numInputs;
    if (data.outputs == nullptr) data.numOutputs = r.chance (0.5) ? 0 : data.numOutputs;
    if (data.inputs == nullptr && data.numInputs > 0) calls().add ("  inputs: null with numInputs %d", data.numInputs);
    if (data.outputs == nullptr && data.numOutputs > 0) calls().add ("  outputs: null with numOutputs %d", data.numOutputs);
    auto result = s.processor->process (data);
    calls().add ("  -> %d", result);
    // Applies only once a setup has been accepted. For example, with a maximum of 512, a block of
    // 1024 frames answered kResultOk fails the run, as does a negative count.
    if (result == kResultOk && s.setUp && (data.numSamples < 0 || data.numSamples > maximum))
        fuzz::fail ("process accepted %d frames when the setup allows %d", data.numSamples, maximum);
    // Checks the host's own output buffers even when the plug-in was given a null array. Those
    // buffers start at zero, so they pass unless the plug-in wrote to them.
    checkOutputsFinite<Sample> (outputs, data.numSamples);
}

void process (Session& s)
{
    auto& r = s.random;
    auto maximum = s.setup.maxSamplesPerBlock;
    ProcessData data;
    // Nine blocks in ten use the setup's mode. The rest use a mode around the edges of 0..2.
    data.processMode = r.chance (0.9) ? s.setup.processMode : (int32) r.oddInteger (0, 2);
    data.symbolicSampleSize = s.setup.symbolicSampleSize; // as VST3 requires: the buffers' type is the setup's
    // Sizes at and around the maximum: empty, one frame, exactly the maximum, one over, double, a
    // random size within it, and 8192. For example, a maximum of 512 gives 0, 1, 512, 513, 1024,
    // some value in 0..512, and 8192.
    const int32 sizes[] = { 0, 1, maximum, maximum + 1, 2 * maximum, (int32) r.between (0, std::max (0, maximum)), 8192 };
    // Whatever is picked is clamped to -1..16384. This bounds the host buffers allocated for the
    // block.
    data.numSamples = std::clamp<int32> (r.chance (0.95) ? r.pickFrom (sizes) : (int32) r.oddInteger (-1, 16), -1, 16384);
    data.numInputs = (int32) r.between (0, 1);
    data.numOutputs = (int32) r.between (0, 2);

    EventList events, outputEvents;
    ParamChanges changes, outputChanges;
    ProcessContext context {};
    // Seven blocks in ten carry 0 to 40 random events; the rest carry none.
    for (auto count = r.chance (0.7) ? r.between (0, 40) : 0; count > 0; --count)
        addRandomEvent (s, events, data.numSamples);
    if (r.chance (0.5))
        addRandomParameterChanges (s, changes, data.numSamples);
    // Seven contexts in ten get random fields. The rest stay zeroed, and a zeroed context is still
    // handed over when chosen.
    if (r.chance (0.7))
    {
        context.state = (uint32) r.between (0, 0xffffffffLL);
        context.sampleRate = r.oddValue (48000);
        context.tempo = r.oddValue (120);
        context.projectTimeMusic = r.oddValue();
        context.timeSigNumerator = (int32) r.oddInteger (1, 12);
        context.timeSigDenominator = (int32) r.oddInteger (1, 16);
        context.projectTimeSamples = r.oddInteger (0, 1 << 30);
    }
    // Each list, and the context, may be withheld with a null pointer independently.
    data.inputEvents = r.chance (0.9) ? &events : nullptr;
    data.outputEvents = r.chance (0.5) ? &outputEvents : nullptr;
    data.inputParameterChanges = r.chance (0.9) ? &changes : nullptr;
    data.outputParameterChanges = r.chance (0.5) ? &outputChanges : nullptr;
    data.processContext = r.chance (0.8) ? &context : nullptr;
    calls().add ("process (mode %d, sample size %d, %d frames (maximum %d), %d in, %d out buses, %zu events, %zu parameter queues%s)",
               data.processMode, data.symbolicSampleSize, data.numSamples, maximum, data.numInputs, data.numOutputs,
               events.events.size(), changes.queues.size(), data.processContext != nullptr ? ", context" : "");
    // The buffers' sample type follows the setup's sample size, so the plug-in is never handed
    // buffers of the other type.
    if (data.symbolicSampleSize == kSample64)
        processBlock<Sample64> (s, data, maximum);
    else
        processBlock<Sample32> (s, data, maximum);
}

// One stereo block of `frames` through the processor, its outputs checked.
tresult processStereo (Session& s, int32 frames, bool busArrays = true, EventList* events = nullptr)
{
    // Room for the longest block tried; a plug-in that accepts a longer one writes past it.
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) std::clamp (frames, 1, 8192)));
    // The pointer array is local to the call, so the plug-in must not keep it past process.
    float* pointers[] = { channels[0].data(), channels[1].data() };
    AudioBusBuffers bus;
    bus.numChannels = 2;
    bus.channelBuffers32 = pointers;
    // The ProcessData constructor starts every count and pointer at zero or null, so this block
    // has no inputs and only the fields set below.
    ProcessData data;
    data.processMode = s.setup.processMode;
    data.numSamples = frames;
    data.numOutputs = 1;
    // With busArrays false the output count stays 1 while the array is null.
    data.outputs = busArrays ? &bus : nullptr;
    data.inputEvents = events;
    calls().add ("process (%d frames, %s, %zu events)", frames, busArrays ? "a stereo output bus" : "the output bus array null",
                 events != nullptr ? events->events.size() : 0);
    auto result = s.processor->process (data);
    calls().add ("  -> %d", result);
    // Frames are clamped to the buffers' length before checking. For example, INT_MAX checks 8192
    // samples and -1 checks none, so the check never reads past the host's buffers.
    checkOutputsFinite<float> ({ bus }, std::clamp (frames, 0, (int32) channels[0].size()));
    return result;
}

// A session with processing set up as a host sets it up, its output and MIDI input on, playing.
void startProcessing (Session& s, ProcessSetup setup = { kRealtime, kSample32, 512, 48000.0 })
{
    // The setup is recorded before it is offered; a refusal of any step below ends the run.
    s.setup = setup;
    s.setUp = true;
    calls().add ("setupProcessing (%d frames at %s Hz), activateBus (audio output 0, event input 0), setActive (1), setProcessing (1)",
                 setup.maxSamplesPerBlock, describe (setup.sampleRate).c_str());
    // The order is setupProcessing, then activating the audio output and event input, then
    // setActive, the order a host follows before processing. The result of setProcessing is not
    // checked.
    if (s.processor->setupProcessing (s.setup) != kResultOk || s.component->activateBus (kAudio, kOutput, 0, true) != kResultOk
        || s.component->activateBus (kEvent, kInput, 0, true) != kResultOk || s.component->setActive (true) != kResultOk)
        fuzz::fail ("a valid setup was refused");
    s.processor->setProcessing (true);
}

// The first calls of most sequences, as a host makes them: component and
// controller connected, processing set up for an ordinary rate and block, then
// a few blocks of notes in range, so that the random calls after them reach a
// prepared, sounding plug-in.
void startAsHost (Session& s)
{
    auto& r = s.random;
    static const double rates[] = { 44100, 48000, 88200, 96000 };
    static const int32 blocks[] = { 32, 64, 128, 256, 512, 1024 };
    // Connects first, so that the controller's parameters and MIDI mapping exist before anything
    // is played.
    s.connect();
    startProcessing (s, { kRealtime, kSample32, r.pickFrom (blocks), r.pickFrom (rates) });
    // 1 to 4 blocks of notes are played before the random calls begin.
    for (auto count = r.between (1, 4); count > 0; --count)
    {
        auto maximum = s.setup.maxSamplesPerBlock;
        // Seven blocks in ten are full length; the rest are 1 frame up to the maximum.
        auto frames = r.chance (0.7) ? maximum : (int32) r.between (1, maximum);
        EventList notes;
        for (auto n = r.between (1, 3); n > 0; --n)
        {
            Event e {};
            e.type = Event::kNoteOnEvent;
            // Offsets lie within the block, 0..frames-1, so every note in these blocks is in
            // range.
            e.sampleOffset = (int32) r.between (0, frames - 1);
            // Velocity is 1..127 divided by 127; for example, 64 gives about 0.504. It is never 0.
            // Tuning and length are 0, and noteId is -1.
            e.noteOn = { (int16) r.between (0, 15), (int16) r.between (0, 127), 0.0f, (float) r.between (1, 127) / 127.0f, 0, -1 };
            notes.events.push_back (e);
        }
        // Sorted by offset, as hosts deliver events within a block.
        std::sort (notes.events.begin(), notes.events.end(), [] (const Event& a, const Event& b) { return a.sampleOffset < b.sampleOffset; });
        for (auto& e : notes.events)
            calls().add ("  note on %d, velocity %g, channel %d, at frame %d", e.noteOn.pitch, (double) e.noteOn.velocity, e.noteOn.channel + 1, e.sampleOffset);
        // A block of in-range notes must be accepted; a refusal ends the run.
        if (processStereo (s, frames, true, &notes) != kResultOk)
            fuzz::fail ("a block of %d frames with notes in range was refused", frames);
    }
}

//==============================================================================
// Every call a host can make, one action each.

using Action = void (*) (Session&);

// One call per entry, each logging its arguments and, for most, its result. Only index queries
// judge the result, through rejectOutOfRange.
const Action componentActions[] = {
    [] (Session& s) { TUID id; auto result = s.component->getControllerClassId (id); calls().add ("getControllerClassId -> %d", result); },
    [] (Session& s) { auto mode = (IoMode) s.random.oddInteger (0, 2); calls().add ("setIoMode (%d) -> %d", mode, s.component->setIoMode (mode)); },
    [] (Session& s) {
        // Media type and direction come from bounds 0..1, so values beyond the two defined ones
        // can be passed.
        auto type = (MediaType) s.random.oddInteger (0, 1), direction = (BusDirection) s.random.oddInteger (0, 1);
        calls().add ("getBusCount (%d, %d) -> %d", type, direction, s.component->getBusCount (type, direction)); },
    [] (Session& s) {
        auto type = (MediaType) s.random.oddInteger (0, 1), direction = (BusDirection) s.random.oddInteger (0, 1);
        // The count is asked for the same type and direction as the query, so the out-of-range
        // test matches what the plug-in declared.
        auto count = s.component->getBusCount (type, direction);
        auto index = s.index (count);
        BusInfo info {};
        calls().add ("getBusInfo (%d, %d, %d) of %d", type, direction, index, count);
        rejectOutOfRange (s.component->getBusInfo (type, direction, index, info), index < 0 || index >= count, "getBusInfo", index); },
    [] (Session& s) {
        // The input names a media type, a bus and a channel around the edges. The output starts
        // zeroed and is not judged.
        RoutingInfo in { (MediaType) s.random.oddInteger (0, 1), (int32) s.random.oddInteger (0, 1), (int32) s.random.oddInteger (-1, 1) }, out {};
        calls().add ("getRoutingInfo (%d, %d, %d) -> %d", in.mediaType, in.busIndex, in.channel, s.component->getRoutingInfo (in, out)); },
    [] (Session& s) {
        auto type = (MediaType) s.random.oddInteger (0, 1), direction = (BusDirection) s.random.oddInteger (0, 1);
        // The bus index has bounds -1 and 2. It is not checked against any bus count, and
        // activation is logged but not judged.
        auto index = s.index (2);
        auto state = (TBool) s.random.between (0, 1);
        calls().add ("activateBus (%d, %d, %d, %d)", type, direction, index, state);
        calls().add ("  -> %d", s.component->activateBus (type, direction, index, state)); },
    [] (Session& s) { auto state = (TBool) s.random.between (0, 1); calls().add ("setActive (%d)", state); calls().add ("  -> %d", s.component->setActive (state)); },
    [] (Session& s) {
        calls().add ("component setState");
        auto stream = s.stateStream();
        calls().add ("  -> %d", s.component->setState (&stream)); },
    [] (Session& s) { MemoryStream stream; stream.failing = s.random.chance (0.2); calls().add ("component getState (%s stream)", stream.failing ? "failing" : "good");
                      calls().add ("  -> %d", s.component->getState (&stream)); },
};

const Action processorActions[] = {
    [] (Session& s) {
        auto& r = s.random;
        // 0 to 2 input and 0 to 3 output arrangements. An empty list passes a null data pointer
        // with a count of 0.
        std::vector<SpeakerArrangement> ins ((size_t) r.between (0, 2)), outs ((size_t) r.between (0, 3));
        // The list includes 0, the common layouts, and a value with every bit set.
        static const SpeakerArrangement arrangements[] = { 0, SpeakerArr::kMono, SpeakerArr::kStereo, SpeakerArr::k51, ~0ULL };
        for (auto* list : { &ins, &outs })
            for (auto& a : *list)
                a = r.chance (0.8) ? r.pickFrom (arrangements) : (SpeakerArrangement) r.engine();
        calls().add ("setBusArrangements (%zu ins, %zu outs, first out %llx)", ins.size(), outs.size(), outs.empty() ? 0ULL : (unsigned long long) outs[0]);
        calls().add ("  -> %d", s.processor->setBusArrangements (ins.data(), (int32) ins.size(), outs.data(), (int32) outs.size())); },
    [] (Session& s) {
        auto direction = (BusDirection) s.random.oddInteger (0, 1);
        auto index = s.index (2);
        SpeakerArrangement arrangement = 0;
        calls().add ("getBusArrangement (%d, %d)", direction, index);
        // The index counts as out of range against the component's audio bus count for that
        // direction, fetched at the moment of the call.
        rejectOutOfRange (s.processor->getBusArrangement (direction, index, arrangement),
                          index < 0 || index >= s.component->getBusCount (kAudio, direction), "getBusArrangement", index); },
    [] (Session& s) { auto size = (int32) s.random.oddInteger (0, 1); calls().add ("canProcessSampleSize (%d) -> %d", size, s.processor->canProcessSampleSize (size)); },
    [] (Session& s) { calls().add ("getLatencySamples -> %u", s.processor->getLatencySamples()); },
    [] (Session& s) { calls().add ("getTailSamples -> %u", s.processor->getTailSamples()); },
    [] (Session& s) {
        auto& r = s.random;
        static const double rates[] = { 44100, 48000, 96000, 192000, 384000, 8000, 1, 22050.5, 0, -48000, 1e9 };
        static const int32 blocks[] = { 512, 1, 2, 3, 32, 64, 1000, 4096, 8192, 0, -1 };
        // Mostly ordinary modes and 32-bit samples. Block sizes and rates are drawn from lists
        // that include 0, negative values and extremes.
        ProcessSetup setup { r.chance (0.9) ? (int32) r.between (0, 2) : (int32) r.oddInteger (0, 2),
                             r.chance (0.9) ? kSample32 : (int32) r.oddInteger (0, 1),
                             r.chance (0.8) ? r.pickFrom (blocks) : (int32) r.oddInteger (1, 16384),
                             r.chance (0.8) ? r.pickFrom (rates) : r.oddValue (48000) };
        calls().add ("setupProcessing (mode %d, sample size %d, maximum %d, rate %s)", setup.processMode, setup.symbolicSampleSize,
                   setup.maxSamplesPerBlock, describe (setup.sampleRate).c_str());
        auto result = s.processor->setupProcessing (setup);
        calls().add ("  -> %d", result);
        // An accepted setup must have a positive rate and block. Written as a negation, the test
        // also catches a NaN rate, for which every comparison is false.
        if (result == kResultOk && ! (setup.sampleRate > 0 && setup.maxSamplesPerBlock > 0))
            fuzz::fail ("setupProcessing accepted a rate of %g and blocks of %d", setup.sampleRate, setup.maxSamplesPerBlock);
        if (result == kResultOk)
            s.setup = setup, s.setUp = true; },
    [] (Session& s) { auto state = (TBool) s.random.between (0, 1); calls().add ("setProcessing (%d)", state); calls().add ("  -> %d", s.processor->setProcessing (state)); },
    process,
    process,
    process,
};

const Action controllerActions[] = {
    [] (Session& s) {
        calls().add ("controller setComponentState");
        auto stream = s.stateStream();
        calls().add ("  -> %d", s.controller->setComponentState (&stream)); },
    [] (Session& s) {
        calls().add ("controller setState");
        auto stream = s.stateStream();
        calls().add ("  -> %d", s.controller->setState (&stream)); },
    [] (Session& s) { MemoryStream stream; calls().add ("controller getState"); calls().add ("  -> %d", s.controller->getState (&stream)); },
    [] (Session& s) {
        indexedQuery<ParameterInfo> (s, "getParameterInfo", s.controller->getParameterCount(),
                                     [&] (int32 index, ParameterInfo& info) { return s.controller->getParameterInfo (index, info); }); },
    [] (Session& s) {
        auto id = s.parameterId();
        auto value = s.random.oddValue();
        StringBuffer text;
        calls().add ("getParamStringByValue (%u, %s)", id, describe (value).c_str());
        checkString (text, s.controller->getParamStringByValue (id, value, text.text.get()), "getParamStringByValue"); },
    [] (Session& s) {
        auto id = s.parameterId();
        static const char* texts[] = { "", "0", "1", "-1", "0.5", "nan", "inf", "-inf", "1e309", "abc", "127", "440 Hz", "Saw", "999999999999" };
        // One text in five is a run of 0 to 300 nines, longer than any ordinary value.
        std::string text = s.random.chance (0.8) ? s.random.pickFrom (texts) : std::string ((size_t) s.random.between (0, 300), '9');
        // Each char is widened to one TChar, which fits the plain ASCII texts used here.
        std::vector<TChar> wide (text.begin(), text.end());
        wide.push_back (0);
        // The starting value lies outside 0..1. A call that reports kResultOk without writing a
        // value therefore fails the check below.
        ParamValue value = 12345.0;
        calls().add ("getParamValueByString (%u, \"%.40s\")", id, text.c_str());
        auto result = s.controller->getParamValueByString (id, wide.data(), value);
        // Written as a negation, so NaN fails as well as values outside 0..1.
        if (result == kResultOk && ! (value >= 0.0 && value <= 1.0))
            fuzz::fail ("getParamValueByString gave %g, outside 0..1", value); },
    [] (Session& s) {
        auto id = s.parameterId();
        auto value = s.random.oddValue();
        calls().add ("normalizedParamToPlain (%u, %s)", id, describe (value).c_str());
        // The result is discarded; only a crash or a sanitizer report can fail this call.
        s.controller->normalizedParamToPlain (id, value); },
    [] (Session& s) {
        auto id = s.parameterId();
        auto value = s.random.oddValue (50);
        calls().add ("plainParamToNormalized (%u, %s)", id, describe (value).c_str());
        s.controller->plainParamToNormalized (id, value); },
    [] (Session& s) { auto id = s.parameterId(); calls().add ("getParamNormalized (%u) -> %s", id, describe (s.controller->getParamNormalized (id)).c_str()); },
    [] (Session& s) {
        auto id = s.parameterId();
        auto value = s.random.oddValue();
        calls().add ("setParamNormalized (%u, %s)", id, describe (value).c_str());
        calls().add ("  -> %d", s.controller->setParamNormalized (id, value)); },
    [] (Session& s) { bool set = s.random.chance (0.7); calls().add ("setComponentHandler (%s)", set ? "handler" : "null");
                      s.controller->setComponentHandler (set ? &s.handler : nullptr); },
};

const Action mappingActions[] = {
    [] (Session& s) {
        // A controller that offers no MIDI mapping simply skips this action.
        if (s.mapping == nullptr)
            return;
        auto bus = (int32) s.random.oddInteger (0, 1);
        auto channel = (int16) s.random.oddInteger (0, 15);
        // The bounds are the SDK's first and last controller numbers.
        auto controllerNumber = (CtrlNumber) s.random.oddInteger (0, kCountCtrlNumber - 1);
        // A sentinel. An out-of-range query must leave the id untouched as well as return
        // kResultFalse.
        ParamID id = 0xdeadbeef;
        calls().add ("getMidiControllerAssignment (%d, %d, %d)", bus, channel, controllerNumber);
        auto result = s.mapping->getMidiControllerAssignment (bus, channel, controllerNumber, id);
        // In-range queries may answer either way. Only the out-of-range ones are judged.
        bool outOfRange = channel < 0 || channel >= 16 || controllerNumber < 0 || controllerNumber >= kCountCtrlNumber;
        if (outOfRange && (result != kResultFalse || id != 0xdeadbeef))
            fuzz::fail ("getMidiControllerAssignment answered %d (id %u) for channel %d, controller %d", result, id, channel, controllerNumber); },
};

const Action unitActions[] = {
    [] (Session& s) {
        indexedQuery<UnitInfo> (s, "getUnitInfo", s.units->getUnitCount(),
                                [&] (int32 index, UnitInfo& info) { return s.units->getUnitInfo (index, info); }); },
    [] (Session& s) {
        indexedQuery<ProgramListInfo> (s, "getProgramListInfo", s.units->getProgramListCount(),
                                       [&] (int32 index, ProgramListInfo& info) { return s.units->getProgramListInfo (index, info); }); },
    [] (Session& s) {
        ProgramListInfo list {};
        // Four times in five the first program list is used when it exists. Its program count then
        // decides which indices are out of range.
        bool known = s.units->getProgramListInfo (0, list) == kResultOk && s.random.chance (0.8);
        auto listId = known ? list.id : (ProgramListID) s.random.oddInteger (-1, 2);
        // For an unknown list, indices around 0..4 are tried, and the out-of-range test is skipped
        // because the list's size is not known.
        auto index = (int32) s.random.oddInteger (-1, known ? list.programCount : 4);
        StringBuffer name;
        calls().add ("getProgramName (%d, %d) of %d", listId, index, known ? list.programCount : -1);
        auto result = s.units->getProgramName (listId, index, name.text.get());
        checkString (name, result, "getProgramName");
        rejectOutOfRange (result, known && (index < 0 || index >= list.programCount), "getProgramName", index); },
    [] (Session& s) {
        // List ids run from -1 up to a large bound, mostly naming no list at all.
        auto listId = (ProgramListID) s.random.oddInteger (-1, 0x70727374);
        auto index = (int32) s.random.oddInteger (-1, 40);
        StringBuffer value;
        // The attribute names include the empty one and an unknown one.
        static const char* attributes[] = { "name", "MIDIProgram", "", "unknown" };
        auto attribute = s.random.pickFrom (attributes);
        calls().add ("getProgramInfo (%d, %d, \"%s\")", listId, index, attribute);
        checkString (value, s.units->getProgramInfo (listId, index, attribute, value.text.get()), "getProgramInfo"); },
    [] (Session& s) {
        auto listId = (ProgramListID) s.random.oddInteger (-1, 0x70727374);
        auto index = (int32) s.random.oddInteger (-1, 40);
        auto pitch = (int16) s.random.oddInteger (0, 127);
        StringBuffer name;
        // The answer to hasProgramPitchNames is logged only; getProgramPitchName is asked
        // regardless.
        calls().add ("hasProgramPitchNames (%d, %d) -> %d", listId, index, s.units->hasProgramPitchNames (listId, index));
        calls().add ("getProgramPitchName (%d, %d, %d)", listId, index, pitch);
        checkString (name, s.units->getProgramPitchName (listId, index, pitch, name.text.get()), "getProgramPitchName"); },
    [] (Session& s) {
        auto unit = (UnitID) s.random.oddInteger (-1, 2);
        // The selected unit is read before selectUnit, so the log shows the value from before the
        // change.
        calls().add ("getSelectedUnit -> %d; selectUnit (%d)", s.units->getSelectedUnit(), unit);
        calls().add ("  -> %d", s.units->selectUnit (unit)); },
    [] (Session& s) {
        auto type = (MediaType) s.random.oddInteger (0, 1), direction = (BusDirection) s.random.oddInteger (0, 1);
        auto bus = (int32) s.random.oddInteger (0, 1), channel = (int32) s.random.oddInteger (0, 1);
        UnitID unit = 0;
        calls().add ("getUnitByBus (%d, %d, %d, %d) -> %d", type, direction, bus, channel, s.units->getUnitByBus (type, direction, bus, channel, unit)); },
    [] (Session& s) {
        // The id may name a list or a unit, or neither. The data comes from the same state streams
        // the setState actions use.
        auto listOrUnit = (int32) s.random.oddInteger (-1, 0x70727374);
        auto index = (int32) s.random.oddInteger (-1, 40);
        calls().add ("setUnitProgramData (%d, %d)", listOrUnit, index);
        auto stream = s.stateStream();
        calls().add ("  -> %d", s.units->setUnitProgramData (listOrUnit, index, &stream)); },
};

void notifyWith (Session& s, IConnectionPoint* point, const char* target)
{
    auto& r = s.random;
    // Created with one reference, the host's. The plug-in's own references must balance, and the
    // release at the end drops the host's.
    auto* message = new Message;
    // The ids include the two JUCE uses between its component and controller, an empty one and an
    // unknown one.
    static const char* ids[] = { "JuceVST3EditController", "", "unknown", "JuceVST3Component" };
    message->id = r.pickFrom (ids);
    // JUCE's component takes an integer attribute of this name from its own
    // controller as the controller's address; a host that forges it forges a
    // pointer, which no interface can guard against, so it comes only mistyped.
    static const char* keys[] = { "JuceVST3EditController", "value", "" };
    // 0 to 2 attributes. Picking the same key twice replaces the first, so the count logged may be
    // smaller than the count drawn.
    for (auto count = r.between (0, 2); count > 0; --count)
    {
        auto key = r.pickFrom (keys);
        switch (r.between (0, 2))
        {
            // An integer never goes under JUCE's key: that key is swapped for "value", so an
            // integer is sent only under another name.
            case 0: message->attributes.setInt (key == keys[0] ? "value" : key, (int64) r.oddInteger (0, 1)); break;
            case 1: message->attributes.setFloat (key, r.oddValue()); break;
            default: { auto bytes = r.bytes (64); message->attributes.setBinary (key, bytes.data(), (uint32) bytes.size()); }
        }
    }
    // Logs the attribute count after replacements, which is the number the plug-in finds.
    calls().add ("%s notify (message \"%s\" with %zu attributes)", target, message->id.c_str(), message->attributes.values.size());
    calls().add ("  -> %d", point->notify (message));
    message->release();
}

const Action connectionActions[] = {
    [] (Session& s) {
        // Connects only when not already connected, so the two points are never connected to each
        // other twice.
        if (! s.connected)
            s.connect(); },
    [] (Session& s) {
        // Disconnects only a connected pair, and clears the flag so the destructor does not
        // disconnect again.
        if (! s.connected)
            return;
        calls().add ("disconnect component and controller");
        s.componentPoint->disconnect (s.controllerPoint);
        s.controllerPoint->disconnect (s.componentPoint);
        s.connected = false; },
    [] (Session& s) { notifyWith (s, s.componentPoint, "component"); },
    [] (Session& s) { notifyWith (s, s.controllerPoint, "controller"); },
    [] (Session& s) {
        // The stranger is connected and at once disconnected, to see whether either side trusts a
        // point outside the plug-in.
        bool toComponent = s.random.chance (0.5);
        calls().add ("%s connect/disconnect a foreign connection point", toComponent ? "component" : "controller");
        auto* point = toComponent ? s.componentPoint : s.controllerPoint;
        calls().add ("  connect -> %d", point->connect (&s.stranger));
        calls().add ("  disconnect -> %d", point->disconnect (&s.stranger)); },
};

const Action factoryActions[] = {
    [] (Session& s) { classInfo<PClassInfo> (s, "getClassInfo", [] (IPluginFactory3& f, int32 i, PClassInfo* info) { return f.getClassInfo (i, info); }); },
    [] (Session& s) { classInfo<PClassInfo2> (s, "getClassInfo2", [] (IPluginFactory3& f, int32 i, PClassInfo2* info) { return f.getClassInfo2 (i, info); }); },
    [] (Session& s) { classInfo<PClassInfoW> (s, "getClassInfoUnicode", [] (IPluginFactory3& f, int32 i, PClassInfoW* info) { return f.getClassInfoUnicode (i, info); }); },
    [] (Session&) { PFactoryInfo info {}; calls().add ("getFactoryInfo -> %d", module.factory->getFactoryInfo (&info)); },
    [] (Session& s) {
        auto& r = s.random;
        TUID classId, interfaceId;
        // Half the time the component's class, otherwise the controller's, asked for as a
        // component, a controller or FUnknown. Many of these pairs do not match.
        std::memcpy (classId, r.chance (0.5) ? module.componentClass : module.controllerClass, sizeof (TUID));
        std::memcpy (interfaceId, r.chance (0.5) ? IComponent::iid : r.chance (0.5) ? IEditController::iid : FUnknown::iid, sizeof (TUID));
        // XOR with 1..255 always changes the byte. For example, 0x12 with 0x01 becomes 0x13, so a
        // damaged id never equals the original.
        if (r.chance (0.3))
            classId[r.between (0, 15)] ^= (char) r.between (1, 255);
        if (r.chance (0.3))
            interfaceId[r.between (0, 15)] ^= (char) r.between (1, 255);
        void* object = nullptr;
        calls().add ("createInstance (a class id, an interface id)");
        auto result = module.factory->createInstance (classId, interfaceId, &object);
        calls().add ("  -> %d", result);
        // Only an object actually created is released, which balances the factory's reference.
        if (result == kResultOk && object != nullptr)
            static_cast<FUnknown*> (object)->release(); },
    [] (Session& s) {
        auto* factory3 = query<IPluginFactory3> (module.factory);
        bool host = s.random.chance (0.7);
        // Three times in ten the factory is given a null host context.
        calls().add ("setHostContext (%s) -> %d", host ? "host" : "null", factory3->setHostContext (host ? &hostApplication : nullptr));
        factory3->release(); },
};

// A table of actions and how often its group is chosen.
struct ActionGroup
{
    const Action* actions;
    size_t count;
    int weight;
};

// Deduces the table's length from the array, so adding an action to a table needs no count to be
// updated.
template <size_t n>
constexpr ActionGroup group (const Action (&actions)[n], int weight) { return { actions, n, weight }; }

// The weights add to 25; for example, processor actions are chosen 8 times in 25, about 32%.
const ActionGroup groups[] = {
    group (componentActions, 4), group (processorActions, 8), group (controllerActions, 5), group (mappingActions, 2),
    group (unitActions, 3), group (connectionActions, 2), group (factoryActions, 1),
};

void randomCall (Session& s)
{
    int total = 0;
    for (auto& g : groups)
        total += g.weight;
    // A number in 0..24 is walked down by the weights. For example, 6 passes the component group's
    // 4, leaving 2, which falls in the processor group.
    auto choice = s.random.between (0, total - 1);
    for (auto& g : groups)
    {
        if (choice < g.weight)
        {
            // Within the chosen group, every action has the same chance.
            g.actions[s.random.between (0, (long long) g.count - 1)] (s);
            fuzz::madeProgress();
            return;
        }
        choice -= g.weight;
    }
}

void randomSequence (fuzz::Random& random)
{
    // Most sequences start as a host does; the rest are wild from the first call.
    const bool asHost = random.chance (0.8);
    // A careful session always initializes with the host context; the others may not.
    Session session (random, asHost);
    if (asHost)
        startAsHost (session);
    // 1 to 40 random calls follow. The loop's counter shadows calls() only inside this function.
    for (auto calls = random.between (1, 40); calls > 0; --calls)
        randomCall (session);
}

//==============================================================================

void load (const std::string& bundle)
{
    const auto library = vst3Binary (bundle);
    try
    {
        // Never deleted, as the Module comment requires. A load failure surfaces as an exception,
        // which is turned into a run failure.
        module.binary = new SharedLibrary (library);
    }
    catch (const std::exception& e)
    {
        fuzz::fail ("%s", e.what());
    }
    // The factory's entry point, looked up by its SDK name. It must exist and the module entry
    // must succeed before the factory is asked for.
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (module.binary->symbol ("GetPluginFactory"));
    if (getFactory == nullptr || ! enterVst3Module (*module.binary))
        fuzz::fail ("%s has no working module entry and GetPluginFactory", library.c_str());
    module.factory = getFactory();
    // Sorts every class into componentClass or controllerClass by its category. The result of
    // getClassInfo is ignored, so a refused entry is sorted by an empty category.
    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo info {};
        module.factory->getClassInfo (i, &info);
        std::memcpy (std::strcmp (info.category, kVstAudioEffectClass) == 0 ? module.componentClass : module.controllerClass, info.cid, sizeof (TUID));
    }
    // JUCE's controller knows the parameters once connected to its component.
    fuzz::Random random (0);
    // Destroyed when load returns. Its teardown is the first full shutdown the plug-in sees.
    Session s (random);
    s.connect();
    for (int32 i = 0; i < s.controller->getParameterCount(); ++i)
    {
        ParameterInfo info {};
        // The result is ignored. A refused index still adds the zeroed info's id.
        s.controller->getParameterInfo (i, info);
        module.parameters.push_back (info.id);
    }
    // Every sequence draws parameter ids from this list, so loading fails when it is empty.
    if (module.parameters.empty())
        fuzz::fail ("the controller has no parameters");
}

// Passes on any result other than kResultOk, including kResultFalse and kInvalidArgument.
void expectRefused (tresult result, const char* call)
{
    if (result == kResultOk)
        fuzz::fail ("%s was accepted", call);
}

// The parameter a connected controller maps a controller the processor reads
// to, which must be one of the parameters it lists.
ParamID mappedParameter (Session& s, int16 channel, CtrlNumber controllerNumber)
{
    ParamID id = 0xdeadbeef;
    calls().add ("getMidiControllerAssignment (0, %d, %d)", channel, controllerNumber);
    // Demands kResultTrue and an id among the listed parameters. For example, the sustain pedal on
    // channel 0 must map to one of the ids read at load.
    if (s.mapping->getMidiControllerAssignment (0, channel, controllerNumber, id) != kResultTrue
        || std::find (module.parameters.begin(), module.parameters.end(), id) == module.parameters.end())
        fuzz::fail ("controller %d on channel %d, which the plug-in reads, is not mapped to one of the parameters (%u)",
                    controllerNumber, channel + 1, id);
    return id;
}

// Each fault the fuzzer found, as the calls that showed it.
std::vector<fuzz::Reproducer> reproducers()
{
    // Each entry pairs a description and a number with a fixed sequence of calls that passes only
    // when the plug-in behaves.
    return {
        { "process with more frames than the setup's maximum wrote past JUCE's buffers, corrupting the heap", 12032676590203642039ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              startProcessing (s);
              // Frames above the 512 maximum, negative frames and both integer extremes must be
              // refused.
              for (int32 frames : { 513, 8192, -1, INT_MAX, INT_MIN })
                  expectRefused (processStereo (s, frames), "a block beyond the maximum");
              // Blocks within the maximum, including an empty one, must still be accepted
              // afterwards.
              for (int32 frames : { 512, 0, 1 })
                  if (processStereo (s, frames) != kResultOk)
                      fuzz::fail ("a block of %d frames within the maximum was refused", frames);
          } },
        { "process with the output bus array null but one bus counted read through a null pointer", 0,
          [] (fuzz::Random& random) {
              Session s (random);
              startProcessing (s);
              // One output bus is counted but its array is null, and this must be refused. The
              // same block with the array in place must be accepted.
              expectRefused (processStereo (s, 256, false), "a null output bus array");
              if (processStereo (s, 256) != kResultOk)
                  fuzz::fail ("the same block with its output bus was refused");
          } },
        { "setupProcessing took a rate of NaN, zero or below and blocks of zero, negative or billions of frames", 0,
          [] (fuzz::Random& random) {
              Session s (random);
              // Each setup has one bad field: a rate of NaN, zero, a negative value or infinity,
              // or a block of 0, -1 or INT_MAX frames.
              const ProcessSetup odd[] = { { kRealtime, kSample32, 512, std::nan ("") }, { kRealtime, kSample32, 512, 0.0 },
                                           { kRealtime, kSample32, 512, -48000.0 }, { kRealtime, kSample32, 512, INFINITY },
                                           { kRealtime, kSample32, 0, 48000.0 }, { kRealtime, kSample32, -1, 48000.0 },
                                           { kRealtime, kSample32, INT_MAX, 48000.0 } };
              for (auto setup : odd)
              {
                  calls().add ("setupProcessing (maximum %d, rate %s)", setup.maxSamplesPerBlock, describe (setup.sampleRate).c_str());
                  expectRefused (s.processor->setupProcessing (setup), "an odd processing setup");
              }
              // After the refusals an ordinary setup must be accepted and play a full block.
              startProcessing (s);
              if (processStereo (s, 512) != kResultOk)
                  fuzz::fail ("the plug-in did not play after the odd setups");
          } },
        { "getParameterInfo with an index outside the parameters threw out of the plug-in", 15717057929028293534ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              s.connect(); // the controller's parameters exist once it is connected
              const auto count = s.controller->getParameterCount();
              // The first and last valid index must answer. With one parameter, both are index 0.
              for (int32 index : { 0, count - 1 })
              {
                  ParameterInfo info {};
                  calls().add ("getParameterInfo (%d) of %d", index, count);
                  if (s.controller->getParameterInfo (index, info) != kResultOk)
                      fuzz::fail ("getParameterInfo (%d) of %d parameters was refused", index, count);
              }
              // The count itself, -1 and both integer extremes must be refused.
              for (int32 index : { count, -1, INT_MAX, INT_MIN })
              {
                  ParameterInfo info {};
                  calls().add ("getParameterInfo (%d)", index);
                  expectRefused (s.controller->getParameterInfo (index, info), "getParameterInfo beyond the parameters");
              }
          } },
        { "getParamValueByString turned \"-inf\" into an infinite value for a MIDI-controller parameter", 5751609858197671194ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              s.connect(); // the controller's parameters exist once it is connected
              const auto pedal = mappedParameter (s, 0, kCtrlSustainOnOff);
              auto read = [&] (const char* text, ParamValue& value) {
                  std::vector<TChar> wide (text, text + std::strlen (text) + 1);
                  calls().add ("getParamValueByString (%u, \"%s\")", pedal, text);
                  return s.controller->getParamValueByString (pedal, wide.data(), value);
              };
              ParamValue half = 0.0;
              // "0.5" must read back exactly 0.5 before the harder texts are tried.
              if (read ("0.5", half) != kResultOk || half != 0.5)
                  fuzz::fail ("the pedal's parameter did not read \"0.5\" (%g)", half);
              // Each text may be refused. When accepted, its value must lie within 0..1.
              for (const char* text : { "-inf", "inf", "nan", "2", "-1", "1e309" })
              {
                  ParamValue value = 0.5;
                  if (read (text, value) == kResultOk && ! (value >= 0.0 && value <= 1.0))
                      fuzz::fail ("gave %g for \"%s\"", value, text);
              }
          } },
        { "getParamStringByValue printed 1e300 for a MIDI-controller parameter 300 characters long into the host's 128", 4090811520780842184ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              s.connect(); // the controller's parameters exist once it is connected
              // The pedal's mapped parameter and the first listed one, so both a MIDI-controller
              // parameter and an ordinary one are printed.
              const ParamID ids[] = { mappedParameter (s, 0, kCtrlSustainOnOff), module.parameters.front() };
              for (ParamID id : ids)
              {
                  StringBuffer text;
                  calls().add ("getParamStringByValue (%u, 0.5)", id);
                  // At 0.5 each must print a non-empty, terminated string.
                  if (s.controller->getParamStringByValue (id, 0.5, text.text.get()) != kResultOk || ! text.terminated() || text.text[0] == 0)
                      fuzz::fail ("parameter %u printed no value for 0.5", id);
              }
              // Extreme and non-finite values are judged only by termination within the 128
              // characters and by sanitizer reports.
              for (double value : { 1e300, -1e300, 1e9, (double) INFINITY, (double) -INFINITY, std::nan ("") })
                  for (ParamID id : ids)
                  {
                      StringBuffer text;
                      calls().add ("getParamStringByValue (%u, %s)", id, describe (value).c_str());
                      checkString (text, s.controller->getParamStringByValue (id, value, text.text.get()), "getParamStringByValue");
                  }
          } },
        { "component setState with a damaged state whose JUCE private section claimed more bytes than the state holds "
          "read far outside it", 11431118885032424798ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              MemoryStream own;
              calls().add ("component getState");
              if (s.component->getState (&own) != kResultOk)
                  fuzz::fail ("the component saved no state");
              // The section's length is the 8 bytes before the closing identifier.
              const char* marker = "JUCEPrivateData";
              const size_t identifier = std::strlen (marker);
              uint64 length = 0;
              // The state must hold at least the identifier and two 8-byte fields, and end in the
              // identifier.
              if (own.data.size() < identifier + 2 * sizeof (uint64)
                  || std::memcmp (own.data.data() + own.data.size() - identifier, marker, identifier) != 0)
                  fuzz::fail ("the saved state does not end in a private section");
              // The length field sits just before the identifier. For example, a 100-byte state
              // with the 15-character marker has its field at offset 77.
              const size_t field = own.data.size() - identifier - sizeof (uint64);
              // Read in the host's byte order, the same order the length is damaged in below.
              std::memcpy (&length, own.data.data() + field, sizeof length);
              // The claimed length must fit in the bytes before the field, less another 8 bytes.
              if (length > field - sizeof (uint64))
                  fuzz::fail ("the saved state's own private section claims %llu bytes", (unsigned long long) length);
              // The unchanged state must be accepted first, so that the damaged ones differ only
              // in their claimed length.
              MemoryStream again (own.data);
              calls().add ("component setState (own state)");
              if (s.component->setState (&again) != kResultOk)
                  fuzz::fail ("the component refused its own state");
              // Claims of the whole state's size, of just too much (the field's own offset), of
              // every bit set, and of the top bit alone. Results are not judged; only crashes and
              // sanitizer reports fail here.
              for (uint64 claimed : { (uint64) own.data.size(), (uint64) own.data.size() - identifier - 8, ~(uint64) 0, (uint64) 1 << 63 })
              {
                  MemoryStream damaged (own.data);
                  std::memcpy (damaged.data.data() + field, &claimed, sizeof claimed);
                  calls().add ("component setState (own state, private section claiming %llu bytes)", (unsigned long long) claimed);
                  s.component->setState (&damaged);
              }
              // Only the last 23 bytes: the 8-byte length and the 15-character identifier, with
              // nothing before them.
              MemoryStream tail (std::vector<unsigned char> (own.data.end() - (long) (identifier + sizeof (uint64)), own.data.end()));
              calls().add ("component setState (the private section's length and identifier alone)");
              s.component->setState (&tail);
          } },
        { "setBusArrangements with an arrangement of the top bit set overflowed a signed number", 1,
          [] (fuzz::Random& random) {
              Session s (random);
              SpeakerArrangement stereo[] = { SpeakerArr::kStereo };
              calls().add ("setBusArrangements (no inputs, one stereo output)");
              // A plain stereo output must be accepted, so that the refusals after it come from
              // the arrangement values themselves.
              if (s.processor->setBusArrangements (nullptr, 0, stereo, 1) != kResultOk)
                  fuzz::fail ("the stereo output was refused");
              // All bits set, and the top bit alone; both must be refused.
              for (SpeakerArrangement odd : { ~(SpeakerArrangement) 0, (SpeakerArrangement) 1 << 63 })
              {
                  SpeakerArrangement outputs[] = { odd };
                  calls().add ("setBusArrangements (no inputs, one output of %llx)", (unsigned long long) odd);
                  expectRefused (s.processor->setBusArrangements (nullptr, 0, outputs, 1), "an arrangement of the top bit");
              }
          } },
        { "getUnitInfo with the lowest index overflowed finding the unit before it", 2136017019092019484ULL,
          [] (fuzz::Random& random) {
              Session s (random);
              UnitInfo root {};
              calls().add ("getUnitInfo (0) of %d", s.units->getUnitCount());
              // The first unit must answer before the edges are tried.
              if (s.units->getUnitInfo (0, root) != kResultOk)
                  fuzz::fail ("getUnitInfo (0) was refused");
              // Both integer extremes, -1 and the count must all be refused.
              for (int32 index : { INT_MIN, -1, s.units->getUnitCount(), INT_MAX })
              {
                  UnitInfo info {};
                  calls().add ("getUnitInfo (%d)", index);
                  expectRefused (s.units->getUnitInfo (index, info), "getUnitInfo beyond the units");
              }
          } },
        { "getClassInfo, getClassInfo2 and getClassInfoUnicode read past the factory's class list", 0,
          [] (fuzz::Random&) {
              auto* factory3 = query<IPluginFactory3> (module.factory);
              const auto count = module.factory->countClasses();
              // Every valid index must answer through all three calls.
              for (int32 index = 0; index < count; ++index)
              {
                  PClassInfo info {};
                  PClassInfo2 info2 {};
                  PClassInfoW infoW {};
                  calls().add ("getClassInfo, getClassInfo2, getClassInfoUnicode (%d) of %d", index, count);
                  if (factory3->getClassInfo (index, &info) != kResultOk || factory3->getClassInfo2 (index, &info2) != kResultOk
                      || factory3->getClassInfoUnicode (index, &infoW) != kResultOk)
                      fuzz::fail ("the class information of class %d of %d was refused", index, count);
              }
              // The count, -1 and both integer extremes must be refused by all three calls.
              for (int32 index : { count, -1, INT_MAX, INT_MIN })
              {
                  PClassInfo info {};
                  PClassInfo2 info2 {};
                  PClassInfoW infoW {};
                  calls().add ("getClassInfo, getClassInfo2, getClassInfoUnicode (%d)", index);
                  expectRefused (factory3->getClassInfo (index, &info), "getClassInfo beyond the classes");
                  expectRefused (factory3->getClassInfo2 (index, &info2), "getClassInfo2 beyond the classes");
                  expectRefused (factory3->getClassInfoUnicode (index, &infoW), "getClassInfoUnicode beyond the classes");
              }
              factory3->release();
          } },
        { "process with a MIDI data event of no address, or of 2 GiB or more, copied from a null pointer or with a negative size", 0,
          [] (fuzz::Random& random) {
              Session s (random);
              startProcessing (s);
              EventList events;
              // Sizes 0, 3, 2^31 and all ones, each with a null address.
              for (uint32 size : { 0u, 3u, 0x80000000u, 0xffffffffu })
              {
                  Event e {};
                  e.type = Event::kDataEvent;
                  e.data = { size, (uint32) DataEvent::kMidiSysEx, nullptr };
                  events.events.push_back (e);
              }
              Event note {};
              // Pitch 45 at full velocity, placed after the data events in the same block.
              note.type = Event::kNoteOnEvent;
              note.noteOn = { 0, 45, 0.0f, 1.0f, 0, -1 };
              events.events.push_back (note);
              if (processStereo (s, 256, true, &events) != kResultOk)
                  fuzz::fail ("a block with data events of no address was refused");
              // The note must still yield a nonzero output sample despite the data events before
              // it.
              if (! fuzz::soundHeard())
                  fuzz::fail ("the note after the data events was not heard");
          } },
        { "getMidiControllerAssignment read past its table for controller 130, -1 and channel 16", 0,
          [] (fuzz::Random& random) {
              Session s (random);
              struct Query { int16 channel; CtrlNumber controllerNumber; };
              // Controller numbers at, over and under the SDK's range, channels 16 and -1, and
              // both extremes of int16.
              static const Query outOfRange[] = { { 0, 130 }, { 0, kCountCtrlNumber }, { 0, -1 }, { 16, 1 }, { -1, 1 }, { SHRT_MAX, SHRT_MAX }, { SHRT_MIN, SHRT_MIN } };
              for (auto query : outOfRange)
              {
                  ParamID id = 0xdeadbeef;
                  calls().add ("getMidiControllerAssignment (0, %d, %d)", query.channel, query.controllerNumber);
                  auto result = s.mapping->getMidiControllerAssignment (0, query.channel, query.controllerNumber, id);
                  // Each must return kResultFalse and leave the sentinel id untouched.
                  if (result != kResultFalse || id != 0xdeadbeef)
                      fuzz::fail ("answered %d (id %u) for channel %d, controller %d", result, id, query.channel, query.controllerNumber);
              }
              // Before the controller knows its processor nothing is mapped;
              // then the sustain pedal and pitch wheel reach the plug-in, and
              // bank select, which it does not read, stays unmapped.
              ParamID early = 0xdeadbeef;
              calls().add ("getMidiControllerAssignment (0, 15, %d)", (int) kCtrlSustainOnOff);
              // Before connecting, the sixteenth channel's pedal must stay unmapped.
              if (s.mapping->getMidiControllerAssignment (0, 15, kCtrlSustainOnOff, early) != kResultFalse || early != 0xdeadbeef)
                  fuzz::fail ("the pedal was mapped to %u before the controller knew its processor", early);
              s.connect();
              // After connecting, the pedal and the pitch wheel on the same channel must map to
              // listed parameters.
              for (CtrlNumber valid : { (CtrlNumber) kCtrlSustainOnOff, (CtrlNumber) kPitchBend })
                  mappedParameter (s, 15, valid);
              ParamID unread = 0xdeadbeef;
              calls().add ("getMidiControllerAssignment (0, 15, 0)");
              // Controller 0 must stay unmapped on that channel even once connected.
              if (s.mapping->getMidiControllerAssignment (0, 15, 0, unread) != kResultFalse || unread != 0xdeadbeef)
                  fuzz::fail ("bank select, which the plug-in does not read, was mapped to %u", unread);
          } },
    };
}

} // namespace

int main (int argc, char** argv)
{
    // The driver gets the run's name, the loader, the random sequence and the reproducers, and
    // reads the command line itself.
    return fuzz::run ({ "veltrane-vst3-fuzz", load, randomSequence, reproducers() }, argc, argv);
}
