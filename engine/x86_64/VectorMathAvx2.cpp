// Built with AVX2 and FMA enabled; used only where the processor has both.
#include "../VectorKernels.h"

#include <sleef.h>

namespace veltrane
{
extern const RunFunctions avx2Functions
    = vectorSet<__m256d, Sleef_tanhd4_u35avx2, Sleef_sind4_u35avx2, Sleef_tand4_u35avx2, Sleef_exp2d4_u10avx2>("AVX2", InstructionSet::avx2);
} // namespace veltrane
