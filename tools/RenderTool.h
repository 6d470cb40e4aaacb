#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// veltrane-render: plays a standard MIDI file through the Processor, block by
// block as a host would, and writes a 32-bit float stereo WAV file.
namespace render
{
struct Options
{
    std::string input, output;
    std::optional<int> program;
    std::string stateFile;
    std::vector<std::pair<std::string, float>> sets; // parameter ID, plain value, in command-line order
    double rate = 48000.0;
    int block = 512;
    std::optional<double> tempo;
    std::optional<double> tail; // seconds after the last event; unset: until silent
    double maxLength = 3600.0;  // seconds: a file whose last event and tail run longer is refused
    bool help = false;
    bool version = false;
    bool exact = false;       // the engine's exact math form instead of the fast one
    bool printParams = false; // print every parameter's value instead of rendering
};

// Reads the arguments (without the program name). On failure returns a
// one-line message and leaves `options` partly filled.
std::string parseArguments(const std::vector<std::string>& args, Options& options);

std::string usage();

// Renders as the options say. Returns a one-line message on failure, in which
// case no output file is left behind (an existing one is left untouched).
std::string renderFile(const Options& options);

// The parameter values the options lead to, one "ID VALUE" line per parameter
// in host order. Returns a one-line message on failure.
std::string describeSettings(const Options& options, std::string& description);

// The whole program: returns its exit status (0, 1 for a failed render, 2 for
// bad arguments, 128 + the signal's number for a render stopped by a signal),
// writing help or the parameter listing to `out` and errors to `err`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// From now on SIGINT and SIGTERM stop a render between two blocks, removing
// its unfinished output, instead of ending the process where it stands.
void stopRendersOnSignals();
} // namespace render
