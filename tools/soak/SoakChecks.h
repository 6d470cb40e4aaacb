#pragma once

#include <cstddef>
#include <vector>

namespace soak
{
// The index of the first sample that is NaN or infinite, or -1 when there is none.
int firstNonFinite(const float* samples, int count) noexcept;

// What the blocks of one period of a run cost, in nanoseconds of CPU time per
// frame. The blocks are taken in windows of a fixed count, and each window
// counts by its slowest block. Something outside the instrument (another
// program's work evicting the caches, a page fault) makes a few windows slow;
// a slow-down of the instrument itself, such as denormal arithmetic, makes
// every window slow. So the period's slowest block is the median of its
// windows' slowest blocks; the single slowest is kept for the record.
class PeriodCost
{
public:
    static constexpr int blocksPerWindow = 256;
    // Enough for blocks of one frame at a microsecond each for a minute;
    // windows past it are left out.
    static constexpr std::size_t maxWindows = std::size_t { 1 } << 18;

    // All storage is taken and touched here, so that the run's memory stays flat.
    PeriodCost();

    void add(double nanoseconds, int frames) noexcept;
    // The median over the windows, the unfinished one included.
    double slowestBlock() noexcept;
    double slowestSingleBlock() const noexcept { return slowestSingle; }
    long long blocks() const noexcept { return blockCount; }
    void clear() noexcept;

private:
    std::vector<double> windows;
    std::size_t windowCount = 0;
    double windowSlowest = 0.0;
    int blocksInWindow = 0;
    double slowestSingle = 0.0;
    long long blockCount = 0;
};

// The last period's slowest block may cost at most twice the first's.
constexpr double allowedSlowdown = 2.0;
inline bool slowedDown(double firstSlowest, double lastSlowest) noexcept
{
    return lastSlowest > allowedSlowdown * firstSlowest;
}

// Resident memory may grow by at most this much after the warm-up.
constexpr long allowedGrowthKiB = 1024;
inline bool memoryGrew(long baselineKiB, long residentKiB) noexcept
{
    return residentKiB - baselineKiB > allowedGrowthKiB;
}

// The "VmRSS" figure of a /proc/<pid>/status text, in KiB; -1 when it has none.
long residentKiBIn(const char* statusText) noexcept;
// This process's resident memory, in KiB.
long residentKiB();
} // namespace soak
