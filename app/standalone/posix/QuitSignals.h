#pragma once

#include <functional>

// Turns the signals that end a desktop session into an ordinary quit request:
// SIGTERM (a session manager, systemd, `kill`), SIGHUP (logout, a closed
// terminal) and SIGINT (Ctrl-C) call `onQuit` on the message thread, so they
// save the sound exactly as the window's close button does.
class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuit);
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
};
