// X11: the host's window made with Xlib on a display connection of its own,
// pictures taken with xwd and read through ImageMagick, the pointer moved
// with xdotool.
#include "HostWindow.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

const char* const HostWindow::clapApi = CLAP_WINDOW_API_X11;

// A null display marks a window that never opened; open and the destructor both test it.
struct HostWindow::Native
{
    Display* display = nullptr;
    Window window {};
};

// Dumps the window with xwd and converts it into the file at path, asks identify for its size,
// then reads convert's raw 8-bit RGB back. A failed dump returns at once; a size not read as two
// numbers becomes 0 by 0, and a short pixel read empties the result.
Shot shotOfWindow(void* nativeWindow, const std::string& path)
{
    Shot result;
    // xwd takes the window's id as a number, so the pointer-sized value is printed in decimal.
    const auto id = std::to_string(reinterpret_cast<uintptr_t>(nativeWindow));
    if (std::system(("xwd -silent -id " + id + " | convert xwd:- '" + path + "'").c_str()) != 0)
        return result;
    if (auto* size = popen(("identify -format '%w %h' '" + path + "'").c_str(), "r"))
    {
        if (std::fscanf(size, "%d %d", &result.width, &result.height) != 2)
            result.width = result.height = 0;
        pclose(size);
    }
    // Three bytes per pixel: a 200 by 100 window needs 60000.
    result.rgb.resize(3 * static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
    if (auto* pixels = popen(("convert '" + path + "' -depth 8 rgb:-").c_str(), "r"))
    {
        if (std::fread(result.rgb.data(), 1, result.rgb.size(), pixels) != result.rgb.size())
            result = {};
        pclose(pixels);
    }
    return result;
}

HostWindow::HostWindow(uint32_t width, uint32_t height, unsigned long background) : native(std::make_unique<Native>())
{
    auto& n = *native;
    n.display = XOpenDisplay(nullptr);
    if (n.display == nullptr)
        return;
    const auto screen = DefaultScreen(n.display);
    // Made as a child of the root at the screen's corner with no border; background is the pixel
    // value painted behind the panel.
    n.window = XCreateSimpleWindow(n.display, RootWindow(n.display, screen), 0, 0, width, height, 0, 0, background);
    XMapWindow(n.display, n.window);
    // Waits until the server has handled the creation and the mapping, so the window exists before
    // its id reaches a plug-in on another connection.
    XSync(n.display, False);
}

HostWindow::~HostWindow()
{
    // Nothing was made when the display did not open.
    if (native->display == nullptr)
        return;
    XDestroyWindow(native->display, native->window);
    XCloseDisplay(native->display);
}

bool HostWindow::open() const { return native->display != nullptr; }

clap_window_t HostWindow::clapWindow() const
{
    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = native->window;
    return parent;
}

void HostWindow::resize(uint32_t width, uint32_t height)
{
    XResizeWindow(native->display, native->window, width, height);
    // The new size reaches the server before a plug-in or a shot looks at the window.
    XSync(native->display, False);
}

std::pair<int, int> HostWindow::onScreen(int x, int y) const
{
    int screenX = 0, screenY = 0;
    Window child {};
    // Relative to the root window, which gives screen coordinates; the child it reports is not
    // used.
    XTranslateCoordinates(native->display, native->window, DefaultRootWindow(native->display), x, y, &screenX, &screenY, &child);
    return { screenX, screenY };
}

Shot HostWindow::shot(const std::string& path) const
{
    return shotOfWindow(reinterpret_cast<void*>(native->window), path);
}

// The plug-in reads its window's events on its own connection; this window
// asks for none.
void HostWindow::dispatchEvents() {}

namespace
{
// Runs xdotool through the shell; this returns true only when it exits with status 0.
bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }
} // namespace

// Takes screen coordinates, such as onScreen returns; button 1 is the left button.
bool movePointer(int x, int y) { return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
bool pressButton() { return xdotool("mousedown 1"); }
bool releaseButton() { return xdotool("mouseup 1"); }
bool clickButton() { return xdotool("click 1"); }
