#pragma once

#include "VectorMath.h"

#include <cstdint>
#include <cstring>

namespace veltrane
{
inline std::uint64_t bitsOf(double x) noexcept
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The last result of a pure function kept with the bits of its inputs. A call
// whose inputs match the last ones bit for bit returns the kept result, which
// is exactly what evaluating the function again would give; any other call
// evaluates it. Bits rather than == keep +0 and -0 apart and never match a NaN
// against anything but itself.
template <int Inputs>
class Memo
{
public:
    template <typename Function, typename... Args>
    double operator()(Function function, Args... inputs) noexcept
    {
        static_assert(sizeof...(Args) == Inputs, "one input per key slot");
        const std::uint64_t bits[Inputs] = { bitsOf(inputs)... };
        if (!valid || std::memcmp(bits, key, sizeof key) != 0)
        {
            std::memcpy(key, bits, sizeof key);
            value = function(inputs...);
            valid = true;
        }
        return value;
    }

private:
    std::uint64_t key[Inputs] {};
    double value = 0.0;
    bool valid = false;
};

// The same for a one-input function evaluated over a run of frames at once:
// the leading inputs that repeat the last one bit for bit take its result,
// the rest are evaluated together. forget() drops the kept result, for when
// the function itself changes.
class RunMemo
{
public:
    void operator()(RunFunction function, const double* in, double* out, int n) noexcept
    {
        int i = 0;
        if (valid)
            for (; i < n && bitsOf(in[i]) == key; ++i)
                out[i] = value;
        if (i == n)
            return;
        const double last = in[n - 1]; // in and out may be one array
        function(in + i, out + i, n - i);
        key = bitsOf(last);
        value = out[n - 1];
        valid = true;
    }

    void forget() noexcept { valid = false; }

private:
    std::uint64_t key = 0;
    double value = 0.0;
    bool valid = false;
};
// A table of N values worked out from one base by `fill` (base, table),
// worked out again only when the base changes its bits.
template <int N>
class TableMemo
{
public:
    template <typename Fill>
    const double* operator()(double base, Fill fill) noexcept
    {
        if (!valid || bitsOf(base) != key)
        {
            key = bitsOf(base);
            valid = true;
            fill(base, table);
        }
        return table;
    }

private:
    std::uint64_t key = 0;
    double table[N] = {};
    bool valid = false;
};
} // namespace veltrane
