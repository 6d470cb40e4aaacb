/*
 * Draws each knob for PanelLook: drawRotarySlider asks pointer::angle for a direction, then
 * strokes a pointer outward from the knob's centre, adding a disc of its own only when the "panel"
 * property is false.
 */
#include "PanelLook.h"

#include <cmath>

namespace pointer
{
float angle(const juce::NamedValueSet& properties, double value, float sliderPos, float rotaryStartAngle,
            float rotaryEndAngle)
{
    // Linear across the sweep: sliderPos 0.5 between 2π − 0.76π and 2π + 0.76π gives 2π, straight
    // up.
    float result = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // Rounds the value, then clamps it to 0..3 to index the four-entry tables; 2.6 gives 3, and 7
    // also gives 3.
    const auto step = static_cast<std::size_t>(juce::jlimit(0.0, 3.0, std::round(value)));
    if (properties["wave"])
        result = waveAngles[step];
    if (properties["lfoWave"])
        result = lfoWaveAngles[step];
    if (properties["range"])
        result = rangeAngles[step];
    return result;
}
} // namespace pointer

void PanelLook::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const bool onPicture = slider.getProperties()["panel"];
    const float cx = static_cast<float>(x) + static_cast<float>(width) * 0.5f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) * 0.5f;
    // r is 39% of the smaller side, so a 100-pixel knob gets r = 39.
    const float r = static_cast<float>(juce::jmin(width, height)) * 0.39f;

    if (!onPicture)
    {
        const juce::Rectangle<float> disc(cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour(juce::Colour(0xff202b34));
        g.fillEllipse(disc);
        g.setColour(juce::Colour(0xff477185));
        g.drawEllipse(disc, 1.5f);
    }

    const float a = pointer::angle(slider.getProperties(), slider.getValue(), sliderPos, rotaryStartAngle,
                                   rotaryEndAngle);
    const float sa = std::sin(a);
    const float ca = std::cos(a);
    // Angle 0 points up and turns clockwise, and screen y grows downward, so x adds sin while y
    // subtracts cos; the stroke runs from 0.38r to 0.88r.
    const juce::Line<float> line(cx + 0.38f * r * sa, cy - 0.38f * r * ca, cx + 0.88f * r * sa, cy - 0.88f * r * ca);

    // A wide, faint stroke under the narrow, bright one makes the glow.
    g.setColour(juce::Colour(0xff53c9ff).withAlpha(0.18f));
    g.drawLine(line, 8.0f);
    g.setColour(juce::Colour(0xffa0e6ff));
    g.drawLine(line, 3.5f);
    g.fillEllipse(cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
}
