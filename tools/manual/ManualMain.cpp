// Writes what the player's manual shows of the instrument into a folder:
//
//     veltrane-manual-data FOLDER
//
// the Markdown tables panel-key.md, controls.md, programs.md and
// midi-chart.md, and the plots' numbers as CSV files (oscillators, spectra,
// filter, envelopes, lfo, glide). tools/manual/manual.py splices the tables
// into docs/manual, plots the curves and checks both against what the
// manual shows.
#include "ManualData.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

namespace
{
bool write(const std::filesystem::path& file, const std::function<void(std::ostream&)>& contents)
{
    std::ofstream out(file);
    contents(out);
    out.close();
    if (!out)
        std::cerr << "veltrane-manual-data: cannot write " << file.string() << "\n";
    return static_cast<bool>(out);
}

void writeCurves(std::ostream& out, const manual::Curves& curves)
{
    for (std::size_t i = 0; i < curves.columns.size(); ++i)
        out << (i > 0 ? "," : "") << curves.columns[i];
    out << "\n";
    char number[32];
    for (const auto& row : curves.rows)
    {
        for (std::size_t i = 0; i < row.size(); ++i)
        {
            std::snprintf(number, sizeof number, "%.7g", row[i]);
            out << (i > 0 ? "," : "") << number;
        }
        out << "\n";
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: veltrane-manual-data FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    const juce::ScopedJuceInitialiser_GUI juce;
    const std::pair<const char*, std::string (*)()> tables[] = {
        { "panel-key.md", manual::panelKey },
        { "controls.md", manual::controlsTable },
        { "programs.md", manual::programsTable },
        { "midi-chart.md", manual::midiChart },
    };
    const std::pair<const char*, manual::Curves (*)()> plots[] = {
        { "oscillators.csv", manual::oscillatorWaves }, { "spectra.csv", manual::oscillatorSpectra },
        { "filter.csv", manual::filterResponses },      { "envelopes.csv", manual::envelopes },
        { "lfo.csv", manual::lfoShapes },               { "glide.csv", manual::glides },
    };
    bool written = true;
    for (const auto& [name, make] : tables)
        written = write(folder / name, [&](std::ostream& out) { out << make(); }) && written;
    for (const auto& [name, make] : plots)
        written = write(folder / name, [&](std::ostream& out) { writeCurves(out, make()); }) && written;
    return written ? 0 : 1;
}
