#pragma once

namespace veltrane
{
// Instruction sets as a list known at compile time, for what is instantiated
// once for each.
template <auto... sets>
struct SetList
{
};
} // namespace veltrane

// The instruction sets the fast form's functions and the engine's run
// pipeline are built for are those of the processor family built for. Its
// header names them (InstructionSet, whose `baseline` every processor of the
// family has), lists the wider sets whose pipeline is built apart
// (WiderSets; cmake/VeltraneBuild.cmake builds them) and says which sets fuse
// multiply-adds (fusesMultiplyAdds), which only the fast form does, and only
// where it says so. The units in the family's folder find the sets this
// processor has.
#if defined(__x86_64__)
#include "x86_64/InstructionSets.h"
#elif defined(__aarch64__)
#include "aarch64/InstructionSets.h"
#else
#error "The engine's instruction sets are written for x86-64 and aarch64"
#endif

namespace veltrane
{
// How the engine evaluates tanh, sin, tan and exp2 over a run of frames.
// exact: the C library, one value at a time, as the instrument was voiced;
// every figure the tests pin down is taken in this form.
// fast: SLEEF's vector functions on the widest vector unit this processor
// has, exp2 within 1 ulp of the true result, tanh, sin and tan within 3.5 ulp
// (SLEEF's 1-ulp forms of these take twice as long and gain nothing audible),
// and a few stages rearranged into forms with shorter frame-to-frame chains
// (see the pipeline's stages); a rendering differs from the exact form by
// less than 1e-6.
enum class MathForm
{
    exact,
    fast
};

// out[i] = f(in[i]) for i < n; in and out may be the same array.
using RunFunction = void (*)(const double* in, double* out, int n);

struct RunFunctions
{
    const char* name;
    InstructionSet set;
    RunFunction tanh, sin, tan, exp2;
};

const RunFunctions& runFunctions(MathForm form) noexcept;

// The functions of `form` as a processor whose widest set is `set` runs them:
// the exact form is the same everywhere; the fast form is that set's own
// units, or the widest available where this processor lacks `set`.
const RunFunctions& runFunctions(MathForm form, InstructionSet set) noexcept;

// The vector sets this processor can run, widest first; the fast form uses
// the first. Tests and benchmarks compare them.
struct VectorSets
{
    const RunFunctions* sets[3];
    int count;
};
VectorSets availableVectorSets() noexcept;
} // namespace veltrane
