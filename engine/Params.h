#pragma once

namespace veltrane
{
// One block's worth of parameter values, named after the parameter IDs.
// Continuous values stay single precision and are widened where they enter
// the signal path; choices arrive as indices, the two switches as bools.
struct Params
{
    float cutoff = 1800.0f;
    float res = 0.25f;
    float mix = 0.5f;
    float sub = 0.25f;
    float noise = 0.0f;
    float ring = 0.0f;
    float detune = 7.0f;
    float semi = 0.0f;
    float pw = 0.5f;
    float attack = 0.005f;
    float decay = 0.25f;
    float sustain = 0.6f;
    float release = 0.25f;
    float env = 2.0f;
    float fa = 0.01f;
    float fd = 0.3f;
    float fs = 0.2f;
    float fr = 0.3f;
    float rate = 3.0f;
    float pitch = 0.0f;
    float filtermod = 0.0f;
    float pwm = 0.0f;
    float drive = 1.0f;
    float chorus = 0.18f;
    float volume = 0.22f;
    float glide = 0.025f;
    float tempo = 120.0f;
    float tune1 = 0.0f;
    float tune2 = 0.0f;
    float level1 = 1.0f;
    float level2 = 1.0f;
    float keytrack = 0.0f;
    float lfodepth = 0.0f;

    int range1 = 1;     // 0 = 16 ft, 1 = 8 ft, 2 = 4 ft, 3 = 2 ft
    int range2 = 1;
    int lfowave = 0;    // 0 sine, 1 triangle, 2 pulse, 3 saw
    int lfodest = 1;    // 0 filter, 1 oscillator pitch, 2 amplitude
    int filtermode = 1; // 0 band-pass, 1 low-pass, 2 high-pass
    int wave1 = 0;      // 0 saw, 1 pulse, 2 triangle, 3 sine
    int wave2 = 1;
    int slope = 1;      // 0 = 12 dB, 1 = 24 dB

    bool sync = false;
    bool arp = false;
};

namespace LfoDest
{
constexpr int filter = 0, pitch = 1, amplitude = 2;
}
} // namespace veltrane
