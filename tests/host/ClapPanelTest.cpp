// The CLAP's panel in our CLAP host, as a DAW shows it: embedded in an X11
// window of the host's and run by the host's timers. It must draw the front
// panel there, tell the host of a knob turned with the pointer (and not echo
// the host's own edits back), size the host's window with the editor, and go
// away again, with the instance too, without a hang or a crash. A screenshot
// of the open panel is kept (its path is printed).
#include "ClapHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The editor's opening size, and its height with the additional controls shown.
constexpr uint32_t openingWidth = 1440, openingHeight = 531, heightWithAdditional = 741;
// The host's window where the panel does not cover it.
constexpr unsigned long hostBackground = 0xff00ff;

const claphost::Library& library()
{
    static const claphost::Library clap(VELTRANE_CLAP_PLUGIN);
    return clap;
}

// An RGB picture of a window, as xwd takes it.
struct Shot
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const { return rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)); }

    // The brightest grey (0..1) in an area.
    double brightest(int left, int top, int w, int h) const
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

    double shareOfColour(unsigned long colour) const
    {
        std::size_t count = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            count += rgb[i] == ((colour >> 16) & 0xff) && rgb[i + 1] == ((colour >> 8) & 0xff) && rgb[i + 2] == (colour & 0xff);
        return static_cast<double>(count) / static_cast<double>(rgb.size() / 3);
    }
};

// The host's side of the screen: an X11 window to embed the panel in, the
// pointer (xdotool) and screenshots (xwd).
class HostWindow
{
public:
    HostWindow()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        const auto screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, openingWidth, openingHeight, 0, 0, hostBackground);
        XMapWindow(display, window);
        XSync(display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    bool open() const { return display != nullptr; }
    clap_window_t clapWindow() const
    {
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;
        return parent;
    }

    void resize(uint32_t width, uint32_t height)
    {
        XResizeWindow(display, window, width, height);
        XSync(display, False);
    }

    // The screen position of a point of the window.
    std::pair<int, int> onScreen(int x, int y) const
    {
        int screenX = 0, screenY = 0;
        Window child {};
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY, &child);
        return { screenX, screenY };
    }

    // The window as shown, saved as a PNG at `path` and read back.
    Shot shot(const std::string& path) const
    {
        Shot result;
        const auto id = std::to_string(window);
        if (std::system(("xwd -silent -id " + id + " | convert xwd:- '" + path + "'").c_str()) != 0)
            return result;
        if (auto* size = popen(("identify -format '%w %h' '" + path + "'").c_str(), "r"))
        {
            if (std::fscanf(size, "%d %d", &result.width, &result.height) != 2)
                result.width = result.height = 0;
            pclose(size);
        }
        result.rgb.resize(3 * static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
        if (auto* pixels = popen(("convert '" + path + "' -depth 8 rgb:-").c_str(), "r"))
        {
            if (std::fread(result.rgb.data(), 1, result.rgb.size(), pixels) != result.rgb.size())
                result = {};
            pclose(pixels);
        }
        return result;
    }

private:
    Display* display = nullptr;
    Window window {};
};

bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

