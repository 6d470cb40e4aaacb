#pragma once

// From now on SIGINT and SIGTERM call `handler` (with the signal's number)
// instead of ending the process; the system's own way of installing it is in
// StopSignalsPosix.cpp and StopSignalsWindows.cpp.
void onStopSignals(void (*handler)(int)) noexcept;
