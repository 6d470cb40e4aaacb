#pragma once

// A plug-in's binary loaded as the system's hosts load one, kept loaded for
// as long as this lives: dlopen on POSIX (posix/SharedLibrary.cpp),
// LoadLibraryW on Windows (windows/SharedLibrary.cpp).
#include <string>

class SharedLibrary
{
public:
    explicit SharedLibrary(const std::string& path); // throws std::runtime_error with the system's reason
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The exported symbol's address, or null.
    void* symbol(const char* name) const;
    // The system's handle, which some plug-in entries are given.
    void* handle() const { return library; }

private:
    void* library = nullptr;
};
