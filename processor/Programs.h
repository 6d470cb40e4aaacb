#pragma once

#include <array>
#include <cstddef>

namespace programs
{
// The factory image: 50 blocks of 54 bytes, block k belonging to program k + 1.
// Generated at build time from processor/factory-image.txt.
constexpr int numBlocks = 50;
constexpr std::size_t blockSize = 54;
extern const unsigned char factoryRaw[numBlocks * blockSize];

inline const unsigned char* romBlock(int block) { return factoryRaw + static_cast<std::size_t>(block) * blockSize; }

// One parameter taken from a block: its ID and its plain value before the
// parameter's own clamping and snapping.
struct DecodedValue
{
    const char* id;
    float value;
};

constexpr std::size_t valuesPerBlock = 20;

// The values read from one block of 54 bytes, in the order a program change
// sets them.
std::array<DecodedValue, valuesPerBlock> decodeBlock(const unsigned char* block);
} // namespace programs
