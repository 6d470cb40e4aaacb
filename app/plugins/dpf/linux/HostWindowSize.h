#pragma once

// An XEmbed host made as JUCE's own LV2 host is learns the size of the
// panel's window only from that window's ConfigureNotify, and a panel window
// created at its size from the start has sent none: the host's window for it
// stays as the host made it, 1 by 1 pixels, and clips the whole panel away.
// (A splash screen repainting the host's window happens to hide this.) Until
// the host's window holds the panel's, the panel's window steps one pixel
// down and back, which the host hears as two ConfigureNotify: it then sizes
// its window to the panel's. The panel's own JUCE sees its window moved and
// moved back, its size untouched.
#include "JuceMessageLoop.h"

class HostWindowSize
{
public:
    // From the panel's idle calls, with the panel's window on the host's.
    void tellHost(juce::Component& panel)
    {
        auto* peer = panel.getPeer();
        if (nudges >= maxNudges || peer == nullptr)
            return;
        const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
        auto* x = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return;
        if (children != nullptr)
            x->xFree(children);
        XWindowAttributes own {}, host {};
        if (parent == root || x->xGetWindowAttributes(display, window, &own) == 0
            || x->xGetWindowAttributes(display, parent, &host) == 0)
            return;
        if (host.width >= own.width && host.height >= own.height)
        {
            nudges = maxNudges; // the host's window holds the panel: done
            return;
        }
        ++nudges;
        const auto width = static_cast<unsigned int>(own.width), height = static_cast<unsigned int>(own.height);
        x->xMoveResizeWindow(display, window, own.x, own.y + 1, width, height);
        x->xMoveResizeWindow(display, window, own.x, own.y, width, height);
        x->xFlush(display);
    }

private:
    // About two seconds of a host's idle calls: a host that keeps its window
    // smaller on purpose sees no more of it after that.
    static constexpr int maxNudges = 120;
    int nudges = 0;
};
