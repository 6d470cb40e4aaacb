// The CLAP's panel in our CLAP host, as a DAW shows it: embedded in a window
// of the host's (X11's or Win32's, HostWindow.h) and run by the host's timers
// and event loop. It must draw the front
// panel there, tell the host of a knob turned with the pointer (and not echo
// the host's own edits back), size the host's window with the editor, and go
// away again, with the instance too, without a hang or a crash. A screenshot
// of the open panel is kept (its path is printed).
#include "ClapHost.h"
#include "HostWindow.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
    static const claphost::Library clap(host::clapPlugin());
    return clap;
}

// What the host does while the panel is open: its timers and its event
// loop, every 10 ms.
void runFor(claphost::Instance& instance, HostWindow& window, std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {
        instance.runTimers();
        window.dispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs the host's timers and loop until `done`, for 15 s at most.
template <typename Condition>
bool runUntil(claphost::Instance& instance, HostWindow& window, Condition done)
{
    for (int i = 0; i < 75; ++i)
    {
        runFor(instance, window, std::chrono::milliseconds(200));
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
    ASSERT_TRUE(gui->is_api_supported(&plugin, HostWindow::clapApi, false));
    ASSERT_TRUE(gui->create(&plugin, HostWindow::clapApi, false));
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
    HostWindow window(openingWidth, openingHeight, hostBackground);
    ASSERT_TRUE(window.open()) << "no X display";
    claphost::Instance instance(library());
    ASSERT_NE(instance.gui, nullptr);
    ASSERT_NE(instance.timerSupport, nullptr);
    const auto& plugin = instance.plugin();
    auto& host = instance.hostSide();

    // Asked before it opens, the panel's size is the editor's.
    ASSERT_TRUE(instance.gui->create(&plugin, HostWindow::clapApi, false));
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
    // the program's name on its first line.
    const std::string shotPath = VELTRANE_PANEL_SHOTS "/clap-panel.png";
    Shot shot;
    const auto displayLit = [&] {
        shot = window.shot(shotPath);
        return shot.width == static_cast<int>(openingWidth) && shot.height == static_cast<int>(openingHeight)
            && shot.shareOfColour(hostBackground) < 0.001
            && shot.displayLit(0, 0, static_cast<int>(width));
    };
    EXPECT_TRUE(runUntil(instance, window, displayLit))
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
    ASSERT_TRUE(movePointer(knobX, knobY) && pressButton());
    runFor(instance, window, std::chrono::milliseconds(150));
    for (int step = 1; step <= 4; ++step)
    {
        ASSERT_TRUE(movePointer(knobX, knobY - 20 * step));
        runFor(instance, window, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(releaseButton());
    runFor(instance, window, std::chrono::milliseconds(200));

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
    runFor(instance, window, std::chrono::milliseconds(300));
    claphost::EventLists echo;
    instance.flush(echo);
    EXPECT_TRUE(echo.out.empty()) << echo.out.size() << " events came back after the host's own edit";
    EXPECT_NEAR(instance.value(resonance), 0.8, 1e-6);

    // ADDITIONAL CONTROLS (the strip's middle button) grows the editor, and
    // the host's window with it.
    const auto [buttonX, buttonY] = window.onScreen(static_cast<int>(width) / 2, 507);
    ASSERT_TRUE(movePointer(buttonX, buttonY) && clickButton());
    const auto grown = [&] { return !host.resizeRequests.empty() && host.resizeRequests.back() == std::pair(openingWidth, heightWithAdditional); };
    EXPECT_TRUE(runUntil(instance, window, grown)) << "the host was not asked to make room for the additional controls";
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
    HostWindow window(openingWidth, openingHeight, hostBackground);
    ASSERT_TRUE(window.open()) << "no X display";
    claphost::Instance first(library());
    for (int round = 0; round < 2; ++round)
    {
        claphost::Instance second(library());
        for (auto* instance : { &first, &second })
        {
            ASSERT_NO_FATAL_FAILURE(openPanel(*instance, window));
            runFor(*instance, window, std::chrono::milliseconds(150));
            const auto state = instance->saveState();
            EXPECT_FALSE(claphost::stateValue(state, "StateString").empty());
            EXPECT_TRUE(instance->loadState(state));
            runFor(*instance, window, std::chrono::milliseconds(50));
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
    runFor(*doomed, window, std::chrono::milliseconds(150));
    doomed.reset();
    // JUCE's own message thread runs the remaining instance's timers again.
    EXPECT_FALSE(claphost::stateValue(first.saveState(), "StateString").empty());
}
} // namespace
