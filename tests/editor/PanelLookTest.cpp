/*
 * Tests the editor's knob drawing and the bundled front-panel picture. pointer::angle is checked
 * two ways: knobs tagged wave, lfoWave or range point at fixed angles chosen by their value, while
 * other knobs turn with their slider position across the rotary range. PanelLook::drawRotarySlider
 * is rendered into small images and sampled pixel by pixel to see where it paints a disc.
 * PanelKnob must call onSelect once per hover, click or focus. The embedded PNG is checked by
 * resource name and header, and by brightness at the places panel layout gives for knobs and
 * display lines.
 */
#include "editor/PanelKnob.h"
#include "editor/PanelLayout.h"
#include "editor/PanelLook.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include "EditorFixture.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float up = 2.0f * pi; // how the editor centres its sweeps

// Each listed name becomes a property set to true, which is how the tests tag a slider as wave,
// range, panel and so on; an empty list gives a slider with no tags.
juce::NamedValueSet properties(std::initializer_list<const char*> set)
{
    juce::NamedValueSet result;
    for (const char* name : set)
        result.set(name, true);
    return result;
}

// One stepped-knob expectation: the tags, the parameter value, the slider position and rotary
// range handed to pointer::angle, and the exact angle it must return.
struct AngleCase
{
    std::initializer_list<const char*> set;
    double value;
    float sliderPos, start, end;
    float expected;
};

// Same direction, whichever turn it is expressed in.
void expectSameDirection(float a, float b)
{
    // Comparing sine and cosine rather than the angles makes 2π + x and x count as equal, since
    // the rotary range here sits around 2π.
    EXPECT_NEAR(std::sin(a), std::sin(b), 1e-5f);
    EXPECT_NEAR(std::cos(a), std::cos(b), 1e-5f);
}
} // namespace

TEST(PanelLook, SteppedKnobsPointAtTheirPrintedSymbols)
{
    // sweep is about 2.39 rad, so each rotary range runs from about 3.90 to 8.67 rad. The expected
    // angles (2.15, 0.85, …) are fixed values near zero that the slider position does not move, so
    // stepped knobs do not follow the range.
    const float sweep = 0.76f * pi;
    const AngleCase cases[] = {
        { { "wave" }, 0, 0.0f, up - sweep, up + sweep, 2.15f },     // Saw
        { { "wave" }, 1, 0.33f, up - sweep, up + sweep, 0.85f },    // Pulse
        { { "wave" }, 2, 0.67f, up - sweep, up + sweep, 0.0f },     // Triangle
        { { "wave" }, 3, 1.0f, up - sweep, up + sweep, -0.65f },    // Sine
        { { "lfoWave" }, 0, 0.0f, up - sweep, up + sweep, -0.65f }, // Sine
        { { "lfoWave" }, 3, 1.0f, up - sweep, up + sweep, 2.15f },  // Saw
        { { "range" }, 0, 0.0f, up - sweep, up + sweep, -2.3f },    // 16 ft
        { { "range" }, 2, 0.67f, up - sweep, up + sweep, 1.2f },    // 4 ft
        // Values outside 0..3 clamp; halves round away from zero.
        { { "wave" }, -1, 0.0f, up - sweep, up + sweep, 2.15f },
        { { "wave" }, 7, 1.0f, up - sweep, up + sweep, -0.65f },
        { { "range" }, 2.5, 0.8f, up - sweep, up + sweep, 2.3f },
        { { "range" }, 1.49, 0.5f, up - sweep, up + sweep, 0.0f },
        { { "lfoWave" }, -0.4, 0.0f, up - sweep, up + sweep, -0.65f },
        // Later properties win.
        { { "wave", "range" }, 2, 0.67f, up - sweep, up + sweep, 1.2f },
        { { "wave", "lfoWave" }, 0, 0.0f, up - sweep, up + sweep, -0.65f },
    };
    for (const auto& c : cases)
    {
        // Only the first tag is traced, which is enough to tell the cases apart together with the
        // value.
        SCOPED_TRACE(testing::Message() << *c.set.begin() << " at " << c.value);
        // EXPECT_FLOAT_EQ allows only a few units in the last place, so stepped angles must come
        // back as exact table values.
        EXPECT_FLOAT_EQ(pointer::angle(properties(c.set), c.value, c.sliderPos, c.start, c.end), c.expected);
    }
}

