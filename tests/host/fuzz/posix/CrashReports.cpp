/*
 * Installs POSIX handlers for segmentation, bus, arithmetic, illegal-instruction and abort
 * signals. Each handler passes a text such as "signal N" to the reporter that reportCrashes
 * stored, then re-raises the signal. writeToStandardError writes raw bytes to descriptor 2.
 */
#include "CrashReports.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>

#include <unistd.h>

namespace fuzz
{
namespace
{
    void (*reporter) (const char*) = nullptr;

    extern "C" void onFatalSignal (int signal)
    {
        char what[32];
        std::snprintf (what, sizeof what, "signal %d", signal);
        reporter (what);
        // The default action is restored before re-raising, so the process still ends by the same
        // signal instead of looping back into this handler.
        std::signal (signal, SIG_DFL);
        std::raise (signal);
    }
} // namespace

void writeToStandardError (const char* text, std::size_t length)
{
    // write may take fewer bytes than asked, so the loop resumes after the part already written.
    while (length > 0)
    {
        auto written = ::write (2, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (std::size_t) written;
    }
}

void reportCrashes (void (*report) (const char*))
{
    reporter = report;
    for (int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (signal, onFatalSignal);
}
} // namespace fuzz
