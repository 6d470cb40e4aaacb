/*
 * On Windows, finds the binary under the bundle's x86_64-win folder and enters it through InitDll,
 * which takes no arguments.
 */
#include "Vst3Module.h"

std::string vst3Binary (const std::string& bundle) { return bundle + "/Contents/x86_64-win/Veltrane.vst3"; }

bool enterVst3Module (const SharedLibrary& binary)
{
    auto initDll = reinterpret_cast<bool (*)()> (binary.symbol ("InitDll"));
    return initDll != nullptr && initDll();
}
