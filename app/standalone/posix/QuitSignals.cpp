#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The handler may only do what is safe inside a signal: it writes one byte
// to a pipe whose other end the message loop watches.
int pipeEnds[2] = { -1, -1 };

extern "C" void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = write(pipeEnds[1], &byte, 1);
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit)
{
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback(pipeEnds[0], [quit = std::move(onQuit)](int fd) {
        char bytes[16];
        while (read(fd, bytes, sizeof bytes) > 0)
        {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;
    for (const int signal : quitSignals)
        std::signal(signal, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback(pipeEnds[0]);
    for (int& end : pipeEnds)
    {
        close(end);
        end = -1;
    }
}
