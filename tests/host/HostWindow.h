#pragma once

// The host's side of the screen in the system's own windowing, X11
// (x11/HostWindow.cpp) or Win32 (windows/HostWindow.cpp): a window of the
// host's to embed a CLAP panel in, pictures of windows as shown, and the
// pointer as a user moves it.
#include <clap/ext/gui.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An RGB picture of a window.
struct Shot
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const
    {
        return rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    }

    // The brightest grey (0..1) in an area.
    double brightest(int left, int top, int w, int h) const;
    // Whether the front panel, drawn `panelWidth` across with its corner at
    // (left, top), shows a program's name on its display's first line: text
    // lights the display window, whose surroundings stay dark.
    bool displayLit(int left, int top, int panelWidth) const;
    // The share of the picture in exactly this colour (0xRRGGBB).
    double shareOfColour(unsigned long colour) const;
};

// The native window (an X11 Window, an HWND: what JUCE's getWindowHandle
// gives) as shown on the screen, saved as a PNG at `path` and read back; an
// empty picture where it could not be taken.
Shot shotOfWindow(void* nativeWindow, const std::string& path);

class HostWindow
{
public:
    // The CLAP window API of this system.
    static const char* const clapApi;

    HostWindow(uint32_t width, uint32_t height, unsigned long background);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool open() const;
    clap_window_t clapWindow() const;
    void resize(uint32_t width, uint32_t height);
    // The screen position of a point of the window.
    std::pair<int, int> onScreen(int x, int y) const;
    // The window as shown, saved as a PNG at `path` and read back.
    Shot shot(const std::string& path) const;
    // What the host's event loop does between its timers.
    void dispatchEvents();

private:
    struct Native;
    std::unique_ptr<Native> native;
};

// The pointer, moved and its first button pressed as a user does it.
bool movePointer(int x, int y);
bool pressButton();
bool releaseButton();
bool clickButton();
