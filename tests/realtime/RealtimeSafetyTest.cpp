// processBlock must not touch the heap once prepareToPlay has run, and the
// only lock it may take is the keyboard state's own. This test executable
// replaces the global operator new/delete and interposes the C allocator
// (JUCE's HeapBlock allocates with malloc/realloc) and pthread_mutex_lock
// (under JUCE's CriticalSection) to count what happens while the counter is armed.
// The counter counts on the thread that armed it, the one playing audio: JUCE's
// message thread, which the CLAP plug-in starts, goes about its work meanwhile.
// The executable exports its allocator and lock (ENABLE_EXPORTS), so the
// plug-in, loaded as a host loads it, uses them too.
#include "ClapHost.h"
#include "processor/Processor.h"

#include <gtest/gtest.h>
// JUCE's copy of the LV2 headers comes first on the include path, and its
// atom helpers' macros trip a warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace
{
thread_local bool armed = false;
std::atomic<long> heapCalls { 0 };
std::atomic<long> locks { 0 };

void count() noexcept
{
    if (armed)
        heapCalls.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size)
{
    count();
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    count();
    void* p = nullptr;
    const auto a = static_cast<std::size_t>(alignment);
    if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void release(void* p) noexcept
{
    if (p != nullptr)
        count();
    __libc_free(p);
}

// Counts heap traffic made during `scope`.
template <typename Scope>
long heapCallsDuring(Scope scope)
{
    heapCalls = 0;
    locks = 0;
    armed = true;
    scope();
    armed = false;
    return heapCalls.load();
}
} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc(n, size);
}
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (armed)
        locks.fetch_add(1, std::memory_order_relaxed);
    return next(mutex);
}
void* realloc(void* p, std::size_t size)
{
    count();
    return __libc_realloc(p, size);
}
void free(void* p)
{
    if (p != nullptr)
        count();
    __libc_free(p);
}
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

TEST(RealtimeSafety, TheCounterSeesEveryKindOfAllocation)
{
    EXPECT_EQ(heapCallsDuring([] { delete new int(1); }), 2);
    EXPECT_EQ(heapCallsDuring([] { std::free(std::malloc(16)); }), 2);
    EXPECT_EQ(heapCallsDuring([] { juce::HeapBlock<char> block(100); }), 2);
    EXPECT_EQ(heapCallsDuring([] { juce::MidiBuffer midi; midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0); }), 2);
    juce::CriticalSection section;
    EXPECT_EQ(heapCallsDuring([&] { const juce::ScopedLock lock(section); }), 0);
    EXPECT_EQ(locks.load(), 1);
}

namespace
{
struct Session : ::testing::Test
{
    static constexpr int block = 256;
    Processor processor;
    juce::AudioBuffer<float> buffer { 2, block };
    std::vector<juce::MidiBuffer> script; // one buffer per block, filled before the counter is armed

    void SetUp() override { processor.prepareToPlay(48000.0, block); }

    juce::MidiBuffer& blockAt(std::size_t index)
    {
        if (script.size() <= index)
            script.resize(index + 1);
        return script[index];
    }

    void setParameter(const char* id, float value)
    {
        parameters::setPlainValue(*processor.apvts.getParameter(id), value);
    }

    // Plays every block of the script; returns the heap calls made. The only
    // lock is the keyboard state's, taken when a block serves a panic request
    // and resets it; the notes themselves are recorded without it.
    long playScript(long panics = 0)
    {
        const long heap = heapCallsDuring([this] {
            for (auto& midi : script)
                processor.processBlock(buffer, midi);
        });
        EXPECT_EQ(locks.load(), panics);
        return heap;
    }
};
} // namespace

