#pragma once

// How many times this process has forked since the count was first asked
// for: every fork goes through the C library's fork handlers, whoever calls
// it (our code, a plug-in's copy of JUCE, the host's own), which is how a
// program is started. A plug-in must never start one: its process is the
// host's.
#include <pthread.h>

#include <atomic>

namespace forkcount
{
inline std::atomic<int>& forks()
{
    static std::atomic<int> count { 0 };
    return count;
}

inline int sinceFirstAsked()
{
    [[maybe_unused]] static const int registered = pthread_atfork([] { ++forks(); }, nullptr, nullptr);
    return forks().load();
}
} // namespace forkcount
