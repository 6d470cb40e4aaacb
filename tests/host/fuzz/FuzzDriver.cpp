/*
 * Runs a plug-in fuzzer. It parses the command line, installs the crash and sanitizer reports and
 * a hang watchdog, loads the plug-in, then either replays the fuzzer's reproducers or runs seeded
 * random sequences until a count or a deadline is reached. Each sequence first clears the static
 * call log and the sound flag. The fuzzer's calls then fill the log and report progress and sound
 * through madeProgress and heardSound. The log, its seed and the fuzzer name are file-level state,
 * so onCrash, the watchdog thread and fail can all print the running sequence with its replay
 * seed.
 */
#include "FuzzDriver.h"

#include "CrashReports.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace fuzz
{

namespace
{
    constexpr double infinity = std::numeric_limits<double>::infinity();

    // Edges a host may send: both zeros, values just off 1 and 0, huge magnitudes, the smallest
    // denormal, NaNs of both signs and both infinities. pickFrom chooses among them with equal
    // weight.
    const double oddValues[] = {
        0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 1.0 + 1e-12, -1e-12, 1e9, -1e9, 1e300, -1e300,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(), infinity, -infinity };

    // Integers at and one beside powers of two, plus the int and short limits and their
    // neighbours.
    const long long oddIntegers[] = {
        0, 1, -1, 2, 15, 16, 17, 127, 128, 129, 255, 256, 4095, 4096, 4097, 65535, 65536,
        INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, SHRT_MAX, SHRT_MIN };

    // The log lives in static memory so the crash handlers can write it without allocating.
    char logText[1 << 16];
    // Bytes of logText in use, not counting its terminating zero. dump writes exactly this many.
    std::size_t logUsed = 0;
    // Seed of the sequence now in the log, printed by dump as the replay seed.
    std::uint64_t logSeed = 0;
    const char* fuzzerName = "fuzzer";

    // Atomic because madeProgress bumps it on the fuzzing thread while the watchdog thread reads
    // it.
    std::atomic<std::uint64_t> progress { 0 };
    // Cleared by startSequence and set by heardSound, so it covers only the running sequence.
    bool sounded = false;

    void writeText (const char* text) { writeToStandardError (text, std::strlen (text)); }

    // Passed to reportCrashes. It formats into a stack buffer, then adds the sequence's seed and
    // calls.
    void onCrash (const char* what)
    {
        char line[96];
        // The leading newline starts the report on its own line even after partly written output.
        std::snprintf (line, sizeof line, "\n%s: %s\n", fuzzerName, what);
        writeText (line);
        callLog().dump();
    }

    // C linkage for the AddressSanitizer death callback, which runs after the sanitizer's own
    // report and appends the sequence to it.
    extern "C" void onSanitizerReport() { callLog().dump(); }

    void startSequence (std::uint64_t seed)
    {
        callLog().begin (seed);
        sounded = false;
    }

    void installCrashReports()
    {
        reportCrashes (onCrash);
       #if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback (onSanitizerReport);
       #endif
    }

    // A call that never returns is as bad as a crash for the host waiting on it.
    void startWatchdog (int hangSeconds)
    {
        // The detached thread lives as long as the process. It samples the progress count once a
        // second.
        std::thread ([hangSeconds]
        {
            auto last = progress.load();
            int stillSeconds = 0;
            for (;;)
            {
                std::this_thread::sleep_for (std::chrono::seconds (1));
                auto now = progress.load();
                // Any change in the count resets the tally. With the default of 60, the process
                // ends after 60 consecutive checks that see the same count.
                stillSeconds = now == last ? stillSeconds + 1 : 0;
                last = now;
                if (stillSeconds >= hangSeconds)
                {
                    char line[96];
                    std::snprintf (line, sizeof line, "\n%s: no call returned for %d s\n", fuzzerName, hangSeconds);
                    writeText (line);
                    callLog().dump();
                    // Exit code 3 marks a hang, apart from fail's 1 and the usage errors' 2.
                    std::_Exit (3);
                }
            }
        }).detach();
    }

    struct Options
    {
        std::string plugin;
        std::uint64_t seed = 0;
        bool seedGiven = false;
        // The test suite sets the count for a whole run of tests at once.
        const char* sequencesVariable = std::getenv ("VELTRANE_HOST_FUZZ_SEQUENCES");
        // atoll gives 0 for text that is not a number, so such a value runs nothing, and run
        // reports that as an error.
        long long sequences = sequencesVariable != nullptr ? std::atoll (sequencesVariable) : 2000;
        // Where the count came from, for the message when it asks for none.
        std::string sequencesFrom = sequencesVariable != nullptr ? std::string ("VELTRANE_HOST_FUZZ_SEQUENCES=") + sequencesVariable : "the default count";
        double minutes = 0;
        bool verbose = false;
        bool reproducers = false;
    };

    // The first argument that is not a flag names the plug-in, and any further one is an error. A
    // flag missing its value also exits with code 2.
    Options parse (int argc, char** argv)
    {
        Options options;
        for (int i = 1; i < argc; ++i)
        {
            std::string argument = argv[i];
            // Consumes the next argument, so the loop skips it.
            auto value = [&] {
                if (i + 1 >= argc)
                {
                    std::fprintf (stderr, "%s needs a value\n", argument.c_str());
                    std::exit (2);
                }
                return std::string (argv[++i]);
            };
            if (argument == "--seed")
                options.seed = std::strtoull (value().c_str(), nullptr, 0), options.seedGiven = true;
            else if (argument == "--sequences")
            {
                auto count = value();
                options.sequences = std::atoll (count.c_str());
                options.sequencesFrom = "--sequences " + count;
            }
            else if (argument == "--minutes")
                options.minutes = std::atof (value().c_str());
            else if (argument == "--verbose")
                options.verbose = true;
            else if (argument == "--reproducers")
                options.reproducers = true;
            else if (options.plugin.empty())
                options.plugin = argument;
            else
            {
                std::fprintf (stderr, "unknown argument %s\n", argument.c_str());
                std::exit (2);
            }
        }
        if (options.plugin.empty())
        {
            std::fprintf (stderr, "usage: %s <plug-in> [--seed S] [--sequences N] [--minutes M] [--verbose] | --reproducers\n", argv[0]);
            std::exit (2);
        }
        if (! options.seedGiven)
            options.seed = std::random_device{}() | ((std::uint64_t) std::random_device{}() << 32);
        return options;
    }
} // namespace

double Random::oddValue (double usual)
{
    // Half the time an ordinary value: a quarter of calls return usual, a quarter a uniform value
    // in [0, 1). The other half come from the table.
    if (chance (0.5))
        return chance (0.5) ? usual : unit();
    return pickFrom (oddValues);
}

long long Random::oddInteger (long long usualLow, long long usualHigh)
{
    // 60% land in the usual range, 20% within 3 beyond either end, and 20% come from the table.
    if (chance (0.6))
        return between (usualLow, usualHigh);
    if (chance (0.5))
        return between (usualLow - 3, usualHigh + 3);
    return pickFrom (oddIntegers);
}

std::vector<unsigned char> Random::bytes (std::size_t maximum)
{
    // The length is uniform over 0 to maximum inclusive, so an empty vector is possible.
    std::vector<unsigned char> result ((std::size_t) between (0, (long long) maximum));
    for (auto& byte : result)
        byte = (unsigned char) between (0, 255);
    return result;
}

CallLog& callLog()
{
    static CallLog log;
    return log;
}

void CallLog::begin (std::uint64_t sequenceSeed)
{
    logSeed = sequenceSeed;
    logUsed = 0;
    // Clearing the first byte keeps an empty log a valid string.
    logText[0] = 0;
    if (verbose)
        std::printf ("sequence %" PRIu64 "\n", sequenceSeed);
}

void CallLog::add (const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start (arguments, format);
    // Lines longer than 511 characters are truncated.
    std::vsnprintf (line, sizeof line, format, arguments);
    va_end (arguments);

    // A sequence longer than the log keeps its latest calls.
    auto length = std::strlen (line);
    // The 2 reserves room for the newline and the terminating zero. For example, with 65500 bytes
    // used and a 40-byte line, 65542 >= 65536, so writing restarts at the front. Only the newest
    // text up to logUsed is dumped.
    if (logUsed + length + 2 >= sizeof logText)
        logUsed = 0;
    std::memcpy (logText + logUsed, line, length);
    logUsed += length;
    logText[logUsed++] = '\n';
    logText[logUsed] = 0;
    if (verbose)
    {
        std::printf ("  %s\n", line);
        std::fflush (stdout);
    }
}

void CallLog::dump() const
{
    char line[160];
    std::snprintf (line, sizeof line, "%s: sequence seed %" PRIu64 " (replay: --seed %" PRIu64 " --sequences 1 --verbose); its calls:\n",
                   fuzzerName, logSeed, logSeed);
    writeText (line);
    writeToStandardError (logText, logUsed);
}

// Relaxed order is enough because the watchdog only compares successive counts.
void madeProgress() { progress.fetch_add (1, std::memory_order_relaxed); }

void heardSound() { sounded = true; }

bool soundHeard() { return sounded; }

void fail (const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (line, sizeof line, format, arguments);
    va_end (arguments);
    std::fprintf (stderr, "\n%s: FAULT: %s\n", fuzzerName, line);
    callLog().dump();
    // _Exit ends the process at once, with code 1, without running exit handlers.
    std::_Exit (1);
}

int run (const Fuzzer& fuzzer, int argc, char** argv)
{
    // Set before the crash reports are installed, so every report names this fuzzer.
    fuzzerName = fuzzer.name;
    auto options = parse (argc, argv);
    callLog().verbose = options.verbose;
    installCrashReports();
    const char* hang = std::getenv ("VELTRANE_FUZZ_HANG_SECONDS");
    startWatchdog (hang != nullptr ? std::atoi (hang) : 60);
    // Loading runs under the watchdog, so a load that outlasts the hang limit without a
    // madeProgress call ends the process.
    fuzzer.load (options.plugin);

    if (options.reproducers)
    {
        for (auto& reproducer : fuzzer.reproducers)
        {
            std::printf ("%s: reproducer (found with seed %" PRIu64 "): %s\n", fuzzer.name, reproducer.foundWith, reproducer.fault);
            std::fflush (stdout);
            // Each reproducer is replayed with the seed it was found with, so a seed of 0 is used
            // as given.
            Random random (reproducer.foundWith);
            startSequence (reproducer.foundWith);
            reproducer.calls (random);
        }
        std::printf ("%s: %zu reproducers passed\n", fuzzer.name, fuzzer.reproducers.size());
        return 0;
    }

    std::printf ("%s: seed %" PRIu64 "\n", fuzzer.name, options.seed);
    std::fflush (stdout);
    auto start = std::chrono::steady_clock::now();
    // Minutes may be fractional: 0.5 gives a 30-second deadline.
    auto deadline = start + std::chrono::duration<double, std::ratio<60>> (options.minutes);
    long long done = 0, soundedSequences = 0;
    // A positive --minutes decides the end by time alone, and the sequence count is ignored.
    for (; options.minutes > 0 ? std::chrono::steady_clock::now() < deadline : done < options.sequences; ++done)
    {
        // Sequence i uses seed + i, wrapping at the top of the 64-bit range.
        auto sequenceSeed = options.seed + (std::uint64_t) done;
        Random random (sequenceSeed);
        startSequence (sequenceSeed);
        fuzzer.sequence (random);
        soundedSequences += sounded ? 1 : 0;
    }
    // A run of no sequences has tested nothing, whatever asked for it.
    if (done == 0)
    {
        if (options.minutes > 0)
            std::fprintf (stderr, "%s: no sequence ran: --minutes %g ended before the first one started\n", fuzzer.name, options.minutes);
        else
            std::fprintf (stderr, "%s: no sequence ran: %s asks for %lld; a run of none tests nothing\n", fuzzer.name,
                          options.sequencesFrom.c_str(), options.sequences);
        return 2;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The sounded share is out of the sequences run: 150 of 2000 prints 7.5%.
    std::printf ("%s: %lld sequences from seed %" PRIu64 " in %.1f s, %lld sounded (%.1f%%), no fault\n", fuzzer.name, done,
                 options.seed, took.count(), soundedSequences, 100.0 * (double) soundedSequences / (double) done);
    return 0;
}

} // namespace fuzz
