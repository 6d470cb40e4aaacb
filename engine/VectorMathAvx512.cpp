// Built with AVX-512F enabled; used only where the processor has it.
#include "VectorKernels.h"

#include <sleef.h>

namespace veltrane
{
namespace
{
struct Avx512Lanes
{
    using Vector = __m512d;
    static constexpr int width = 8;
    static Vector load(const double* p) noexcept { return _mm512_loadu_pd(p); }
    static void store(double* p, Vector v) noexcept { _mm512_storeu_pd(p, v); }
    static constexpr auto tanh = Sleef_tanhd8_u35avx512f;
    static constexpr auto sin = Sleef_sind8_u35avx512f;
    static constexpr auto tan = Sleef_tand8_u35avx512f;
    static constexpr auto exp2 = Sleef_exp2d8_u10avx512f;
};
} // namespace

extern const RunFunctions avx512Functions = vectorSet<Avx512Lanes>("AVX-512");
} // namespace veltrane
