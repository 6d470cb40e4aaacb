#include "GermanNumbers.h"

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>

// The locale made from glibc's definition into a folder of the test's own
// (the machine may have none made), found there through LOCPATH.
GermanNumbers::GermanNumbers()
{
    const auto folder = juce::File::createTempFile("-locales");
    made = folder.getFullPathName().toStdString();
    if (!folder.createDirectory())
    {
        why = "cannot make " + made;
        return;
    }
    juce::ChildProcess localedef;
    if (!localedef.start(juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                             folder.getChildFile("de_DE.UTF-8").getFullPathName() }))
    {
        why = "localedef did not start";
        return;
    }
    const auto output = localedef.readAllProcessOutput();
    if (localedef.getExitCode() != 0)
    {
        why = "localedef failed: " + output.toStdString();
        return;
    }
    setenv("LOCPATH", made.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        why = "setlocale refused de_DE.UTF-8";
}

GermanNumbers::~GermanNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    juce::File(made).deleteRecursively();
}
