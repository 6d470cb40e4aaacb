# Builds for Windows x64 on a Debian machine, with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix) and the libraries tools/windows/build-deps.sh
# builds from Debian's sources:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
#       -DVELTRANE_WINDOWS_DEPS=<the prefix build-deps.sh prints>
# (`./dev test-windows` installs all of it, builds and runs the tests.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# What this build takes from the machine, and the package each comes in.
function(_veltrane_require variable program package)
    find_program(${variable} ${program})
    if(NOT ${variable})
        message(FATAL_ERROR "${program} is missing: install the package ${package} (./dev test-windows installs all)")
    endif()
endfunction()

# The -posix compilers: their C++ library has std::thread and std::mutex.
_veltrane_require(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix)
_veltrane_require(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix)
_veltrane_require(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64)

# Libraries and headers come from MinGW's own tree and the dependencies'
# prefix alone; programs (pkg-config, patch) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VELTRANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages' configurations may also come from this machine: JUCE's is.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The C and C++ runtimes linked in, so that a program needs no MinGW DLL
# beside it: only Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs the build and the tests run on Windows' side go through Wine.
_veltrane_require(VELTRANE_WINE wine "wine and wine64")
set(CMAKE_CROSSCOMPILING_EMULATOR "${VELTRANE_WINE}")

# JUCE comes from the building machine's own package: its modules are sources
# for any system, and its helper juceaide runs on this machine.
set(JUCE_ROOT "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake")
