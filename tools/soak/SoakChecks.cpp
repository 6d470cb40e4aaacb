/*
 * Carries out the soak run's checks: finding a block's first non-finite sample, summarising
 * per-frame CPU cost as the median of per-window maxima, and reading resident memory from
 * /proc/self/status.
 */
#include "SoakChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace soak
{
int firstNonFinite(const float* samples, int count) noexcept
{
    const auto* found = std::find_if(samples, samples + count, [](float s) { return !std::isfinite(s); });
    return found == samples + count ? -1 : static_cast<int>(found - samples);
}

PeriodCost::PeriodCost() : windows(maxWindows, 0.0) {}

void PeriodCost::add(double nanoseconds, int frames) noexcept
{
    // frames must be above zero; cost is taken per frame so blocks of 1 and 4096 frames compare
    // alike.
    const double perFrame = nanoseconds / frames;
    windowSlowest = std::max(windowSlowest, perFrame);
    slowestSingle = std::max(slowestSingle, perFrame);
    ++blockCount;
    if (++blocksInWindow < blocksPerWindow)
        return;
    // Once maxWindows windows are stored, later ones are dropped, though slowestSingle and
    // blockCount still count their blocks.
    if (windowCount < windows.size())
        windows[windowCount++] = windowSlowest;
    windowSlowest = 0.0;
    blocksInWindow = 0;
}

double PeriodCost::slowestBlock() noexcept
{
    // The unfinished window is stored here, so the median is taken once per period, before clear.
    if (blocksInWindow > 0 && windowCount < windows.size())
    {
        windows[windowCount++] = windowSlowest;
        windowSlowest = 0.0;
        blocksInWindow = 0;
    }
    if (windowCount == 0)
        return 0.0;
    const auto end = windows.begin() + static_cast<std::ptrdiff_t>(windowCount);
    // nth_element places the middle element without a full sort: with 5 windows it is the third,
    // with 4 the upper of the middle two.
    const auto middle = windows.begin() + static_cast<std::ptrdiff_t>(windowCount / 2);
    std::nth_element(windows.begin(), middle, end);
    return *middle;
}

void PeriodCost::clear() noexcept
{
    windowCount = 0;
    windowSlowest = 0.0;
    blocksInWindow = 0;
    slowestSingle = 0.0;
    blockCount = 0;
}

long residentKiBIn(const char* statusText) noexcept
{
    const char* line = std::strstr(statusText, "VmRSS:");
    // strtol skips the spaces after the label and stops at the unit that follows the number.
    return line == nullptr ? -1 : std::strtol(line + std::strlen("VmRSS:"), nullptr, 10);
}

long residentKiB()
{
    // An unreadable file gives an empty text and so -1.
    std::ifstream status("/proc/self/status");
    const std::string text { std::istreambuf_iterator<char>(status), std::istreambuf_iterator<char>() };
    return residentKiBIn(text.c_str());
}
} // namespace soak
