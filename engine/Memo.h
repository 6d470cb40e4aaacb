#pragma once

#include <cstdint>
#include <cstring>

namespace veltrane
{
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
        const std::uint64_t bits[Inputs] = { toBits(inputs)... };
        if (!valid || std::memcmp(bits, key, sizeof key) != 0)
        {
            std::memcpy(key, bits, sizeof key);
            value = function(inputs...);
            valid = true;
        }
        return value;
    }

private:
    static std::uint64_t toBits(double x) noexcept
    {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    }

    std::uint64_t key[Inputs] {};
    double value = 0.0;
    bool valid = false;
};
} // namespace veltrane
