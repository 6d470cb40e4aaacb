// Where programs are started by forking, the plug-in's editor opened and
// closed in the host's window must not fork the host: JUCE's X11 code would
// ask gsettings, and so start it, where it finds it.
#include "PluginHostTest.h"
#include "posix/ForkCount.h"

TEST_P(PluginHost, TheEditorStartsNoProgramInTheHost)
{
    ASSERT_TRUE(juce::File("/usr/bin/gsettings").existsAsFile()) << "gsettings (libglib2.0-bin) is not installed: ./dev installs it";
    const auto forksBefore = forkcount::sinceFirstAsked();
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    for (int round = 0; round < 4; ++round)
    {
        pluginhosttest::EditorWindow window(*plugin);
        ASSERT_NE(window.editor, nullptr);
        pluginhosttest::runMessageLoop(300);
        window.close();
    }
    EXPECT_EQ(forkcount::sinceFirstAsked(), forksBefore) << "the plug-in or its panel started a program in the host";
}
