#include "StopSignals.h"

#include <csignal>
#include <initializer_list>

void onStopSignals(void (*handler)(int)) noexcept
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART; // a write the signal lands in finishes; the caller stops after it
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM })
        sigaction(signal, &action, nullptr);
}
