// Draws the front-panel picture, resources/front-panel.png, from the panel
// layout the editor uses, so every printed knob sits under its pointer:
//
//     build/resources/veltrane-draw-front-panel resources/front-panel.png
//
// With --callouts it draws the player's manual's annotated picture instead:
// the same panel with a numbered disc by each control and on the display.
//
// The picture is 2164 x 727 pixels, 8-bit RGB; everything is drawn in panel
// units (2048 x 688) and stretched to that size, as the editor stretches it
// back over the panel.
#include "editor/PanelLayout.h"
#include "editor/PanelLook.h"
#include "editor/PrintedPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
// The picture is about 1.057 times the panel in each direction (2164/2048 and 727/688), so drawing
// in panel units keeps the proportions.
constexpr int pictureWidth = 2164;
constexpr int pictureHeight = 727;
constexpr float pi = juce::MathConstants<float>::pi;
// Ticks on continuous knobs run from -0.76π to +0.76π around straight up, about 137 degrees to
// each side.
constexpr float knobSweep = 0.76f * pi;

const juce::Colour panelTop { 0xff2e3237 };
const juce::Colour panelBottom { 0xff202327 };
const juce::Colour ink { 0xffe9e5da };       // labels, ticks, symbols
const juce::Colour accent { 0xffe8843c };    // section titles, brand line
const juce::Colour frame { 0xff676d74 };     // section outlines
const juce::Colour woodLight { 0xff6b4026 };
const juce::Colour woodDark { 0xff3a2013 };

using panel::PrintedControl;
using panel::Scale;
using panel::Section;

enum class Wave
{
    saw,
    pulse,
    triangle,
    sine
};

// Waveforms by choice index, in each parameter's own order.
constexpr Wave oscWaves[] = { Wave::saw, Wave::pulse, Wave::triangle, Wave::sine };
// Index i matches the pointer's angle table for the same parameter, so the LFO's symbols follow
// its own choice order, not the oscillators'.
constexpr Wave lfoWaves[] = { Wave::sine, Wave::triangle, Wave::pulse, Wave::saw };

const char* const footages[] = { "16'", "8'", "4'", "2'" };
const char* const modes[] = { "BP", "LP", "HP" };
const char* const destinations[] = { "FILTER", "PITCH", "AMP" };
// Left, up and right in polar's convention, for the three-way mode and destination knobs.
constexpr float threeWayAngles[] = { -pi / 2.0f, 0.0f, pi / 2.0f };

juce::Font labelFont(float height)
{
    juce::Font font("DejaVu Sans", "Condensed Bold", height);
    font.setExtraKerningFactor(0.06f);
    return font;
}

// The point at distance radius from the centre in direction angle (0 = up, clockwise).
juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downward, hence the minus: angle 0 points up, π/2 points right, π points
    // down.
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

// Text beside a knob in direction angle, growing away from the knob from
// the point: leftwards on its left, upwards above it, and so on.
void drawTextAt(juce::Graphics& g, const juce::String& text, juce::Point<float> at, float angle, float height)
{
    const auto font = labelFont(height);
    const float w = font.getStringWidthFloat(text) + 2.0f;
    const float across = std::sin(angle);
    const float up = std::cos(angle);
    // The 0.5 thresholds pick the side. At angle π, below the knob, the text is centred across and
    // hangs down from the point. At -π/2 its right edge sits on the point. At 0.76π (sin ≈ 0.68,
    // cos ≈ -0.73) it starts at the point and hangs below it.
    const float left = across < -0.5f ? at.x - w : across > 0.5f ? at.x : at.x - w / 2.0f;
    const float top = up > 0.5f ? at.y - height : up < -0.5f ? at.y : at.y - height / 2.0f;
    g.setFont(font);
    g.drawText(text, juce::Rectangle<float>(left, top, w, height), juce::Justification::centred, false);
}

