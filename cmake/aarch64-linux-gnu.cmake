# Builds for arm64 (aarch64) Debian on another Debian machine, with Debian's
# cross compiler (crossbuild-essential-arm64) and the :arm64 -dev packages:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# (`./dev test-arm64` installs all of it, builds and runs the tests.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Debian's wrapper reads the arm64 libraries' .pc files alone.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# arm64 programs that the build runs (DPF's LV2 Turtle generator loads the
# built plug-in) and the tests run under the emulator; a program that one of
# them starts in turn runs through binfmt_misc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# JUCE comes from the building machine's own package: its modules are sources
# for any processor, and its helper juceaide runs on this machine.
set(JUCE_ROOT "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake")
