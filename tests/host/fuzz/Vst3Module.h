#pragma once

// Where a VST3 bundle keeps its binary on this system, and the entry a host
// calls before asking the binary for its factory: ModuleEntry on Linux
// (posix/Vst3Module.cpp), InitDll on Windows (windows/Vst3Module.cpp).
#include "SharedLibrary.h"

#include <string>

std::string vst3Binary (const std::string& bundle);
bool enterVst3Module (const SharedLibrary& binary);
