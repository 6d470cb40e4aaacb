#pragma once

// The host's numbers as in a German session (setlocale(LC_NUMERIC, ...) to
// German's, whose decimal sign is a comma) for as long as this lives, then
// "C" again. Made from glibc's definition on Linux (posix/GermanNumbers.cpp),
// the system's own on Windows (windows/GermanNumbers.cpp).
#include <string>

class GermanNumbers
{
public:
    GermanNumbers();
    ~GermanNumbers();
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    // Why it could not be set; empty once it is in effect.
    const std::string& failure() const { return why; }

private:
    std::string why;
    std::string made; // what the system needed made for it, removed at the end
};
