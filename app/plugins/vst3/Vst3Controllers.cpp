// The VST3 wrapper (patched, see cmake/juce-patches/vst3-read-controllers.patch)
// offers a host parameters only for the controllers the processor reads; it
// asks through this function, which it declares as here.
#include "processor/Processor.h"

namespace juce
{
bool vst3ProcessorReadsController(int controllerNumber) noexcept;

bool vst3ProcessorReadsController(int controllerNumber) noexcept
{
    return Processor::readsController(controllerNumber);
}
} // namespace juce
