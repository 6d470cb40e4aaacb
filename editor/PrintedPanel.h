#pragma once

#include "PanelLayout.h"

#include <cstring>
#include <iterator>

// What the front-panel picture prints around the knobs: each control's label
// and scale, and the sections framing them. The picture is drawn from it, and
// the player's manual names the controls by it.
namespace panel
{
enum class Scale
{
    unipolar,  // ticks, no end marks
    bipolar,   // ticks with - and + at the ends
    oscWave,   // waveform symbols, oscillator order
    lfoWave,   // waveform symbols, LFO order
    footage,   // 16' 8' 4' 2'
    mode,      // BP LP HP
    lfoDest,   // FILTER PITCH AMP
    memory,    // ticks over the Memory knobs' sweep
};

struct PrintedControl
{
    const char* id;
    const char* label;
    Scale scale;
};

inline constexpr PrintedControl printedControls[] = {
    { "volume", "VOLUME", Scale::unipolar },
    { "tune1", "TUNE", Scale::bipolar },
    { "range1", "RANGE", Scale::footage },
    { "wave1", "WAVE", Scale::oscWave },
    { "tune2", "TUNE", Scale::bipolar },
    { "range2", "RANGE", Scale::footage },
    { "wave2", "WAVE", Scale::oscWave },
    { "detune", "DETUNE", Scale::bipolar },
    { "level1", "OSC 1", Scale::unipolar },
    { "level2", "OSC 2", Scale::unipolar },
    { "sub", "SUB", Scale::unipolar },
    { "noise", "NOISE", Scale::unipolar },
    { "cutoff", "FREQUENCY", Scale::unipolar },
    { "res", "RESONANCE", Scale::unipolar },
    { "env", "ENV DEPTH", Scale::bipolar },
    { "filtermode", "MODE", Scale::mode },
    { "keytrack", "KEY TRACK", Scale::bipolar },
    { "attack", "ATTACK", Scale::unipolar },
    { "decay", "DECAY", Scale::unipolar },
    { "sustain", "SUSTAIN", Scale::unipolar },
    { "release", "RELEASE", Scale::unipolar },
    { "fa", "ATTACK", Scale::unipolar },
    { "fd", "DECAY", Scale::unipolar },
    { "fs", "SUSTAIN", Scale::unipolar },
    { "fr", "RELEASE", Scale::unipolar },
    { "rate", "RATE", Scale::unipolar },
    { "lfodepth", "DEPTH", Scale::unipolar },
    { "lfowave", "WAVE", Scale::lfoWave },
    { "lfodest", "DESTINATION", Scale::lfoDest },
    { "memorySelect", "SELECT", Scale::memory },
    { "memoryValue", "VALUE", Scale::memory },
};

struct Section
{
    const char* title; // none for the display plate
    panel::Box box;
};

inline constexpr Section sections[] = {
    { "MASTER", { 34, 86, 172, 214 } },
    { "OSCILLATOR 1", { 218, 86, 468, 214 } },
    { nullptr, { 34, 312, 652, 140 } },
    { "OSCILLATOR 2", { 698, 86, 470, 366 } },
    { "MIXER", { 1180, 86, 328, 366 } },
    { "FILTER", { 1520, 86, 494, 366 } },
    { "AMP ENVELOPE", { 34, 464, 526, 216 } },
    { "FILTER ENVELOPE", { 572, 464, 512, 216 } },
    { "LFO", { 1096, 464, 612, 216 } },
    { "MEMORY", { 1720, 464, 294, 216 } },
};

// The manual's annotated picture numbers the printed controls from 1 in the
// order above, then the display.
inline constexpr int displayCallout = static_cast<int>(std::size(printedControls)) + 1;

// The knob a printed control sits under, the Memory knobs included; none
// for an ID without one.
inline const KnobPlace* placeOf(const char* id)
{
    for (const auto* place : { &memorySelect, &memoryValue })
        if (std::strcmp(place->id, id) == 0)
            return place;
    for (const auto& place : knobs)
        if (std::strcmp(place.id, id) == 0)
            return &place;
    return nullptr;
}

// The section whose frame holds the point, or none.
inline const Section* sectionAt(int x, int y)
{
    for (const auto& section : sections)
        if (x >= section.box.x && x < section.box.x + section.box.w && y >= section.box.y
            && y < section.box.y + section.box.h)
            return &section;
    return nullptr;
}
} // namespace panel
