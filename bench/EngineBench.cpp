// Engine cost per frame and real-time factor at 48 kHz, and what processBlock
// adds on top of the bare engine at three block sizes.
#include "engine/Engine.h"
#include "processor/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 256; // frames per benchmark iteration for the bare engine

void reportFrames(benchmark::State& state, double framesPerIteration)
{
    const double frames = framesPerIteration * static_cast<double>(state.iterations());
    state.counters["s_per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

veltrane::Params heavyPatch()
{
    veltrane::Params p;
    p.slope = 1;        // 24 dB
    p.sync = true;
    p.ring = 0.5f;
    p.noise = 0.3f;
    p.arp = true;
    p.chorus = 1.0f;
    p.pitch = 0.5f;     // LFO on the pitch...
    p.lfodest = 0;      // ...and on the filter
    p.lfodepth = 0.5f;
    p.filtermod = 1.0f;
    p.pwm = 0.3f;
    return p;
}

void renderEngine(benchmark::State& state, const veltrane::Params& p, std::initializer_list<int> notes)
{
    veltrane::Engine engine;
    engine.prepare(rate);
    for (const int note : notes)
        engine.noteOn(note, 100);
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 48000; ++i) // past the attack and decay
        engine.sample(p, left, right);
    for (auto _ : state)
    {
        for (int i = 0; i < chunk; ++i)
        {
            engine.sample(p, left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    reportFrames(state, chunk);
}

void EngineDefaultsHeldNote(benchmark::State& state) { renderEngine(state, veltrane::Params {}, { 36 }); }
void EngineHeavyPatch(benchmark::State& state) { renderEngine(state, heavyPatch(), { 36, 43, 48 }); }

void ProcessBlockDefaults(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    Processor processor;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8) 100), 0);
    for (int done = 0; done < 48000; done += block)
        processor.processBlock(buffer, midi); // the first call takes the note-on and empties the buffer
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportFrames(state, block);
}
} // namespace

BENCHMARK(EngineDefaultsHeldNote);
BENCHMARK(EngineHeavyPatch);
BENCHMARK(ProcessBlockDefaults)->Arg(32)->Arg(256)->Arg(1024);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
