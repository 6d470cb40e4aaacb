// The C library's functions that the engine's exact form calls, over the
// ranges the engine gives them, compared between two systems' libraries:
//   libm-values write FILE       writes every result, built for each system
//   libm-values compare A B      A and B from two systems: per function, how
//                                many results differ, by how much, and each
//                                one's distance from the true value (taken in
//                                long double on this machine)
// tools/windows/compare-libm.sh builds and runs it for Linux and Windows.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int points = 1 << 20;

struct Function
{
    const char* name;
    double (*exact)(double);
    long double (*reference)(long double);
    double low, high;
};

// As engine/ calls them: sin for phases (and the chorus's right tap a quarter
// cycle on), cos for the chorus's table, tan for the filter's prewarp, tanh
// for the drive, exp2 for pitch and cutoff octaves, exp for the envelopes'
// and smoothing's coefficients, pow(2^(1/12), n) for the programs' steps.
const Function functions[] = {
    { "sin", [](double x) { return std::sin(x); }, [](long double x) { return sinl(x); }, 0.0, 2.5 * pi },
    { "cos", [](double x) { return std::cos(x); }, [](long double x) { return cosl(x); }, 0.0, 2.0 * pi },
    { "tan", [](double x) { return std::tan(x); }, [](long double x) { return tanl(x); }, pi * 20.0 / 768000.0, 0.2 * pi },
    { "tanh", [](double x) { return std::tanh(x); }, [](long double x) { return tanhl(x); }, -40.0, 40.0 },
    { "exp2", [](double x) { return std::exp2(x); }, [](long double x) { return exp2l(x); }, -16.0, 16.0 },
    { "exp", [](double x) { return std::exp(x); }, [](long double x) { return expl(x); }, -8.0, 0.0 },
    { "pow", [](double n) { return std::pow(1.0594630943592953, std::round(n)); },
      [](long double n) { return powl(static_cast<long double>(1.0594630943592953), roundl(n)); }, -128.0, 128.0 },
};

double input(const Function& f, int i) { return f.low + (f.high - f.low) * i / (points - 1); }

double ulps(double a, double b)
{
    auto ordered = [](double x) {
        std::int64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits < 0 ? INT64_MIN - bits : bits;
    };
    return std::fabs(static_cast<double>(ordered(a) - ordered(b)));
}

// Distance from the true value in units in the last place of the double
// nearest it.
double error(double got, long double truth)
{
    const double nearest = static_cast<double>(truth);
    const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - truth) / ulp);
}

int write(const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return 1;
    for (const Function& f : functions)
        for (int i = 0; i < points; ++i)
        {
            const double y = f.exact(input(f, i));
            std::fwrite(&y, sizeof y, 1, out);
        }
    return std::fclose(out) == 0 ? 0 : 1;
}

bool read(const char* path, std::vector<double>& values)
{
    values.resize(std::size(functions) * points);
    std::FILE* in = std::fopen(path, "rb");
    const bool whole = in != nullptr && std::fread(values.data(), sizeof(double), values.size(), in) == values.size();
    if (in != nullptr)
        std::fclose(in);
    return whole;
}

int compare(const char* pathA, const char* pathB)
{
    std::vector<double> a, b;
    if (!read(pathA, a) || !read(pathB, b))
        return 1;
    std::printf("%-5s %9s %12s %12s %14s %14s %s\n", "", "differ", "most ulp", "most apart", "A's worst ulp",
                "B's worst ulp", "B's worst at");
    for (std::size_t k = 0; k < std::size(functions); ++k)
    {
        const Function& f = functions[k];
        long differ = 0;
        double mostUlp = 0.0, mostApart = 0.0, worstA = 0.0, worstB = 0.0, worstBAt = 0.0;
        for (int i = 0; i < points; ++i)
        {
            const double x = input(f, i), y = a[k * points + i], z = b[k * points + i];
            differ += std::memcmp(&y, &z, sizeof y) != 0;
            mostUlp = std::fmax(mostUlp, ulps(y, z));
            mostApart = std::fmax(mostApart, std::fabs(y - z));
            const long double truth = f.reference(x);
            worstA = std::fmax(worstA, error(y, truth));
            if (error(z, truth) > worstB)
            {
                worstB = error(z, truth);
                worstBAt = x;
            }
        }
        std::printf("%-5s %9ld %12.0f %12.3g %14.3g %14.3g %.17g\n", f.name, differ, mostUlp, mostApart, worstA, worstB,
                    worstBAt);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: libm-values write FILE | compare A B\n");
    return 2;
}
