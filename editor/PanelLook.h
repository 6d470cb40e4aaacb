#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Draws every knob: over the picture only a glowing pointer on the printed
// knob, elsewhere a small knob of its own.
class PanelLook : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// Pointer directions (radians, 0 = up, clockwise) of the stepped knobs by
// choice index, aimed at the symbols printed around them. Both waveform
// orders put sine upper left, triangle up, pulse upper right, saw lower right.
namespace pointer
{
inline constexpr std::array<float, 4> waveAngles { 2.15f, 0.85f, 0.0f, -0.65f };    // Saw, Pulse, Triangle, Sine
inline constexpr std::array<float, 4> lfoWaveAngles { -0.65f, 0.0f, 0.85f, 2.15f }; // Sine, Triangle, Pulse, Saw
inline constexpr std::array<float, 4> rangeAngles { -2.3f, 0.0f, 1.2f, 2.3f };     // 16', 8', 4', 2'

// The direction a knob points in: its rotary position, unless its properties
// ("wave", "lfoWave", "range", the later overriding the earlier) make it a
// stepped knob, which points at the symbol of its value rounded to 0..3.
float angle(const juce::NamedValueSet& properties, double value, float sliderPos, float rotaryStartAngle,
            float rotaryEndAngle);
} // namespace pointer