void drawWave(juce::Graphics& g, Wave wave, juce::Point<float> at)
{
    // Each symbol fits a 24 x 13 box centred on `at`.
    const float w = 24.0f;
    const float h = 13.0f;
    const float left = at.x - w / 2.0f;
    const float top = at.y - h / 2.0f;
    juce::Path path;
    switch (wave)
    {
    case Wave::sine:
        path.startNewSubPath(left, at.y);
        // One full cycle drawn as 24 straight segments.
        for (int i = 1; i <= 24; ++i)
        {
            const float t = static_cast<float>(i) / 24.0f;
            path.lineTo(left + t * w, at.y - std::sin(t * 2.0f * pi) * h / 2.0f);
        }
        break;
    case Wave::triangle:
        path.startNewSubPath(left, at.y + h / 2.0f);
        path.lineTo(left + w / 2.0f, top);
        path.lineTo(left + w, at.y + h / 2.0f);
        break;
    case Wave::pulse:
        // A square wave with equal high and low halves.
        path.startNewSubPath(left, top + h);
        path.lineTo(left, top);
        path.lineTo(left + w / 2.0f, top);
        path.lineTo(left + w / 2.0f, top + h);
        path.lineTo(left + w, top + h);
        path.lineTo(left + w, top);
        break;
    case Wave::saw:
        // Two teeth, each a rising ramp and then a vertical drop.
        path.startNewSubPath(left, top + h);
        path.lineTo(left + w / 2.0f, top);
        path.lineTo(left + w / 2.0f, top + h);
        path.lineTo(left + w, top);
        path.lineTo(left + w, top + h);
        break;
    }
    g.strokePath(path, juce::PathStrokeType(2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawTick(juce::Graphics& g, juce::Point<float> centre, float size, float angle, bool major)
{
    // Ticks start at half the knob size, just outside the skirt at 0.46. Major ticks reach a
    // little farther and are drawn thicker.
    const float inner = size * 0.5f;
    const float outer = size * (major ? 0.575f : 0.55f);
    g.drawLine({ polar(centre, inner, angle), polar(centre, outer, angle) }, major ? 2.6f : 1.8f);
}

// The scale printed around a knob: ticks, symbols or names at the directions
// the knob's pointer takes.
void drawScale(juce::Graphics& g, Scale scale, juce::Point<float> centre, float size)
{
    g.setColour(ink);
    const float textRadius = size * 0.6f;
    // Symbols sit farther out than text because each one is 24 units wide and centred on its
    // point.
    const float symbolRadius = size * 0.72f;
    switch (scale)
    {
    case Scale::unipolar:
    case Scale::bipolar:
    case Scale::memory:
    {
        // Eleven ticks from -sweep to +sweep, with majors at both ends and at the top (i = 0, 5,
        // 10).
        const float sweep = scale == Scale::memory ? 2.4f : knobSweep;
        for (int i = 0; i <= 10; ++i)
            drawTick(g, centre, size, -sweep + sweep * static_cast<float>(i) / 5.0f, i % 5 == 0);
        if (scale == Scale::bipolar)
        {
            // A true minus sign rather than a hyphen, placed at the anticlockwise end.
            drawTextAt(g, juce::String::fromUTF8("\u2212"), polar(centre, size * 0.64f, -sweep), -sweep, 16.0f);
            drawTextAt(g, "+", polar(centre, size * 0.64f, sweep), sweep, 16.0f);
        }
        break;
    }
    case Scale::oscWave:
    case Scale::lfoWave:
        for (std::size_t i = 0; i < 4; ++i)
        {
            // The angles come from the same tables the pointer uses, so each symbol lines up with
            // the pointer's position for that choice.
            const bool osc = scale == Scale::oscWave;
            const float angle = osc ? pointer::waveAngles[i] : pointer::lfoWaveAngles[i];
            drawTick(g, centre, size, angle, true);
            drawWave(g, osc ? oscWaves[i] : lfoWaves[i], polar(centre, symbolRadius, angle));
        }
        break;
    case Scale::footage:
        for (std::size_t i = 0; i < 4; ++i)
        {
            drawTick(g, centre, size, pointer::rangeAngles[i], true);
            drawTextAt(g, footages[i], polar(centre, textRadius, pointer::rangeAngles[i]), pointer::rangeAngles[i], 16.0f);
        }
        break;
    case Scale::mode:
    case Scale::lfoDest:
        for (std::size_t i = 0; i < 3; ++i)
        {
            drawTick(g, centre, size, threeWayAngles[i], true);
            const char* name = scale == Scale::mode ? modes[i] : destinations[i];
            drawTextAt(g, name, polar(centre, textRadius, threeWayAngles[i]), threeWayAngles[i], 14.0f);
        }
        break;
    }
}

// A printed knob: shadow, knurled skirt, dark cap and a brushed metal insert.
// The editor draws the pointer over the cap.
void drawKnob(juce::Graphics& g, juce::Point<float> c, float size)
{
    const float skirt = size * 0.46f;
    const float cap = size * 0.40f;
    const float insert = size * 0.11f;
    auto circle = [c](float r) { return juce::Rectangle<float>(c.x - r, c.y - r, 2.0f * r, 2.0f * r); };

    juce::Path outline;
    outline.addEllipse(circle(skirt));
    // The shadow is drawn first so the skirt covers all of it except the offset edge.
    juce::DropShadow(juce::Colours::black.withAlpha(0.7f), 14, { 3, 6 }).drawForPath(g, outline);

    // Lit from the top: the gradient runs from light at the skirt's top to dark at its bottom.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3b4046), c.x, c.y - skirt, juce::Colour(0xff111315), c.x,
                                           c.y + skirt, false));
    g.fillEllipse(circle(skirt));
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    // 60 radial knurl lines, kept between just outside the cap and just inside the skirt's edge.
    for (int i = 0; i < 60; ++i)
    {
        const float a = 2.0f * pi * static_cast<float>(i) / 60.0f;
        g.drawLine({ polar(c, cap + 1.5f, a), polar(c, skirt - 0.5f, a) }, 1.2f);
    }
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawEllipse(circle(skirt - 0.5f), 1.0f);

    // A diagonal gradient, lighter toward the upper left, so the cap's light matches the skirt's.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff41474e), c.x - cap * 0.6f, c.y - cap * 0.8f,
                                           juce::Colour(0xff17191c), c.x + cap * 0.6f, c.y + cap * 0.9f, false));
    g.fillEllipse(circle(cap));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawEllipse(circle(cap), 1.4f);
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    g.drawEllipse(circle(cap - 2.0f), 1.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffc9ced3), c.x - insert, c.y - insert,
                                           juce::Colour(0xff7d848b), c.x + insert, c.y + insert, false));
    g.fillEllipse(circle(insert));
}

