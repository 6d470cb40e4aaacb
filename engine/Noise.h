#pragma once

#include <cstdint>

namespace veltrane
{
// 32-bit xorshift (13, 17, 5); the value state / 2^31 - 1 lies in [-1, 1).
// The states follow one another; their values can be taken afterwards, in lanes.
inline std::uint32_t nextNoiseState(std::uint32_t state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

inline double noiseValue(std::uint32_t state) noexcept { return static_cast<double>(state) / 2147483648.0 - 1.0; }

inline double nextNoise(std::uint32_t& state) noexcept
{
    state = nextNoiseState(state);
    return noiseValue(state);
}
} // namespace veltrane
