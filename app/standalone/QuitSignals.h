#pragma once

#include <functional>

// Turns what the system sends to end the application, outside its windows,
// into an ordinary quit request: `onQuit` is called on the message thread, so
// the sound is saved exactly as the window's close button saves it.
// On POSIX systems (posix/QuitSignals.cpp): SIGTERM (a session manager,
// systemd, `kill`), SIGHUP (logout, a closed terminal) and SIGINT (Ctrl-C).
// On Windows (windows/QuitSignals.cpp) every such request comes as a window
// message, which JUCE already turns into a quit request.
class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuit);
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
};
