/*
 * On Linux, finds the binary under the bundle's x86_64-linux folder and enters it by passing the
 * library's handle to ModuleEntry.
 */
#include "Vst3Module.h"

std::string vst3Binary (const std::string& bundle) { return bundle + "/Contents/x86_64-linux/Veltrane.so"; }

bool enterVst3Module (const SharedLibrary& binary)
{
    auto moduleEntry = reinterpret_cast<bool (*) (void*)> (binary.symbol ("ModuleEntry"));
    return moduleEntry != nullptr && moduleEntry (binary.handle());
}