TEST_F(Session, EveryKeyPedalWheelAndPanicWithoutTouchingTheHeap)
{
    // All 128 keys down, two per block on varied channels and positions,
    // the pedal under the second half, releases, wheel sweeps, all-notes-off
    // and all-sound-off, with a panic request served along the way.
    for (int note = 0; note < 128; ++note)
        blockAt(static_cast<std::size_t>(note / 2))
            .addEvent(juce::MidiMessage::noteOn(1 + note % 16, note, static_cast<juce::uint8>(1 + note)), (note * 37) % block);
    blockAt(32).addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 5);
    for (int note = 0; note < 128; ++note)
        blockAt(static_cast<std::size_t>(64 + note / 4)).addEvent(juce::MidiMessage::noteOff(1, note), note % block);
    for (int v = 0; v <= 16383; v += 1024)
        blockAt(static_cast<std::size_t>(70 + v / 1024)).addEvent(juce::MidiMessage::pitchWheel(3, v), 17);
    blockAt(100).addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
    blockAt(101).addEvent(juce::MidiMessage::noteOn(2, 40, 0.0f), 3); // velocity 0: a release
    blockAt(102).addEvent(juce::MidiMessage::allNotesOff(1), 9);
    blockAt(103).addEvent(juce::MidiMessage::allSoundOff(1), 9);
    blockAt(104).addEvent(juce::MidiMessage::programChange(1, 5), 0); // ignored
    blockAt(105).addEvent(juce::MidiMessage::controllerEvent(1, 1, 90), 0); // ignored
    blockAt(140);

    processor.resetRequested = true; // served by the first block
    EXPECT_EQ(playScript(1), 0);
    processor.resetRequested = true; // and once more with keys sounding
    script.clear();
    blockAt(0).addEvent(juce::MidiMessage::noteOn(1, 50, 1.0f), 0);
    blockAt(10);
    EXPECT_EQ(playScript(1), 0);
    EXPECT_EQ(processor.engine.heldNotes.capacity(), 128u);
}

TEST_F(Session, ArpeggiatorOverManyStepsWithoutTouchingTheHeap)
{
    setParameter("arp", 1.0f);
    setParameter("tempo", 300.0f); // a step every 2400 frames
    for (int note = 0; note < 128; note += 3)
        blockAt(0).addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), note);
    blockAt(200).addEvent(juce::MidiMessage::noteOff(1, 0), 0);
    blockAt(300);
    EXPECT_EQ(playScript(), 0);
    EXPECT_GT(processor.engine.arpStep, 20);
}

TEST_F(Session, BothMathFormsAndARateChangeWithoutTouchingTheHeap)
{
    // every function of both forms in use: sine waves and LFO, the LFO on the
    // filter, full chorus, the arpeggiator, two filter stages
    setParameter("wave1", 3.0f);
    setParameter("wave2", 3.0f);
    setParameter("lfodest", 0.0f);
    setParameter("lfodepth", 1.0f);
    setParameter("chorus", 1.0f);
    setParameter("arp", 1.0f);
    setParameter("slope", 1.0f);
    for (const auto form : { veltrane::MathForm::fast, veltrane::MathForm::exact })
        for (const double rate : { 44100.0, 96000.0, 48000.0 })
        {
            processor.prepareToPlay(rate, block); // sizes the stage arrays for the new rate
            processor.engine.setMathForm(form);
            script.clear();
            // events at positions that cut the blocks into runs of every length
            for (int b = 0; b < 60; ++b)
                blockAt(static_cast<std::size_t>(b))
                    .addEvent(b % 2 == 0 ? juce::MidiMessage::noteOn(1, 30 + b, 1.0f) : juce::MidiMessage::noteOff(1, 30 + b - 1),
                              (b * 29) % block);
            EXPECT_EQ(playScript(), 0) << rate;
            EXPECT_EQ(processor.engine.delayLine.size(), static_cast<std::size_t>(rate * 0.08) + 4);
        }
}

TEST_F(Session, EveryKindOfMessageWithoutTouchingTheHeap)
{
    // System-exclusive data far beyond a message's inline storage, terminated
    // or not, every status byte whole, cut short and with trailing bytes, data
    // bytes in first place, and a note after them that must still sound and
    // reach the keyboard state.
    // The largest goes in last: JUCE's buffer counts an event's size with its
    // 6-byte header in 16 bits, so it cannot find its way past one of more
    // than 65529 bytes when placing a later event.
    std::vector<juce::uint8> bytes(65535, 0x11);
    for (const std::size_t length : { 9u, 100u, 65535u })
    {
        bytes[0] = 0xf0;
        bytes[length - 1] = 0xf7;
        blockAt(0).addEvent(bytes.data(), static_cast<int>(length), 3);
        bytes[length - 1] = 0x11; // and the same without its end
        blockAt(1).addEvent(bytes.data(), static_cast<int>(length), 7);
    }
    for (int status = 0; status < 256; ++status)
        for (int length = 1; length <= 4; ++length)
        {
            const juce::uint8 message[] = { static_cast<juce::uint8>(status), 0x40, 0x70, 0x7f };
            blockAt(static_cast<std::size_t>(2 + status / 16)).addEvent(message, length, (status * 7 + length) % block);
        }
    blockAt(18).addEvent(juce::MidiMessage::noteOn(4, 45, 1.0f), 10);
    blockAt(19);
    std::vector<int> sizes;
    for (const auto event : blockAt(0))
        sizes.push_back(event.numBytes);
    ASSERT_EQ(sizes, (std::vector<int> { 9, 100, 65535 }));

    EXPECT_EQ(playScript(), 0);
    // The whole channel messages among them acted: note 64 released then held
    // on every channel, the pedal down, the wheel at 0x40 | 0x70 << 7.
    EXPECT_EQ(processor.engine.heldNotes, (std::vector<int> { 64, 45 }));
    EXPECT_TRUE(processor.engine.sustainDown);
    EXPECT_EQ(processor.engine.pitchBend, (14400 - 8192) / 4096.0);
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE(processor.keyboardState.isNoteOn(channel, 64)) << channel;
    EXPECT_TRUE(processor.keyboardState.isNoteOn(4, 45));
    EXPECT_NE(buffer.getMagnitude(0, 0, block), 0.0f);
}

