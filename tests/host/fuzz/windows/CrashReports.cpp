#include "CrashReports.h"

#include <csignal>
#include <cstdio>

#include <windows.h>

namespace fuzz
{
namespace
{
    void (*reporter) (const char*) = nullptr;

    // An access violation, a division by zero or an illegal instruction
    // nobody handled: reported, then the process ends with the exception's
    // code, as it would without us (and without a debugger or a dialog
    // waiting for someone to close it).
    LONG WINAPI onUnhandledException (EXCEPTION_POINTERS* exception)
    {
        char what[48];
        std::snprintf (what, sizeof what, "exception 0x%08lx",
                       (unsigned long) exception->ExceptionRecord->ExceptionCode);
        reporter (what);
        return EXCEPTION_EXECUTE_HANDLER;
    }

    extern "C" void onAbort (int signal)
    {
        reporter ("abort");
        std::signal (signal, SIG_DFL);
        std::raise (signal);
    }
} // namespace

void writeToStandardError (const char* text, std::size_t length)
{
    DWORD written = 0;
    WriteFile (GetStdHandle (STD_ERROR_HANDLE), text, (DWORD) length, &written, nullptr);
}

void reportCrashes (void (*report) (const char*))
{
    reporter = report;
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter (onUnhandledException);
    std::signal (SIGABRT, onAbort);
}
} // namespace fuzz
