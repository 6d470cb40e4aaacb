#include "StopSignals.h"

#include <csignal>
#include <initializer_list>

// The C runtime turns a console's Ctrl+C into SIGINT; SIGTERM comes only from
// raise(). Each handler is reset after it runs, and one stop is all it asks.
void onStopSignals(void (*handler)(int)) noexcept
{
    for (const int signal : { SIGINT, SIGTERM })
        std::signal(signal, handler);
}
