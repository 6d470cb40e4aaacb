#pragma once

// What the fuzz driver needs of the system: standard error written without
// allocating (from a crash), and a report when the plug-in crashes the
// process, before it ends as the crash would have ended it. POSIX's fatal
// signals in posix/CrashReports.cpp; Windows' unhandled exceptions (and
// abort's signal) in windows/CrashReports.cpp.
#include <cstddef>

namespace fuzz
{
void writeToStandardError (const char* text, std::size_t length);

// `report` is called with what happened ("signal 11"), from the crash.
void reportCrashes (void (*report) (const char* what));
} // namespace fuzz
