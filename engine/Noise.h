#pragma once

#include <cstdint>

namespace veltrane
{
// 32-bit xorshift (13, 17, 5); the value state / 2^31 - 1 lies in [-1, 1).
inline double nextNoise(std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}
} // namespace veltrane
