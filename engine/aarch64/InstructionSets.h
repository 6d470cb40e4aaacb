#pragma once

namespace veltrane
{
// arm64: Advanced SIMD (two double lanes, with fused multiply-adds) is part
// of every aarch64 processor, and the one set. SVE is left out: neither the
// Raspberry Pi 4 nor the 5 has it.
enum class InstructionSet
{
    baseline
};

using WiderSets = SetList<>;

constexpr bool fusesMultiplyAdds(InstructionSet) noexcept { return true; }
} // namespace veltrane