TEST(PanelLook, OtherKnobsFollowTheirRotaryRange)
{
    // A three-way switch: BP left, LP up, HP right.
    const float start = up - pi / 2.0f;
    const float end = up + pi / 2.0f;
    // The first case shows that a knob tagged only "panel" is not stepped. At position 0 the angle
    // is start = 2π − π/2, the same direction as −π/2.
    expectSameDirection(pointer::angle(properties({ "panel" }), 0.0, 0.0f, start, end), -pi / 2.0f);
    expectSameDirection(pointer::angle(properties({}), 1.0, 0.5f, start, end), 0.0f);
    expectSameDirection(pointer::angle(properties({}), 2.0, 1.0f, start, end), pi / 2.0f);
    // up − 2.4 + 0.25 × 4.8 = up − 1.2, the same direction as −1.2; the value passed in is ignored
    // in favour of the slider position.
    expectSameDirection(pointer::angle(properties({}), 0.25, 0.25f, up - 2.4f, up + 2.4f), -1.2f);
}

namespace
{
const juce::Colour backdrop { 0xffff0000 };
const juce::Colour disc { 0xff202b34 };
const juce::Colour pointerColour { 0xffa0e6ff };

// One knob drawn by PanelLook onto a red backdrop, pointing straight up.
juce::Image drawKnob(bool onPicture, int width, int height)
{
    // The slider position 0.5 in the range up − 1 to up + 1 gives an angle of up, so the pointer
    // aims straight up from the centre.
    PanelLook look;
    juce::Slider slider;
    slider.getProperties().set("panel", onPicture);
    // A cleared RGB image has no alpha, so every pixel the look leaves alone keeps exactly the
    // backdrop colour.
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    look.drawRotarySlider(g, 0, 0, width, height, 0.5f, up - 1.0f, up + 1.0f, slider);
    return image;
}
} // namespace

TEST(PanelLook, OnlyKnobsOffThePictureGetADisc)
{
    struct Case
    {
        bool onPicture;
        int width, height;
    };
    // A knob wider than high takes its radius from the height and stays centred.
    for (const auto& c : { Case { false, 100, 100 }, Case { true, 100, 100 }, Case { false, 200, 100 } })
    {
        SCOPED_TRACE(testing::Message() << c.onPicture << " " << c.width << "x" << c.height);
        const auto image = drawKnob(c.onPicture, c.width, c.height);
        // For 200 × 100 the centre is (100, 50), and the radius is still 39 because it comes from
        // the 100-pixel height.
        const int cx = c.width / 2;
        const int cy = c.height / 2;
        const int r = 39; // 0.39 x the smaller side
        // (cx + 19, cy + 19) lies about 27 px from the centre, inside the disc: it shows the disc
        // colour for a knob off the picture and the backdrop for one on it.
        EXPECT_EQ(image.getPixelAt(cx + r / 2, cy + r / 2), c.onPicture ? backdrop : disc);
        // At 43 px right of the centre, just past the 39-px radius, no knob paints anything.
        EXPECT_EQ(image.getPixelAt(cx + r + 4, cy), backdrop);
        // 23 px above the centre, along the straight-up pointer.
        EXPECT_EQ(image.getPixelAt(cx, cy - r * 6 / 10), pointerColour); // the pointer
        EXPECT_EQ(image.getPixelAt(cx, cy), pointerColour);              // the centre dot
    }
}

TEST(PanelKnob, TellsItsOwnerWhenPointedAtClickedOrFocused)
{
    using Event = std::function<void(PanelKnob&)>;
    const std::pair<const char*, Event> events[] = {
        { "enter", [](PanelKnob& k) { k.mouseEnter(mouseEventOn(k)); } },
        { "down", [](PanelKnob& k) { k.mouseDown(mouseEventOn(k)); k.mouseUp(mouseEventOn(k)); } },
        { "focus", [](PanelKnob& k) { k.focusGained(juce::Component::focusChangedByMouseClick); } },
    };
    for (const auto& [name, event] : events)
    {
        PanelKnob knob;
        knob.setBounds(0, 0, 50, 50);
        // Firing the event before onSelect is set checks that an empty callback is tolerated.
        event(knob); // nothing to tell yet
        int told = 0;
        knob.onSelect = [&] { ++told; };
        event(knob);
        // Exactly one call: a press followed by a release counts as one selection.
        EXPECT_EQ(told, 1) << name;
    }
}