TEST_F(Session, TheApplicationsPortAndKeysWithoutTouchingTheHeapOrALock)
{
    // The JACK device's part of each cycle and the processor's, with the
    // cycle played in two blocks; keys posted between cycles, a full queue
    // and a full cycle among them, all 128 keys down and up again.
    LiveMidi live;
    processor.liveMidi = &live;
    juce::MidiBuffer none;
    const std::uint8_t sysex[] = { 0xf0, 1, 2, 3, 4, 5, 6, 7, 0xf7 };
    const long heap = heapCallsDuring([&] {
        for (int c = 0; c < 40; ++c)
        {
            for (int i = 0; i <= LiveMidi::queueSize && c % 10 == 0; ++i)
                live.post(0x90, static_cast<std::uint8_t>(i % 128), 100);
            live.post(0x80, static_cast<std::uint8_t>(c), 0);
            live.beginCycle(2 * block);
            for (int i = 0; i <= LiveMidi::maxEventsPerCycle; ++i)
            {
                const std::uint8_t note[] = { static_cast<std::uint8_t>(c % 2 == 0 ? 0x90 : 0x80), static_cast<std::uint8_t>(i % 128), 90 };
                live.addCycleEvent(i % 7 == 0 ? sysex : note, i % 7 == 0 ? sizeof sysex : sizeof note, (i * 13) % (2 * block));
            }
            processor.processBlock(buffer, none);
            processor.processBlock(buffer, none);
        }
    });
    EXPECT_EQ(heap, 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_TRUE(processor.engine.heldNotes.empty()) << "the last cycle let every key go";
    EXPECT_FALSE(processor.keyboardState.isNoteOn(1, 64));
}

// The CLAP plug-in, through DPF's wrapper and ours, as a host drives it:
// notes as MIDI and as CLAP note events, the pedal, the wheel, all notes and
// all sound off, and every parameter moved, beyond its range and to NaN too,
// all on the audio thread.
TEST(RealtimeSafety, TheClapPlaysNotesAndParameterChangesWithoutTouchingTheHeapOrALock)
{
    const claphost::Library library(VELTRANE_CLAP_PLUGIN);
    std::unique_ptr<claphost::Instance> instance;
    EXPECT_GT(heapCallsDuring([&] { instance = std::make_unique<claphost::Instance>(library); }), 0)
        << "the counter does not see the plug-in's allocations";
    ASSERT_TRUE(instance->start(48000.0, 256));

    std::vector<claphost::EventLists> blocks(120);
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        auto& in = blocks[b].in;
        const auto frame = static_cast<uint32_t>((b * 37) % 256);
        const auto key = static_cast<uint8_t>(20 + b % 80);
        in.push_back(b % 2 == 0 ? claphost::midiEvent(frame, 0x90, key, 100) : claphost::noteEvent(frame, true, 1, key, 0.7));
        in.push_back(claphost::midiEvent(255, 0x80, static_cast<uint8_t>(key - 1), 0));
        in.push_back(claphost::paramEvent(0, static_cast<clap_id>(b % 43), b % 3 == 0 ? std::nan("") : b % 3 == 1 ? 1e9 : 0.3));
        blocks[b].out.reserve(64); // the host's own list, filled as the plug-in reports
    }
    blocks[40].in.push_back(claphost::midiEvent(3, 0xb0, 64, 127));
    blocks[50].in.push_back(claphost::midiEvent(9, 0xe0, 0, 0x60));
    blocks[60].in.push_back(claphost::midiEvent(9, 0xb0, 64, 0));
    blocks[70].in.push_back(claphost::midiEvent(0, 0xb0, 123, 0));
    blocks[80].in.push_back(claphost::midiEvent(0, 0xb0, 120, 0));
    std::vector<float> left(256), right(256);
    float loudest = 0.0f;
    EXPECT_EQ(heapCallsDuring([&] {
                  for (auto& events : blocks)
                  {
                      instance->process(left.data(), right.data(), 256, events);
                      loudest = std::max(loudest, std::abs(left[128]));
                  }
              }),
              0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(loudest, 0.0f) << "the plug-in never sounded";
}

namespace
{
// The URIDs of a minimal LV2 host: the plug-in maps what it needs when it is
// made, never on the audio thread.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& uris = *static_cast<std::map<std::string, LV2_URID>*>(handle);
    return uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1)).first->second;
}
} // namespace

