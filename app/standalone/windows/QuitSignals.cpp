#include "QuitSignals.h"

// Windows ends a program with window messages, not signals: taskkill and the
// taskbar's Close send WM_CLOSE, which the window takes as its close button,
// and logging off or shutting down sends WM_QUERYENDSESSION, which JUCE's
// window code passes on as systemRequestedQuit(). A program with a window
// has no console whose Ctrl-C or closing would reach it. Nothing to watch.
QuitSignals::QuitSignals(std::function<void()>) {}

QuitSignals::~QuitSignals() = default;
