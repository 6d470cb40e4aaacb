// Engine cost per frame and real-time factor at 48 kHz in both math forms,
// what processBlock adds on top of the bare engine at three block sizes, and
// the vectorised functions and the whole pipeline on each instruction set this
// processor has.
#include "engine/Engine.h"
#include "processor/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <string>
#include <vector>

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

// Renders a second of `before` (the patch itself unless given), then times
// `p`: past the attack and decay, and past the smoothing of any knob that
// `before` and `p` set apart.
void renderEngine(benchmark::State& state, veltrane::MathForm form, const veltrane::Params& p,
                  std::initializer_list<int> notes,
                  veltrane::InstructionSet set = veltrane::availableVectorSets().sets[0]->set,
                  const veltrane::Params* before = nullptr)
{
    veltrane::Engine engine;
    engine.prepare(rate);
    engine.setMathForm(form);
    engine.setInstructionSet(set);
    for (const int note : notes)
        engine.noteOn(note, 100);
    std::vector<float> left(chunk), right(chunk);
    for (int done = 0; done < 48000; done += chunk)
        engine.render(before != nullptr ? *before : p, left.data(), right.data(), chunk);
    for (int done = 0; done < 48000; done += chunk)
        engine.render(p, left.data(), right.data(), chunk);
    for (auto _ : state)
    {
        engine.render(p, left.data(), right.data(), chunk);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportFrames(state, chunk);
}

void EngineDefaultsHeldNote(benchmark::State& state, veltrane::MathForm form)
{
    renderEngine(state, form, veltrane::Params {}, { 36 });
}
// The default patch after the cutoff and the volume were turned: the
// smoothing comes to rest short of both targets.
void EngineAfterAKnobTurn(benchmark::State& state, veltrane::MathForm form)
{
    const veltrane::Params before;
    veltrane::Params turned;
    turned.cutoff = 900.0f;
    turned.volume = 0.3f;
    renderEngine(state, form, turned, { 36 }, veltrane::availableVectorSets().sets[0]->set, &before);
}
void EngineHeavyPatch(benchmark::State& state, veltrane::MathForm form)
{
    renderEngine(state, form, heavyPatch(), { 36, 43, 48 });
}

void ProcessBlockDefaults(benchmark::State& state, veltrane::MathForm form)
{
    const int block = static_cast<int>(state.range(0));
    Processor processor;
    processor.engine.setMathForm(form);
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

// One function over one run of inputs spread across the range the engine
// gives it, per value.
void RunFunction(benchmark::State& state, veltrane::RunFunction function, double low, double high)
{
    constexpr int n = veltrane::Engine::maxRun;
    double in[n], out[n];
    for (int i = 0; i < n; ++i)
        in[i] = low + (high - low) * i / (n - 1);
    for (auto _ : state)
    {
        function(in, out, n);
        benchmark::DoNotOptimize(out);
    }
    state.counters["s_per_value"] = benchmark::Counter(static_cast<double>(n * state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both patches in the fast form through the pipeline built for one set (the
// functions stay the widest set's).
void registerPipeline(const veltrane::RunFunctions& set)
{
    const veltrane::InstructionSet pipeline = set.set;
    benchmark::RegisterBenchmark((std::string("EnginePipeline/") + set.name + "/defaults").c_str(),
                                 [pipeline](benchmark::State& state) {
                                     renderEngine(state, veltrane::MathForm::fast, {}, { 36 }, pipeline);
                                 });
    benchmark::RegisterBenchmark((std::string("EnginePipeline/") + set.name + "/heavy").c_str(),
                                 [pipeline](benchmark::State& state) {
                                     renderEngine(state, veltrane::MathForm::fast, heavyPatch(), { 36, 43, 48 },
                                                  pipeline);
                                 });
}

void registerRunFunctions(const veltrane::RunFunctions& set)
{
    const struct
    {
        const char* name;
        veltrane::RunFunction function;
        double low, high;
    } functions[] = {
        { "tanh", set.tanh, -40.0, 40.0 },
        { "sin", set.sin, 0.0, 2.5 * veltrane::pi },
        { "tan", set.tan, 0.0, 0.2 * veltrane::pi },
        { "exp2", set.exp2, -16.0, 16.0 },
    };
    for (const auto& f : functions)
        benchmark::RegisterBenchmark((std::string("RunFunction/") + set.name + "/" + f.name).c_str(), RunFunction,
                                     f.function, f.low, f.high);
}
} // namespace

BENCHMARK_CAPTURE(EngineDefaultsHeldNote, fast, veltrane::MathForm::fast);
BENCHMARK_CAPTURE(EngineDefaultsHeldNote, exact, veltrane::MathForm::exact);
BENCHMARK_CAPTURE(EngineAfterAKnobTurn, fast, veltrane::MathForm::fast);
BENCHMARK_CAPTURE(EngineHeavyPatch, fast, veltrane::MathForm::fast);
BENCHMARK_CAPTURE(EngineHeavyPatch, exact, veltrane::MathForm::exact);
BENCHMARK_CAPTURE(ProcessBlockDefaults, fast, veltrane::MathForm::fast)->Arg(32)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(ProcessBlockDefaults, exact, veltrane::MathForm::exact)->Arg(32)->Arg(256)->Arg(1024);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    registerRunFunctions(veltrane::runFunctions(veltrane::MathForm::exact));
    const veltrane::VectorSets vectorSets = veltrane::availableVectorSets();
    for (int i = 0; i < vectorSets.count; ++i)
    {
        registerRunFunctions(*vectorSets.sets[i]);
        registerPipeline(*vectorSets.sets[i]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
