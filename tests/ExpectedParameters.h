/*
 * A table of the parameters a host should see, in host order. Each row holds the id, the
 * host-visible name, the plain range, the step interval, the skew, the plain default and the text
 * shown at that default. The processor tests and the plug-in wrapper tests check against the same
 * rows. Declaring the array inline lets every test file that includes this header share one
 * definition.
 */
#pragma once

// The parameter set in host order, as a host sees it: what the processor's
// own tests and the tests through the plug-in wrappers both hold it to.
namespace expected
{
// One parameter as a host sees it. minimum and maximum bound the plain value, interval is its
// step, and a skew of 1 maps the range linearly.
struct Row
{
    const char* id;
    const char* name;
    // The default text follows the interval in these rows. Steps of 0.001 show three decimals
    // ("0.500"). Numeric steps of 1 show whole numbers, so cutoff shows "1800" and tempo "120".
    // Choice parameters, such as wave1 spanning 0..3, show a name ("Saw").
    float minimum, maximum, interval, skew, defaultValue;
    const char* defaultText;
};

inline const Row parameters[] = {
    { "mix", "OSC level", 0, 1, 0.001f, 1, 0.5f, "0.500" },
    { "detune", "OSC2 detune cents", -50, 50, 0.001f, 1, 7, "7.000" },
    { "semi", "OSC2 semitones", -12, 12, 0.001f, 1, 0, "0.000" },
    { "pw", "Pulse width", 0.05f, 0.95f, 0.001f, 1, 0.5f, "0.500" },
    { "sub", "Sub oscillator", 0, 1, 0.001f, 1, 0.25f, "0.250" },
    { "noise", "Noise", 0, 1, 0.001f, 1, 0, "0.000" },
    { "ring", "Ring modulation", 0, 1, 0.001f, 1, 0, "0.000" },
    { "cutoff", "Filter Hz", 20, 18000, 1, 0.3f, 1800, "1800" },
    { "res", "Resonance", 0, 1, 0.001f, 1, 0.25f, "0.250" },
    { "env", "Filter envelope octaves", -6, 6, 0.001f, 1, 2, "2.000" },
    { "attack", "Amp attack sec", 0.001f, 5, 0.001f, 0.3f, 0.005f, "0.005" },
    { "decay", "Amp decay sec", 0.005f, 5, 0.001f, 0.4f, 0.25f, "0.250" },
    { "sustain", "Amp sustain", 0, 1, 0.001f, 1, 0.6f, "0.600" },
    { "release", "Amp release sec", 0.005f, 8, 0.001f, 0.4f, 0.25f, "0.250" },
    { "fa", "Filter attack sec", 0.001f, 5, 0.001f, 0.3f, 0.01f, "0.010" },
    { "fd", "Filter decay sec", 0.005f, 5, 0.001f, 0.4f, 0.3f, "0.300" },
    { "fs", "Filter sustain", 0, 1, 0.001f, 1, 0.2f, "0.200" },
    { "fr", "Filter release sec", 0.005f, 8, 0.001f, 0.4f, 0.3f, "0.300" },
    { "rate", "LFO rate Hz", 0.05f, 30, 0.001f, 0.4f, 3, "3.000" },
    { "pitch", "LFO pitch semitones", 0, 2, 0.001f, 1, 0, "0.000" },
    { "filtermod", "LFO filter octaves", 0, 4, 0.001f, 1, 0, "0.000" },
    { "pwm", "LFO pulse width", 0, 1, 0.001f, 1, 0, "0.000" },
    { "drive", "Drive", 1, 12, 0.001f, 0.5f, 1, "1.000" },
    { "chorus", "Chorus mix", 0, 1, 0.001f, 1, 0.18f, "0.180" },
    { "glide", "Glide sec", 0, 2, 0.001f, 0.4f, 0.025f, "0.025" },
    { "volume", "Output gain", 0, 1, 0.001f, 1, 0.22f, "0.220" },
    { "tempo", "Arp tempo BPM", 20, 300, 1, 1, 120, "120" },
    { "wave1", "OSC 1", 0, 3, 1, 1, 0, "Saw" },
    { "wave2", "OSC 2", 0, 3, 1, 1, 1, "Pulse" },
    { "slope", "Filter slope", 0, 1, 1, 1, 1, "24 dB" },
    { "sync", "OSC sync", 0, 1, 1, 1, 0, "Sync off" },
    { "arp", "Arpeggiator", 0, 1, 1, 1, 0, "Arp off" },
    { "tune1", "OSC1 tune semitones", -24, 24, 0.001f, 1, 0, "0.000" },
    { "tune2", "OSC2 tune semitones", -24, 24, 0.001f, 1, 0, "0.000" },
    { "level1", "OSC1 level", 0, 1, 0.001f, 1, 1, "1.000" },
    { "level2", "OSC2 level", 0, 1, 0.001f, 1, 1, "1.000" },
    { "keytrack", "Key tracking", -0.5f, 0.5f, 0.001f, 1, 0, "0.000" },
    { "lfodepth", "LFO depth", 0, 1, 0.001f, 1, 0, "0.000" },
    { "range1", "OSC1 range", 0, 3, 1, 1, 1, "8 ft" },
    { "range2", "OSC2 range", 0, 3, 1, 1, 1, "8 ft" },
    { "filtermode", "Filter mode", 0, 2, 1, 1, 1, "LP" },
    { "lfowave", "LFO waveform", 0, 3, 1, 1, 0, "Sine" },
    { "lfodest", "LFO destination", 0, 2, 1, 1, 1, "OSC pitch" },
};
} // namespace expected
