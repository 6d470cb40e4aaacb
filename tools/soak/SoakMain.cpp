// veltrane-soak [MINUTES] [SEED]: plays the processor for MINUTES of wall
// time (60 unless given; fractions allowed) with random phrases, automation
// of every parameter, program changes, blocks of 1 to 4096 frames and a
// sample rate that changes now and then, and fails (exit status 1) on a NaN
// or infinite sample, on a slow-down or on growing memory.
#include "RandomPlayer.h"
#include "SoakChecks.h"

#include "processor/State.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace
{
// prepareAtRandomRate draws from these rates; warmUp prepares each of them once.
constexpr double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
// Blocks are drawn from 1 to this, and prepareToPlay is given it as the largest block, so every
// block fits what was prepared.
constexpr int largestBlock = 4096;
// Each rate lasts a whole number of seconds of audio between these bounds, drawn anew in prepare.
constexpr int shortestRateSeconds = 10, longestRateSeconds = 60; // of audio between rate changes
// About one program change per thousand blocks.
constexpr double programChangeChance = 0.001;                    // per block
constexpr double warmUpSecondsPerRate = 2.0;
// A run of two minutes or more compares its first and last minute; a shorter
// one its first and last quarter.
constexpr double longPeriodSeconds = 60.0;

double cpuNanoseconds()
{
    timespec now {};
    // CPU time of the calling thread alone, so time the thread spends descheduled does not count
    // against a block.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

class Soak
{
public:
    // MIDI storage is reserved at construction, before memory is first measured.
    explicit Soak(std::uint32_t seed) : player(seed) { midi.ensureSize(4096); }

    // Every sample rate once, so that the engine's buffers have their largest
    // size before memory is measured.
    bool warmUp()
    {
        for (const double rate : sampleRates)
        {
            prepare(rate);
            processor.setCurrentProgram(player.uniform(0, Processor::numPrograms - 1));
            // prepare reset framesAtRate, so this plays two seconds of audio at each rate, with no
            // cost recorded.
            while (framesAtRate < static_cast<long long>(rate * warmUpSecondsPerRate))
                if (!playBlock(nullptr))
                    return false;
        }
        // Leaves the run at a random rate with a fresh deadline for the next change.
        prepareAtRandomRate();
        return true;
    }

    // One block with its automation and MIDI; false when it put out a NaN or
    // an infinity, which it reports.
    bool playBlock(soak::PeriodCost* cost)
    {
        // The rate only changes between blocks, once its drawn number of frames has been played.
        if (framesAtRate >= framesUntilRateChange)
            prepareAtRandomRate();
        if (player.chance(programChangeChance))
            processor.setCurrentProgram(player.uniform(0, Processor::numPrograms - 1));
        player.automate(processor);

        const int frames = player.uniform(1, largestBlock);
        // With avoidReallocating set, the 2 × 4096 allocation is kept and only the used length
        // changes, so block size does not move memory; old content is not kept.
        buffer.setSize(2, frames, false, false, true);
        midi.clear();
        player.addEvents(midi, frames);

        // Only processBlock is timed, not the automation or the MIDI generation.
        const double start = cpuNanoseconds();
        processor.processBlock(buffer, midi);
        const double spent = cpuNanoseconds() - start;

        // Both channels are scanned up to frames; the first non-finite sample ends the run with
        // the whole parameter list printed.
        for (int channel = 0; channel < 2; ++channel)
            if (const int at = soak::firstNonFinite(buffer.getReadPointer(channel), frames); at >= 0)
            {
                std::printf("FAIL: sample %d of channel %d in block %lld (%d frames at %.0f Hz, program %d) is %f;"
                            " the parameters were:\n%s",
                            at, channel, blocks, frames, sampleRate, processor.currentProgram,
                            static_cast<double>(buffer.getSample(channel, at)),
                            state::describeParameters(processor).toRawUTF8());
                return false;
            }
        // warmUp passes nullptr, so its blocks belong to no period's cost.
        if (cost != nullptr)
            cost->add(spent, frames);
        ++blocks;
        totalFrames += frames;
        framesAtRate += frames;
        // Seconds accumulate per block at the rate in use, since the same frames last different
        // times at different rates.
        audioSeconds += frames / sampleRate;
        return true;
    }

    Processor processor;
    long long blocks = 0, totalFrames = 0;
    double audioSeconds = 0.0;

private:
    void prepareAtRandomRate() { prepare(sampleRates[player.uniform(0, static_cast<int>(std::size(sampleRates)) - 1)]); }

    void prepare(double rate)
    {
        processor.releaseResources();
        processor.prepareToPlay(rate, largestBlock);
        sampleRate = rate;
        framesAtRate = 0;
        // At 48000 Hz and a draw of 30 s, the rate changes after 1,440,000 frames.
        framesUntilRateChange = static_cast<long long>(rate * player.uniform(shortestRateSeconds, longestRateSeconds));
    }

    soak::RandomPlayer player;
    juce::AudioBuffer<float> buffer { 2, largestBlock };
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    long long framesAtRate = 0, framesUntilRateChange = 0;
};

int run(double minutes, std::uint32_t seed)
{
    using Clock = std::chrono::steady_clock;
    std::printf("soak: %.2f min, seed %" PRIu32 "\n", minutes, seed);
    std::fflush(stdout);

    soak::PeriodCost cost;
    Soak soak(seed);
    if (!soak.warmUp())
        return 1;
    // The baseline is taken only after warm-up has prepared every rate; each period's end is
    // compared with it.
    const long startKiB = soak::residentKiB();
    long largestKiB = startKiB, endKiB = startKiB;

    const double totalSeconds = minutes * 60.0;
    // Runs of 2 minutes or more use 60 s periods, shorter ones quarters: a 1-minute run has four
    // 15 s periods.
    const double period = totalSeconds >= 2 * longPeriodSeconds ? longPeriodSeconds : totalSeconds / 4;
    double firstSlowest = 0.0, lastSlowest = 0.0, firstSingle = 0.0, lastSingle = 0.0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    for (int index = 0; elapsed < totalSeconds; ++index)
    {
        // The last period is clipped to the run's end, so it can be shorter than period.
        const double periodEnd = std::min((index + 1) * period, totalSeconds);
        cost.clear();
        while (elapsed < periodEnd)
        {
            if (!soak.playBlock(&cost))
                return 1;
            // Wall time is checked after each block, so a period ends with the first block that
            // passes its end.
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        // slowestBlock also stores the unfinished window, so it is read once per period, before
        // the next clear.
        lastSlowest = cost.slowestBlock();
        lastSingle = cost.slowestSingleBlock();
        endKiB = soak::residentKiB();
        // The largest reading over all period ends, not the last one, is what the limit is checked
        // against.
        largestKiB = std::max(largestKiB, endKiB);
        std::printf("%7.2f min: %lld blocks, slowest block %.1f ns/frame (single slowest %.1f), RSS %ld KiB\n",
                    elapsed / 60, cost.blocks(), lastSlowest, lastSingle, endKiB);
        std::fflush(stdout);
        // The first period's figures are kept; later periods overwrite only the last ones, so the
        // verdict compares the first period with the final one.
        if (index == 0)
        {
            firstSlowest = lastSlowest;
            firstSingle = lastSingle;
        }
    }

    std::printf("soak summary: %.2f min, seed %" PRIu32 ": %lld blocks, %lld frames, %.0f s of audio,"
                " realtime factor %.0fx\n",
                elapsed / 60, seed, soak.blocks, soak.totalFrames, soak.audioSeconds, soak.audioSeconds / elapsed);
    std::printf("  slowest block (CPU ns per frame, median over %d-block windows): first %.0f s %.1f,"
                " last %.0f s %.1f (limit %.1f); single slowest %.1f and %.1f\n",
                soak::PeriodCost::blocksPerWindow, period, firstSlowest, period, lastSlowest,
                soak::allowedSlowdown * firstSlowest, firstSingle, lastSingle);
    std::printf("  RSS after warm-up %ld KiB, at the end %ld KiB, largest %ld KiB (limit %ld)\n", startKiB, endKiB,
                largestKiB, startKiB + soak::allowedGrowthKiB);
    bool failed = false;
    if (soak::slowedDown(firstSlowest, lastSlowest))
    {
        std::printf("FAIL: the slowest block of the last %.0f s costs more than %.0f times that of the first\n", period,
                    soak::allowedSlowdown);
        failed = true;
    }
    if (soak::memoryGrew(startKiB, largestKiB))
    {
        std::printf("FAIL: resident memory grew by %ld KiB after the warm-up\n", largestKiB - startKiB);
        failed = true;
    }
    if (!failed)
        std::printf("PASS\n");
    return failed ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    // A non-numeric MINUTES parses as 0 and is rejected below; !(minutes > 0.0) also rejects NaN.
    const double minutes = argc > 1 ? std::strtod(argv[1], nullptr) : 60.0;
    if (argc > 3 || !(minutes > 0.0))
    {
        std::fprintf(stderr, "usage: veltrane-soak [MINUTES] [SEED]\n");
        return 2;
    }
    // Without SEED, the current time in seconds is the seed; run prints it on its first line.
    const auto seed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10))
                               : static_cast<std::uint32_t>(std::time(nullptr));
    // JUCE stays initialised for as long as run plays the processor.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run(minutes, seed);
}
