// Built with AVX-512F enabled; used only where the processor has it.
#include "../VectorKernels.h"

#include <sleef.h>

namespace veltrane
{
extern const RunFunctions avx512Functions = vectorSet<__m512d, Sleef_tanhd8_u35avx512f, Sleef_sind8_u35avx512f,
                                                      Sleef_tand8_u35avx512f, Sleef_exp2d8_u10avx512f>("AVX-512", InstructionSet::avx512);
} // namespace veltrane