TEST(FrontPanelResource, IsFoundByItsResourceNameOnly)
{
    // The size is preset to −1 so each lookup is seen to write it, with 0 on failure.
    int size = -1;
    EXPECT_EQ(BinaryData::getNamedResource("frontpanel_png", size), BinaryData::frontpanel_png);
    EXPECT_EQ(size, BinaryData::frontpanel_pngSize);
    for (const char* name : { "front-panel.png", "", static_cast<const char*>(nullptr) })
    {
        size = -1;
        // A lookup by the original file name, an empty name or a null pointer gives no data.
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr) << (name ? name : "null");
        EXPECT_EQ(size, 0);
    }
    ASSERT_EQ(BinaryData::namedResourceListSize, 1);
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("frontpanel_png"), "front-panel.png");
    // The original filename only comes back for the resource name, not for the file name itself.
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("front-panel.png"), nullptr);
}

namespace
{
juce::Image picture()
{
    return juce::ImageFileFormat::loadFrom(BinaryData::frontpanel_png,
                                           static_cast<std::size_t>(BinaryData::frontpanel_pngSize));
}

// A panel point on the picture, which is the panel stretched to 2164 x 727.
float brightnessAt(const juce::Image& image, float x, float y)
{
    // The picture is the panel stretched, so panel coordinates are scaled by 2164/panel::width and
    // 727/panel::height and then rounded to the nearest pixel.
    return image
        .getPixelAt(juce::roundToInt(x * 2164.0f / panel::width), juce::roundToInt(y * 727.0f / panel::height))
        .getBrightness();
}
} // namespace

TEST(FrontPanelPicture, Is2164By727EightBitRgb)
{
    const auto* png = reinterpret_cast<const unsigned char*>(BinaryData::frontpanel_png);
    // Reading the header bytes needs at least 26 bytes. In a PNG, bytes 24 and 25 are the IHDR bit
    // depth and colour type.
    ASSERT_GT(BinaryData::frontpanel_pngSize, 26);
    EXPECT_EQ(png[24], 8); // bit depth
    EXPECT_EQ(png[25], 2); // colour type: RGB, no alpha
    const auto image = picture();
    EXPECT_EQ(image.getWidth(), 2164);
    EXPECT_EQ(image.getHeight(), 727);
}

TEST(FrontPanelPicture, PrintsAKnobUnderEveryKnobOfThePanel)
{
    const auto image = picture();
    // Checks the centre for a bright insert and points 0.28 × size to each side for the dark cap.
    auto expectPrintedKnob = [&](const panel::KnobPlace& place) {
        const auto x = static_cast<float>(place.x);
        const auto y = static_cast<float>(place.y);
        const auto size = static_cast<float>(place.size);
        // A light metal insert in the middle of a dark cap, where the pointer turns.
        EXPECT_GT(brightnessAt(image, x, y), 0.5f) << place.id;
        for (const float dx : { -0.28f, 0.28f })
            EXPECT_LT(brightnessAt(image, x + dx * size, y), 0.3f) << place.id;
    };
    for (const auto& place : panel::knobs)
        expectPrintedKnob(place);
    // The two memory knobs are checked on their own because they are not in panel::knobs.
    expectPrintedKnob(panel::memorySelect);
    expectPrintedKnob(panel::memoryValue);
}

TEST(FrontPanelPicture, TheDisplayWindowIsDarkBehindEveryLine)
{
    const auto image = picture();
    float brightest = 0.0f;
    // Only every third pixel on each axis of each line's rectangle is sampled, and the brightest
    // sample must stay below 0.1.
    for (const auto& line : panel::displayLines)
        for (int y = line.y; y < line.y + line.h; y += 3)
            for (int x = line.x; x < line.x + line.w; x += 3)
                brightest = std::max(brightest, brightnessAt(image, static_cast<float>(x), static_cast<float>(y)));
    EXPECT_LT(brightest, 0.1f);
}