// The LV2 plug-in, through DPF's wrapper and ours, as a host drives it: notes,
// the pedal, the wheel, all notes and all sound off in its atom input, and its
// control ports moved every block, beyond their range and to NaN too, all on
// the audio thread.
TEST(RealtimeSafety, TheLv2PlaysNotesAndControlChangesWithoutTouchingTheHeapOrALock)
{
    constexpr uint32_t blockLength = 256, audioPorts = 2, atomPorts = 2;
    constexpr uint32_t controls = parameters::numParameters;
    void* library = dlopen(VELTRANE_LV2_BUNDLE "/Veltrane.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    const LV2_Descriptor* descriptor = descriptorOf(0);
    ASSERT_NE(descriptor, nullptr);

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map map { &uris, mapUri };
    const int32_t maxBlock = blockLength;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri(&uris, LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock,
          mapUri(&uris, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options) };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, nullptr };
    LV2_Handle instance = nullptr;
    EXPECT_GT(heapCallsDuring([&] { instance = descriptor->instantiate(descriptor, 48000.0, VELTRANE_LV2_BUNDLE, features); }), 0)
        << "the counter does not see the plug-in's allocations";
    ASSERT_NE(instance, nullptr);

    std::vector<float> left(blockLength), right(blockLength), values(controls);
    alignas(8) std::array<uint8_t, 8192> input {}, output {};
    descriptor->connect_port(instance, 0, left.data());
    descriptor->connect_port(instance, 1, right.data());
    descriptor->connect_port(instance, 2, input.data());
    descriptor->connect_port(instance, 3, output.data());
    for (uint32_t i = 0; i < controls; ++i)
        descriptor->connect_port(instance, audioPorts + atomPorts + i, &values[i]);
    descriptor->activate(instance);

    // Each block's input sequence, forged before the counter is armed.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    const auto midiEvent = mapUri(&uris, LV2_MIDI__MidiEvent), chunk = mapUri(&uris, LV2_ATOM__Chunk);
    std::vector<std::array<uint8_t, 8192>> sequences(120);
    for (std::size_t b = 0; b < sequences.size(); ++b)
    {
        lv2_atom_forge_set_buffer(&forge, sequences[b].data(), sequences[b].size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        const auto key = static_cast<uint8_t>(20 + b % 80);
        const auto addMidi = [&](uint32_t at, uint8_t status, uint8_t data1, uint8_t data2) {
            const uint8_t bytes[] = { status, data1, data2 };
            lv2_atom_forge_frame_time(&forge, at);
            lv2_atom_forge_atom(&forge, sizeof bytes, midiEvent);
            lv2_atom_forge_write(&forge, bytes, sizeof bytes);
        };
        addMidi(static_cast<uint32_t>((b * 37) % 200), 0x90, key, 100);
        if (b == 40 || b == 60)
            addMidi(210, 0xb0, 64, b == 40 ? 127 : 0);
        if (b == 50)
            addMidi(220, 0xe0, 0, 0x60);
        if (b == 70 || b == 80)
            addMidi(230, 0xb0, b == 70 ? 123 : 120, 0);
        addMidi(255, 0x80, static_cast<uint8_t>(key - 1), 0);
        lv2_atom_forge_pop(&forge, &frame);
    }
    float loudest = 0.0f;
    EXPECT_EQ(heapCallsDuring([&] {
                  for (std::size_t b = 0; b < sequences.size(); ++b)
                  {
                      input = sequences[b];
                      auto& out = *reinterpret_cast<LV2_Atom*>(output.data());
                      out = { static_cast<uint32_t>(output.size() - sizeof(LV2_Atom)), chunk };
                      values[b % controls] = b % 3 == 0 ? std::nanf("") : b % 3 == 1 ? 1e9f : 0.3f;
                      descriptor->run(instance, blockLength);
                      loudest = std::max(loudest, std::abs(left[128]));
                  }
              }),
              0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(loudest, 0.0f) << "the plug-in never sounded";
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
}
