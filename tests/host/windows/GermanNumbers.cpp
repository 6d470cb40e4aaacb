#include "GermanNumbers.h"

#include <clocale>

// Windows has German's definition: the C runtime's setlocale takes it by its
// name and code page.
GermanNumbers::GermanNumbers()
{
    if (std::setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr)
        why = "setlocale refused German_Germany.1252";
}

GermanNumbers::~GermanNumbers() { std::setlocale(LC_NUMERIC, "C"); }