// A section outline with its title set into the top edge.
void drawSection(juce::Graphics& g, const Section& section)
{
    const auto& b = section.box;
    const float left = static_cast<float>(b.x);
    const float top = static_cast<float>(b.y);
    const float right = left + static_cast<float>(b.w);
    const float bottom = top + static_cast<float>(b.h);
    const float corner = 10.0f;

    juce::Path path;
    // A section without a title gets a closed rounded outline.
    if (section.title == nullptr)
    {
        path.addRoundedRectangle(left, top, right - left, bottom - top, corner);
    }
    else
    {
        auto font = labelFont(17.0f);
        font.setExtraKerningFactor(0.16f);
        const float titleWidth = font.getStringWidthFloat(section.title);
        const float middle = (left + right) / 2.0f;
        // The gap in the top edge is the title's width plus 12 units on each side.
        const float gapLeft = middle - titleWidth / 2.0f - 12.0f;
        const float gapRight = middle + titleWidth / 2.0f + 12.0f;
        g.setColour(accent);
        g.setFont(font);
        // The title's 24-unit box is centred on the top edge, so the text sits across the line.
        g.drawText(section.title, juce::Rectangle<float>(gapLeft, top - 12.0f, gapRight - gapLeft, 24.0f),
                   juce::Justification::centred, false);

        // The path starts at the gap's right end, runs clockwise around all four corners and stops
        // at the gap's left end, leaving the top edge open under the title.
        path.startNewSubPath(gapRight, top);
        path.lineTo(right - corner, top);
        path.quadraticTo(right, top, right, top + corner);
        path.lineTo(right, bottom - corner);
        path.quadraticTo(right, bottom, right - corner, bottom);
        path.lineTo(left + corner, bottom);
        path.quadraticTo(left, bottom, left, bottom - corner);
        path.lineTo(left, top + corner);
        path.quadraticTo(left, top, left + corner, top);
        path.lineTo(gapLeft, top);
    }
    g.setColour(frame);
    g.strokePath(path, juce::PathStrokeType(2.0f));
}

