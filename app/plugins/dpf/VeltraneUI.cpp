// The DPF plug-ins' panel: the editor the application and the VST3 show,
// embedded in the host's window. DPF's external UI hands us the host's window
// and its idle calls, nothing more: JUCE draws and takes input in a window of
// its own inside the host's, and its messages are dispatched on the host's
// thread: from the idle calls on Linux, as JUCE's own LV2 UI runs them, by the
// host's message loop on Windows (JuceMessageLoop.h).
#include "DistrhoPlugin.hpp"
#include "DistrhoUI.hpp"

#include "JuceMessageLoop.h"

#include "PanelAccess.h"
#include "processor/Processor.h"

#include <functional>
#include <memory>
#include <vector>

START_NAMESPACE_DISTRHO

namespace
{
// The editor in a window of JUCE's on the host's window, sized to the
// editor; when the host sizes it, the editor takes the nearest size it allows
// and the window follows that (as JUCE's LV2 and VST3 wrappers hold theirs).
class PanelWindow final : public juce::Component, private juce::ComponentListener
{
public:
    PanelWindow(Processor& processorIn, uintptr_t hostWindow, float scale, std::function<void()> onEditorResized)
        : processor(processorIn), editorResized(std::move(onEditorResized))
    {
        setOpaque(true);
        // A click brings the window forward and so takes the keyboard focus,
        // as in JUCE's wrappers.
        setBroughtToFrontOnMouseClick(true);
        setSize(panel::openingWidth, panel::openingHeight);
        // A second panel on the same instance would share its one editor:
        // it stays empty.
        if (processor.getActiveEditor() == nullptr)
            editor.reset(processor.createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->setScaleFactor(scale);
            addAndMakeVisible(*editor);
            setSize(editorSize().getWidth(), editorSize().getHeight());
            editor->addComponentListener(this);
        }
        addToDesktop(0, reinterpret_cast<void*>(hostWindow));
        setVisible(true);
    }

    ~PanelWindow() override
    {
        if (editor == nullptr)
            return;
        juce::PopupMenu::dismissAllActiveMenus();
        editor->removeComponentListener(this);
        processor.editorBeingDeleted(editor.get());
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    // The editor's bounds as they show in this window (its scale applied).
    juce::Rectangle<int> editorSize() const { return getLocalArea(editor.get(), editor->getLocalBounds()); }

    void setScale(float scale)
    {
        if (editor == nullptr)
            return;
        editor->setScaleFactor(scale);
        followEditor();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void resized() override
    {
        if (editor != nullptr && !followingEditor)
            editor->setBoundsConstrained(editor->getLocalArea(this, getLocalBounds()).withPosition(0, 0));
    }

private:
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            followEditor();
    }

    void followEditor()
    {
        const auto size = editorSize();
        {
            const juce::ScopedValueSetter<bool> following(followingEditor, true);
            setSize(size.getWidth(), size.getHeight());
        }
        editorResized();
    }

    Processor& processor;
    std::function<void()> editorResized;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool followingEditor = false;
};
} // namespace

class VeltraneUI final : public UI, private juce::AudioProcessorListener
{
public:
    VeltraneUI()
        : plugin(*dynamic_cast<PanelAccess*>(static_cast<Plugin*>(getPluginInstancePointer()))),
          processor(plugin.panelProcessor()),
          hostIndexOf(static_cast<std::size_t>(processor.getParameters().size()), -1)
    {
        for (int i = 0; i < parameters::numParameters; ++i)
            hostIndexOf[static_cast<std::size_t>(processor.apvts.getParameter(parameters::ids()[static_cast<std::size_t>(i)])->getParameterIndex())] = i;

        window = std::make_unique<PanelWindow>(processor, getParentWindowHandle(), static_cast<float>(getScaleFactor()),
                                               [this] { followWindow(); });
        if (auto* editor = window->getEditor())
            if (const auto* limits = editor->getConstrainer())
                setGeometryConstraints(scaled(limits->getMinimumWidth()), scaled(limits->getMinimumHeight()));
        followWindow();
        processor.addListener(this);
        opened = true;
    }

    ~VeltraneUI() override
    {
        processor.removeListener(this);
        window.reset();
    }

    uintptr_t getNativeWindowHandle() const noexcept override
    {
        return reinterpret_cast<uintptr_t>(window->getWindowHandle());
    }

    void focus() override { window->toFront(true); }

protected:
    // The panel follows the processor's parameters, which take the host's
    // edits themselves (VeltranePlugin's Instrument).
    void parameterChanged(uint32_t, float) override {}
    void stateChanged(const char*, const char*) override {}
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void programLoaded(uint32_t) override {}
#endif

    void uiIdle() override { eventLoop.dispatch(); }

    void uiScaleFactorChanged(double scale) override { window->setScale(static_cast<float>(scale)); }

    // The host sized the window, or the editor did (followWindow): the editor
    // takes the size, or answers with one of its own, which the host is told of.
    void sizeChanged(uint width, uint height) override
    {
        if (!followingWindow)
            window->setSize(static_cast<int>(width), static_cast<int>(height));
        if (opened && getWidth() == width && getHeight() == height)
            UI::sizeChanged(width, height);
    }

    // A host that shows the panel as a window of its own, not in one of the
    // host's, shows and hides it through DPF.
    void visibilityChanged(bool visible) override
    {
        if (!isEmbed())
            window->setVisible(visible);
    }

private:
    uint scaled(int size) const { return static_cast<uint>(juce::roundToInt(size * getScaleFactor())); }

    void followWindow()
    {
        const juce::ScopedValueSetter<bool> following(followingWindow, true);
        setSize(static_cast<uint>(window->getWidth()), static_cast<uint>(window->getHeight()));
    }

    // The user's edits on the panel go to the host, which records them; what
    // the host set itself it knows already, and DPF takes the panel's calls
    // on the panel's thread only.
    int hostIndexForUserEdit(int index) const
    {
        if (!juce::MessageManager::existsAndIsCurrentThread() || plugin.applyingHostChanges())
            return -1;
        return hostIndexOf[static_cast<std::size_t>(index)];
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override
    {
        if (const int host = hostIndexForUserEdit(index); host >= 0)
            setParameterValue(static_cast<uint32_t>(host),
                              processor.apvts.getParameter(parameters::ids()[static_cast<std::size_t>(host)])->convertFrom0to1(normalised));
    }

    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { gesture(index, true); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { gesture(index, false); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void gesture(int index, bool started)
    {
        if (const int host = hostIndexForUserEdit(index); host >= 0)
            editParameter(static_cast<uint32_t>(host), started);
    }

    // Before the editor, after it goes: the host's thread is JUCE's message
    // thread while the panel is open, and JUCE's own thread runs again after.
    PanelEventLoop eventLoop;
    PanelAccess& plugin;
    Processor& processor;
    std::vector<int> hostIndexOf; // by the processor's parameter index; -1 for none
    std::unique_ptr<PanelWindow> window;
    bool followingWindow = false;
    // DPF's CLAP wrapper takes no size from a panel it is still making: the
    // host asks for it once the panel is there.
    bool opened = false;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeltraneUI)
};

UI* createUI() { return new VeltraneUI(); }

END_NAMESPACE_DISTRHO
