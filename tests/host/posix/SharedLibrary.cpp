/*
 * Loads the library with dlopen, resolving every symbol at once and keeping them local. A failed
 * load throws dlerror's text; symbols are looked up with dlsym.
 */
#include "SharedLibrary.h"

#include <stdexcept>

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const std::string& path)
{
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(dlerror());
}

SharedLibrary::~SharedLibrary() { dlclose(library); }

void* SharedLibrary::symbol(const char* name) const { return dlsym(library, name); }
