#pragma once

// The front panel in panel units: a space 2048 wide and 688 high that the
// window scales uniformly by its width / 2048. The picture, the knobs laid
// over it and the display text all share these coordinates.
namespace panel
{
constexpr int width = 2048;
constexpr int height = 688;

// The window as it first opens, in pixels: the picture 1440 wide and the
// strip below it. A host may ask a plug-in's size before opening it.
constexpr int openingWidth = 1440;
constexpr int openingHeight = 531;

// A knob centred on a control printed on the picture. Waveform knobs step
// between the symbols printed around them.
struct KnobPlace
{
    const char* id;
    int x;
    int y;
    int size;
    bool wave;
};

// The parameter knobs over the picture, in creation order.
inline constexpr KnobPlace knobs[] = {
    { "volume", 120, 205, 104, false },   // Master
    { "tune1", 320, 210, 100, false },    // Oscillator 1
    { "range1", 458, 210, 100, false },
    { "wave1", 600, 210, 100, true },
    { "tune2", 780, 210, 100, false },    // Oscillator 2
    { "range2", 920, 210, 100, false },
    { "wave2", 1072, 210, 100, true },
    { "detune", 835, 370, 88, false },
    { "level1", 1260, 185, 92, false },   // Mixer
    { "level2", 1427, 185, 92, false },
    { "sub", 1260, 350, 92, false },
    { "noise", 1427, 350, 92, false },
    { "cutoff", 1620, 195, 100, false },  // Filter
    { "res", 1780, 195, 100, false },
    { "env", 1930, 195, 100, false },
    { "filtermode", 1680, 375, 88, false },
    { "keytrack", 1895, 375, 88, false },
    { "attack", 105, 578, 88, false },    // Amp envelope
    { "decay", 233, 578, 88, false },
    { "sustain", 360, 578, 88, false },
    { "release", 487, 578, 88, false },
    { "fa", 640, 578, 88, false },        // Filter envelope
    { "fd", 766, 578, 88, false },
    { "fs", 891, 578, 88, false },
    { "fr", 1018, 578, 88, false },
    { "rate", 1170, 578, 88, false },     // LFO
    { "lfodepth", 1295, 578, 88, false },
    { "lfowave", 1438, 578, 88, false },
    { "lfodest", 1605, 578, 88, false },
};

// The Memory section's two knobs, which belong to no parameter.
inline constexpr KnobPlace memorySelect { "memorySelect", 1798, 578, 88, false };
inline constexpr KnobPlace memoryValue { "memoryValue", 1940, 578, 88, false };

// Parameters without a printed control: a fold-out grid below the picture.
inline constexpr const char* additionalKnobs[] = {
    "mix", "semi", "pw", "ring", "pitch", "filtermod", "pwm",
    "drive", "chorus", "glide", "tempo", "slope", "sync", "arp",
};
constexpr int additionalKnobSize = 70;

struct Box
{
    int x;
    int y;
    int w;
    int h;
};

// The display's three text lines: program name, selected parameter, version.
inline constexpr Box displayLines[] = { { 70, 330, 450, 32 }, { 70, 368, 450, 28 }, { 70, 401, 450, 20 } };

// The dark window printed around the display lines.
inline constexpr Box displayWindow { 58, 320, 474, 112 };
} // namespace panel
