#pragma once

#include <string>
#include <vector>

// What the player's manual shows of the instrument, taken from the instrument
// itself: tables from its parameter, panel and program data and from what its
// MIDI handling answers; numbers for the plots from its engine.
namespace manual
{
// Markdown tables, spliced into the manual's pages.
std::string panelKey();
std::string controlsTable();
std::string programsTable();
std::string midiChart();

// One plot's numbers: named columns, one row per point.
struct Curves
{
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;
};

Curves oscillatorWaves();
Curves oscillatorSpectra();
Curves filterResponses();
Curves envelopes();
Curves lfoShapes();
Curves glides();
} // namespace manual
