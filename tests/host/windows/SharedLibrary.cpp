#include "SharedLibrary.h"

#include <stdexcept>
#include <string>

#include <windows.h>

namespace
{
// The path as Windows takes it: UTF-16, with backslashes (LoadLibrary reads
// a forward slash as part of a name), and whole, a path rooted on the current
// drive included.
std::wstring windowsPath(const std::string& path)
{
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    for (auto& c : wide)
        if (c == L'/')
            c = L'\\';
    std::wstring full(MAX_PATH * 4, L'\0');
    const auto length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return wide;
    full.resize(length);
    return full;
}
} // namespace

SharedLibrary::SharedLibrary(const std::string& path)
{
    // Its own folder searched first for any library it loads in turn, as
    // hosts load plug-ins.
    library = LoadLibraryExW(windowsPath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        throw std::runtime_error("cannot load " + path + ": Windows error " + std::to_string(GetLastError()));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(static_cast<HMODULE>(library)); }

void* SharedLibrary::symbol(const char* name) const
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
