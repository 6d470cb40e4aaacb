# The libraries the Windows x64 build links besides JUCE and MinGW's runtime,
# all static, so that the programs need no DLL of ours: MinGW's zlib
# (libz-mingw-w64-dev); and, from the prefix that tools/windows/build-deps.sh
# fills from Debian's sources, libpng and libjpeg-turbo for JUCE's picture
# loaders (Debian's JUCE has its bundled copies removed) and SLEEF.
#
# Defines veltrane-sleef and veltrane-picture-libraries.

set(VELTRANE_WINDOWS_DEPS "" CACHE PATH "The prefix tools/windows/build-deps.sh printed")
if(NOT EXISTS "${VELTRANE_WINDOWS_DEPS}/.complete")
    message(FATAL_ERROR "VELTRANE_WINDOWS_DEPS must name the prefix tools/windows/build-deps.sh printed"
        " (found none at \"${VELTRANE_WINDOWS_DEPS}\")")
endif()

# MinGW's zlib comes as a static library and as the import library of
# zlib1.dll, which find_library would take first.
find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(veltrane-picture-libraries INTERFACE)
target_link_libraries(veltrane-picture-libraries INTERFACE PNG::PNG JPEG::JPEG)

find_library(SLEEF_LIBRARY NAMES libsleef.a REQUIRED)
find_path(SLEEF_INCLUDE_DIR sleef.h REQUIRED)
add_library(veltrane-sleef INTERFACE)
target_link_libraries(veltrane-sleef INTERFACE "${SLEEF_LIBRARY}")
target_include_directories(veltrane-sleef SYSTEM INTERFACE "${SLEEF_INCLUDE_DIR}")
# Without it, sleef.h declares the functions imported from a DLL.
target_compile_definitions(veltrane-sleef INTERFACE SLEEF_STATIC_LIBS)
