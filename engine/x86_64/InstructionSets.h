#pragma once

namespace veltrane
{
// x86-64: the baseline is SSE2, which every x86-64 processor has; AVX2 and
// AVX-512 come with FMA.
enum class InstructionSet
{
    baseline,
    avx2,
    avx512
};

using WiderSets = SetList<InstructionSet::avx2, InstructionSet::avx512>;

constexpr bool fusesMultiplyAdds(InstructionSet set) noexcept { return set != InstructionSet::baseline; }
} // namespace veltrane