void drawFace(juce::Graphics& g)
{
    const float w = static_cast<float>(panel::width);
    const float h = static_cast<float>(panel::height);
    g.setGradientFill(juce::ColourGradient(panelTop, 0.0f, 0.0f, panelBottom, 0.0f, h, false));
    g.fillRect(0.0f, 0.0f, w, h);

    // Fine horizontal brushing; a fixed seed keeps the picture reproducible.
    juce::Random random(2048);
    for (int y = 0; y < panel::height; ++y)
    {
        // One full-width line per panel row, with an alpha between 0 and 0.03.
        g.setColour(juce::Colours::white.withAlpha(random.nextFloat() * 0.03f));
        g.fillRect(0.0f, static_cast<float>(y), w, 1.0f);
    }

    // Wooden end cheeks.
    const float cheek = 20.0f;
    // Cheeks are 20 units wide at each end of the panel.
    for (const float x : { 0.0f, w - cheek })
    {
        g.setGradientFill(juce::ColourGradient(woodLight, x, 0.0f, woodDark, x + cheek, 0.0f, false));
        g.fillRect(x, 0.0f, cheek, h);
        for (int i = 0; i < 9; ++i)
        {
            g.setColour(woodDark.darker(0.4f).withAlpha(0.25f + random.nextFloat() * 0.3f));
            const float gx = x + 1.0f + random.nextFloat() * (cheek - 2.0f);
            g.drawLine(gx, 0.0f, gx + random.nextFloat() * 2.0f - 1.0f, h, 0.8f + random.nextFloat());
        }
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        // The seam goes on each cheek's inner edge: x = 20 for the left cheek and x = w - 20 for
        // the right.
        g.drawLine(x == 0.0f ? cheek : x, 0.0f, x == 0.0f ? cheek : x, h, 1.5f);
    }
}

void drawHeader(juce::Graphics& g)
{
    juce::Font brand("DejaVu Sans", "Bold", 42.0f);
    brand.setExtraKerningFactor(0.22f);
    g.setColour(ink);
    g.setFont(brand);
    // The header is placed at fixed panel coordinates, not from the layout.
    g.drawText("VELTRANE", juce::Rectangle<float>(44.0f, 16.0f, 400.0f, 50.0f), juce::Justification::centredLeft, false);

    auto subtitle = labelFont(17.0f);
    subtitle.setExtraKerningFactor(0.2f);
    g.setFont(subtitle);
    g.setColour(accent);
    g.drawText("MONOPHONIC BASS SYNTHESIZER", juce::Rectangle<float>(1400.0f, 28.0f, 610.0f, 30.0f),
               juce::Justification::centredRight, false);
    g.fillRect(44.0f, 68.0f, 330.0f, 3.0f);
}

