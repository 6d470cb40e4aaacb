// The bare Processor playing the phrase that ../shared/peerbench plays through
// a plug-in host (16th notes at 120 BPM, legato pairs and octave jumps, 48 kHz,
// 256-frame blocks), so the two figures give the cost of the plug-in wrapper.
// It times each processBlock call as that tool does, in process CPU time,
// so the cost of reading the clock falls on both figures alike.
#include "processor/Processor.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ProcessBlockPeerPhrase(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256, step = 6000; // a sixteenth note at 120 BPM
    constexpr int pattern[16] = { 36, 36, 48, 36, 39, 36, 43, 36, 34, 34, 46, 34, 41, 43, 46, 48 };
    Processor processor;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    long frame = 0;
    int lastNote = -1;
    for (auto _ : state)
    {
        midi.clear();
        for (int i = 0; i < block; ++i, ++frame)
        {
            if (frame % step != 0)
                continue;
            const int k = static_cast<int>((frame / step) % 16);
            const bool legato = k % 4 == 1; // the new note before the old one's release
            if (lastNote >= 0 && !legato)
                midi.addEvent(juce::MidiMessage::noteOff(1, lastNote), i);
            midi.addEvent(juce::MidiMessage::noteOn(1, pattern[k], (juce::uint8) 100), i);
            if (lastNote >= 0 && legato)
                midi.addEvent(juce::MidiMessage::noteOff(1, lastNote), i);
            lastNote = pattern[k];
        }
        const double start = processCpuSeconds();
        processor.processBlock(buffer, midi);
        state.SetIterationTime(processCpuSeconds() - start);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double seconds = static_cast<double>(state.iterations()) * block / rate;
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(ProcessBlockPeerPhrase)->UseManualTime();