// What the host does while the panel is open: its timers, every 10 ms.
void runFor(claphost::Instance& instance, std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {
        instance.runTimers();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs the host's timers until `done`, for 15 s at most.
template <typename Condition>
bool runUntil(claphost::Instance& instance, Condition done)
{
    for (int i = 0; i < 75; ++i)
    {
        runFor(instance, std::chrono::milliseconds(200));
        if (done())
            return true;
    }
    return false;
}

// The panel opened in `window` as a host opens an embedded one.
void openPanel(claphost::Instance& instance, HostWindow& window)
{
    auto& host = instance.hostSide();
    host.resizeWindow = [&window](uint32_t width, uint32_t height) { window.resize(width, height); };
    const auto* gui = instance.gui;
    const auto& plugin = instance.plugin();
    ASSERT_TRUE(gui->is_api_supported(&plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->create(&plugin, CLAP_WINDOW_API_X11, false));
    const auto parent = window.clapWindow();
    ASSERT_TRUE(gui->set_parent(&plugin, &parent));
    ASSERT_TRUE(gui->show(&plugin));
    ASSERT_EQ(host.timers.size(), 1u) << "the panel runs on one timer of the host's";
}

// The output events for one parameter in a flush's list.
std::vector<claphost::Event> eventsFor(const claphost::EventLists& lists, clap_id id)
{
    std::vector<claphost::Event> found;
    for (const auto& event : lists.out)
        if (event.param.param_id == id)
            found.push_back(event);
    return found;
}

// A panel point given in the front panel's units, in the window at its width.
int onPanel(int units, uint32_t width) { return units * static_cast<int>(width) / 2048; }

TEST(ClapPanel, ShowsTheFrontPanelTellsTheHostOfAKnobTurnedAndSizesTheHostsWindow)
{
    HostWindow window;
    ASSERT_TRUE(window.open()) << "no X display";
    claphost::Instance instance(library());
    ASSERT_NE(instance.gui, nullptr);
    ASSERT_NE(instance.timerSupport, nullptr);
    const auto& plugin = instance.plugin();
    auto& host = instance.hostSide();

    // Asked before it opens, the panel's size is the editor's.
    ASSERT_TRUE(instance.gui->create(&plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(instance.gui->get_size(&plugin, &width, &height));
    EXPECT_EQ(width, openingWidth);
    EXPECT_EQ(height, openingHeight);
    instance.gui->destroy(&plugin);

    ASSERT_NO_FATAL_FAILURE(openPanel(instance, window));
    ASSERT_TRUE(instance.gui->get_size(&plugin, &width, &height));
    EXPECT_EQ(width, openingWidth);
    EXPECT_EQ(height, openingHeight);
    EXPECT_TRUE(instance.gui->can_resize(&plugin));

    // Drawn: the panel covers the host's window, and its display is lit by
    // the program's name on its first line (panel box 70, 330, 450, 32).
    const std::string shotPath = VELTRANE_PANEL_SHOTS "/clap-panel.png";
    Shot shot;
    const auto displayLit = [&] {
        shot = window.shot(shotPath);
        return shot.width == static_cast<int>(openingWidth) && shot.height == static_cast<int>(openingHeight)
            && shot.shareOfColour(hostBackground) < 0.001
            && shot.brightest(onPanel(70, width), onPanel(330, width), onPanel(450, width), onPanel(32, width)) > 0.6;
    };
    EXPECT_TRUE(runUntil(instance, displayLit))
        << "the panel was not drawn in the host's window (" << shot.width << " by " << shot.height << ", "
        << 100.0 * shot.shareOfColour(hostBackground) << " % of it the host's background)";
    std::printf("The CLAP's panel in our host: %s\n", shotPath.c_str());

    // A drag up on the Cutoff knob (panel centre 1620, 195) turns it up: the
    // host is asked for a flush, and the flush brings it the gesture and the
    // knob's values, the last of which the parameter holds.
    const auto cutoff = instance.parameterId("cutoff");
    ASSERT_NE(cutoff, CLAP_INVALID_ID);
    const double before = instance.value(cutoff);
    const auto [knobX, knobY] = window.onScreen(onPanel(1620, width), onPanel(195, width));
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(knobX) + " " + std::to_string(knobY) + " mousedown 1"));
    runFor(instance, std::chrono::milliseconds(150));
    for (int step = 1; step <= 4; ++step)
    {
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(knobX) + " " + std::to_string(knobY - 20 * step)));
        runFor(instance, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    runFor(instance, std::chrono::milliseconds(200));

    EXPECT_GT(host.flushRequests, 0) << "the host, not processing, was not asked to flush";
    claphost::EventLists turn;
    instance.flush(turn);
    const auto turned = eventsFor(turn, cutoff);
    ASSERT_GE(turned.size(), 3u) << "the host heard nothing of the Cutoff knob turned";
    EXPECT_EQ(turned.front().header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(turned.back().header.type, CLAP_EVENT_PARAM_GESTURE_END);
    double last = before;
    for (std::size_t i = 1; i + 1 < turned.size(); ++i)
    {
        ASSERT_EQ(turned[i].header.type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_GE(turned[i].param.value, last) << "a drag up turned the knob down";
        last = turned[i].param.value;
    }
    EXPECT_GT(last, before);
    EXPECT_EQ(instance.value(cutoff), last);
    EXPECT_EQ(turn.out.size(), turned.size()) << "other parameters moved with the Cutoff knob";

    // The host's own edit (Resonance to 0.8) reaches the panel and is not sent back.
    const auto resonance = instance.parameterId("res");
    claphost::EventLists edit;
    edit.in.push_back(claphost::paramEvent(0, resonance, 0.8));
    instance.flush(edit);
    runFor(instance, std::chrono::milliseconds(300));
    claphost::EventLists echo;
    instance.flush(echo);
    EXPECT_TRUE(echo.out.empty()) << echo.out.size() << " events came back after the host's own edit";
    EXPECT_NEAR(instance.value(resonance), 0.8, 1e-6);

    // ADDITIONAL CONTROLS (the strip's middle button) grows the editor, and
    // the host's window with it.
    const auto [buttonX, buttonY] = window.onScreen(static_cast<int>(width) / 2, 507);
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(buttonX) + " " + std::to_string(buttonY) + " click 1"));
    const auto grown = [&] { return !host.resizeRequests.empty() && host.resizeRequests.back() == std::pair(openingWidth, heightWithAdditional); };
    EXPECT_TRUE(runUntil(instance, grown)) << "the host was not asked to make room for the additional controls";
    ASSERT_TRUE(instance.gui->get_size(&plugin, &width, &height));
    EXPECT_EQ(height, heightWithAdditional);

    // Sized by the host, the editor keeps its width and takes its own height
    // for it (the picture 1200 wide is 403 high, the strip 48, the grid 210).
    EXPECT_TRUE(instance.gui->set_size(&plugin, 1200, 300));
    ASSERT_TRUE(instance.gui->get_size(&plugin, &width, &height));
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 403u + 48u + 210u);
    ASSERT_FALSE(host.resizeRequests.empty());
    EXPECT_EQ(host.resizeRequests.back(), std::pair(width, height));

    EXPECT_TRUE(instance.gui->hide(&plugin));
    EXPECT_TRUE(host.timers.empty()) << "the hidden panel still runs on the host's timer";
    instance.gui->destroy(&plugin);
}

// The panel opened and closed again and again, its state saved and loaded
// while it is open (JUCE's message thread is then the host's), on two
// instances in turn, and an instance destroyed with its panel open.
TEST(ClapPanel, OpensAndClosesAgainAndGoesWithAnInstanceDestroyedWhileItIsOpen)
{
    HostWindow window;
    ASSERT_TRUE(window.open()) << "no X display";
    claphost::Instance first(library());
    for (int round = 0; round < 2; ++round)
    {
        claphost::Instance second(library());
        for (auto* instance : { &first, &second })
        {
            ASSERT_NO_FATAL_FAILURE(openPanel(*instance, window));
            runFor(*instance, std::chrono::milliseconds(150));
            const auto state = instance->saveState();
            EXPECT_FALSE(claphost::stateValue(state, "StateString").empty());
            EXPECT_TRUE(instance->loadState(state));
            runFor(*instance, std::chrono::milliseconds(50));
            claphost::EventLists echo;
            instance->flush(echo);
            EXPECT_TRUE(echo.out.empty()) << "the state the host loaded came back as " << echo.out.size() << " events";
            EXPECT_TRUE(instance->gui->hide(&instance->plugin()));
            instance->gui->destroy(&instance->plugin());
        }
    }
    EXPECT_FALSE(claphost::stateValue(first.saveState(), "StateString").empty());

    auto doomed = std::make_unique<claphost::Instance>(library());
    ASSERT_NO_FATAL_FAILURE(openPanel(*doomed, window));
    runFor(*doomed, std::chrono::milliseconds(150));
    doomed.reset();
    // JUCE's own message thread runs the remaining instance's timers again.
    EXPECT_FALSE(claphost::stateValue(first.saveState(), "StateString").empty());
}
} // namespace