// The display window, recessed into its plate, with a note on how the
// Memory section edits the control last touched.
void drawDisplay(juce::Graphics& g)
{
    const auto& d = panel::displayWindow;
    const juce::Rectangle<float> window(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w),
                                        static_cast<float>(d.h));
    g.setColour(juce::Colour(0xff17191b));
    // A plate 6 units wider on every side, then the window inside it.
    g.fillRoundedRectangle(window.expanded(6.0f), 8.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0a1116), window.getX(), window.getY(),
                                           juce::Colour(0xff04070a), window.getX(), window.getBottom(), false));
    g.fillRoundedRectangle(window, 5.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(window, 5.0f, 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(window.expanded(6.0f), 8.0f, 1.0f);

    g.setColour(ink.withAlpha(0.8f));
    g.setFont(labelFont(13.0f));
    const char* const note[] = { "TOUCH A CONTROL,", "THEN TURN MEMORY", "VALUE TO EDIT IT" };
    for (int i = 0; i < 3; ++i)
        g.drawText(note[i], juce::Rectangle<float>(548.0f, 350.0f + 22.0f * static_cast<float>(i), 130.0f, 20.0f),
                   juce::Justification::centredLeft, false);
}

void drawControls(juce::Graphics& g)
{
    for (const auto& control : panel::printedControls)
    {
        // placeOf is not null here, because main stops before drawing unless everyKnobPrinted
        // holds.
        const auto* place = panel::placeOf(control.id);
        const juce::Point<float> centre(static_cast<float>(place->x), static_cast<float>(place->y));
        const auto size = static_cast<float>(place->size);
        // The scale is drawn before the knob so the knob's shadow falls over the scale's inner
        // ends.
        drawScale(g, control.scale, centre, size);
        drawKnob(g, centre, size);
        g.setColour(ink);
        // Angle π makes the label hang below the point, centred under the knob.
        drawTextAt(g, control.label, { centre.x, centre.y + size * 0.62f + 2.0f }, pi, 15.0f);
    }
}

// A numbered disc up and to the left of a control, clear of its knob cap.
void drawCallout(juce::Graphics& g, int number, juce::Point<float> at)
{
    const float radius = 19.0f;
    // The disc has radius 19 and a shadow offset 2 units down and to the right.
    const auto disc = juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(at);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(disc.translated(2.0f, 2.0f));
    g.setColour(accent);
    g.fillEllipse(disc);
    g.setColour(juce::Colours::black);
    g.drawEllipse(disc, 2.0f);
    g.setFont(juce::Font("DejaVu Sans", "Bold", 22.0f));
    g.drawText(juce::String(number), disc, juce::Justification::centred, false);
}

void drawCallouts(juce::Graphics& g)
{
    // Numbers follow the order of printedControls, starting at 1.
    int number = 1;
    for (const auto& control : panel::printedControls)
    {
        const auto* place = panel::placeOf(control.id);
        const float reach = static_cast<float>(place->size) * 0.5f;
        // The disc is centred half the knob size up and half to the left of the knob's centre.
        drawCallout(g, number++, { static_cast<float>(place->x) - reach, static_cast<float>(place->y) - reach });
    }
    const auto& d = panel::displayWindow;
    // The display's disc sits 24 units in from the window's top-right corner.
    drawCallout(g, panel::displayCallout, { static_cast<float>(d.x + d.w - 24), static_cast<float>(d.y + 24) });
}

// Checks both directions: every knob in the layout has a printed control with the same ID, and
// every printed control has a place in the layout.
bool everyKnobPrinted()
{
    for (const auto& place : panel::knobs)
        if (std::none_of(std::begin(panel::printedControls), std::end(panel::printedControls),
                         [&](const PrintedControl& c) { return juce::String(c.id) == place.id; }))
            return false;
    return std::all_of(std::begin(panel::printedControls), std::end(panel::printedControls),
                       [](const PrintedControl& c) { return panel::placeOf(c.id) != nullptr; });
}
} // namespace

int main(int argc, char** argv)
{
    // --callouts is taken only as the first of exactly two arguments; the output path is always
    // the last argument.
    const bool callouts = argc == 3 && juce::String(argv[1]) == "--callouts";
    if (argc != 2 && !callouts)
    {
        std::cerr << "usage: veltrane-draw-front-panel [--callouts] OUTPUT.png\n";
        // Exit code 2 means a usage error; 1 means a layout mismatch or a write failure.
        return 2;
    }
    const char* output = argv[argc - 1];
    if (!everyKnobPrinted())
    {
        std::cerr << "the printed controls and the panel's knobs differ\n";
        return 1;
    }

    // The GUI initialiser must exist before images and fonts are used.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image picture(juce::Image::RGB, pictureWidth, pictureHeight, true);
    {
        // The Graphics object lives in its own scope, so it is destroyed, and drawing has
        // finished, before the image is written.
        juce::Graphics g(picture);
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(pictureWidth) / panel::width,
                                                    static_cast<float>(pictureHeight) / panel::height));
        drawFace(g);
        drawHeader(g);
        // Sections are drawn after the face and header and before the controls, so outlines and
        // titles lie under the knobs.
        for (const auto& section : panel::sections)
            drawSection(g, section);
        drawDisplay(g);
        drawControls(g);
        if (callouts)
            drawCallouts(g);
    }

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(output);
    // JUCE's FileOutputStream writes at the end of an existing file, so the old picture is deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(picture, out))
    {
        std::cerr << "cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
