// Built with AVX2 and FMA enabled; used only where the processor has both.
#include "VectorKernels.h"

#include <sleef.h>

namespace veltrane
{
namespace
{
struct Avx2Lanes
{
    using Vector = __m256d;
    static constexpr int width = 4;
    static Vector load(const double* p) noexcept { return _mm256_loadu_pd(p); }
    static void store(double* p, Vector v) noexcept { _mm256_storeu_pd(p, v); }
    static constexpr auto tanh = Sleef_tanhd4_u35avx2;
    static constexpr auto sin = Sleef_sind4_u35avx2;
    static constexpr auto tan = Sleef_tand4_u35avx2;
    static constexpr auto exp2 = Sleef_exp2d4_u10avx2;
};
} // namespace

extern const RunFunctions avx2Functions = vectorSet<Avx2Lanes>("AVX2");
} // namespace veltrane
