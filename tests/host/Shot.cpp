/*
 * Measures a captured RGB image of the editor: the brightest luma inside a rectangle, whether the
 * panel's first display line shows lit text at a given panel placement and width, and the share of
 * pixels that equal one colour exactly. Pixels are read three bytes at a time.
 */
#include "HostWindow.h"

#include "editor/PanelLayout.h"

#include <algorithm>

// Returns the highest Rec. 601 luma in the rectangle, scaled to 0..1. Pure black gives 0 and pure
// white gives 1.
double Shot::brightest(int left, int top, int w, int h) const
{
    double most = 0.0;
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
        {
            const auto* p = at(x, y);
            most = std::max(most, (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0);
        }
    return most;
}

bool Shot::displayLit(int left, int top, int panelWidth) const
{
    // Converts panel units to pixels by integer scaling. At twice the panel's width, 10 units
    // become 20 pixels.
    const auto onPanel = [panelWidth](int units) { return units * panelWidth / panel::width; };
    const auto& name = panel::displayLines[0];
    return brightest(left + onPanel(name.x), top + onPanel(name.y), onPanel(name.w), onPanel(name.h)) > 0.6;
}

// The colour is 0xRRGGBB, so 0x102030 matches pixels with the bytes 0x10, 0x20 and 0x30.
double Shot::shareOfColour(unsigned long colour) const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        count += rgb[i] == ((colour >> 16) & 0xff) && rgb[i + 1] == ((colour >> 8) & 0xff) && rgb[i + 2] == (colour & 0xff);
    return static_cast<double>(count) / static_cast<double>(rgb.size() / 3);
}
