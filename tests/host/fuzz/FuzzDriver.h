#pragma once

// What the raw plug-in fuzzers share: the command line, the random source and
// its table of odd values, the log of the calls of the running sequence (shown
// when the plug-in crashes, hangs or the sanitizers stop the process) and the
// loop that runs sequences.
//
//   <fuzzer> <plug-in> [--seed S] [--sequences N] [--minutes M] [--verbose]
//   <fuzzer> <plug-in> --reproducers
//
// Sequence i of a run uses the seed S + i, so `--seed <the sequence's seed>
// --sequences 1 --verbose` replays it and prints every call as it is made.
// A run ends by saying how many of its sequences made the plug-in sound; a run
// of no sequences at all is an error.

#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fuzz
{

class Random
{
public:
    explicit Random (std::uint64_t seed) : engine (seed) {}

    // A whole number in [low, high].
    long long between (long long low, long long high)
    {
        return std::uniform_int_distribution<long long> (low, high) (engine);
    }
    bool chance (double probability) { return std::uniform_real_distribution<double> (0.0, 1.0) (engine) < probability; }
    double unit() { return std::uniform_real_distribution<double> (0.0, 1.0) (engine); }

    template <typename Table>
    auto pickFrom (const Table& table) -> decltype (table[0])
    {
        return table[(std::size_t) between (0, (long long) std::size (table) - 1)];
    }

    // Mostly ordinary numbers near `usual`, often the edges a careless host sends.
    double oddValue (double usual = 0.5);
    long long oddInteger (long long usualLow, long long usualHigh);
    std::vector<unsigned char> bytes (std::size_t maximum);

    std::mt19937_64 engine;
};

// The calls of the current sequence, one line each. Formats are GNU's printf
// (MinGW's C++ programs print through MinGW's own, which reads %zu as glibc's
// does, not Microsoft's).
class CallLog
{
public:
    void begin (std::uint64_t sequenceSeed);
    void add (const char* format, ...) __attribute__ ((format (gnu_printf, 2, 3)));
    // Writes the sequence's seed and calls to stderr; safe inside a signal handler.
    void dump() const;

    bool verbose = false;
};

CallLog& callLog();

// Counts finished calls so the watchdog can tell a hang from slow progress.
void madeProgress();

// Called when the plug-in's output holds a sample other than zero: a run counts
// the sequences that reached a sounding plug-in, since those reach most of its code.
void heardSound();
// Whether the running sequence or reproducer has heard one yet.
bool soundHeard();

// Reports a broken promise of the plug-in with the sequence that led to it and
// stops the process.
[[noreturn]] void fail (const char* format, ...) __attribute__ ((format (gnu_printf, 1, 2)));

struct Reproducer
{
    const char* fault;       // what went wrong before the fix
    std::uint64_t foundWith; // the sequence seed that showed it; 0: found reading the code it calls
    std::function<void (Random&)> calls;
};

struct Fuzzer
{
    const char* name;
    std::function<void (const std::string& plugin)> load;
    std::function<void (Random&)> sequence; // one random sequence of calls
    std::vector<Reproducer> reproducers;
};

int run (const Fuzzer&, int argc, char** argv);

} // namespace fuzz
