# Build helpers shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# JUCE's recommended flags for a release build (-O3), for the targets that
# compile JUCE; the sanitizer build sets its own level instead.
set(VELTRANE_JUCE_CONFIG_FLAGS juce::juce_recommended_config_flags)

option(VELTRANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VELTRANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# Line and function counts (gcov), for what the plug-in fuzzers reach
# (`./dev coverage`).
option(VELTRANE_COVERAGE "Build with gcov's coverage counters" OFF)
if(VELTRANE_COVERAGE)
    add_compile_options(--coverage)
    add_link_options(--coverage)
endif()

# -O1 in the instrumented builds, as the sanitizers advise: it builds in half
# the time of -O3 (JUCE is most of the build), finds the same faults and keeps
# the counted lines where they are in the source.
if(VELTRANE_SANITIZE OR VELTRANE_COVERAGE)
    set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
    set(VELTRANE_JUCE_CONFIG_FLAGS "")
endif()

# ThreadSanitizer, over JUCE and our code alike, for the tests that run the
# audio and message threads at once (tests/threads, `./dev tsan`).
option(VELTRANE_TSAN "Build with ThreadSanitizer" OFF)
if(VELTRANE_TSAN)
    if(VELTRANE_SANITIZE)
        message(FATAL_ERROR "VELTRANE_TSAN and VELTRANE_SANITIZE need separate builds")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
endif()

# Our own sources build with warnings on; the engine's arithmetic is exact to
# the design, so no fused multiply-adds.
set(VELTRANE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)

function(veltrane_own_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${VELTRANE_WARNINGS}")
endfunction()

# The engine's own options: no contraction (see above), and no floating-point
# traps, which the engine never unmasks: without them the compiler may work
# out both sides of a choice and pick one, so that loops with choices run in
# vector lanes. Neither changes a value.
set(VELTRANE_ENGINE_OPTIONS ${VELTRANE_WARNINGS} -ffp-contract=off -fno-trapping-math)

# The engine's instruction sets are the processor family's: its units are in
# engine/<family>/ (engine/VectorMath.h says what they hold), and the wider
# sets listed here get a run pipeline of their own.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(VELTRANE_PROCESSOR_FAMILY x86_64)
    set(VELTRANE_WIDER_SETS AVX2 AVX512)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(VELTRANE_PROCESSOR_FAMILY aarch64)
    set(VELTRANE_WIDER_SETS "")
    # Fused multiply-adds are part of arm64's baseline, and GCC contracts
    # a * b + c into one unless told not to, here in every unit, JUCE's
    # included (its parameter ranges turn the values the engine is given).
    # On x86-64 only the wider sets' units could, and VELTRANE_ENGINE_OPTIONS
    # keeps them from it.
    add_compile_options(-ffp-contract=off)
else()
    message(FATAL_ERROR "The engine is written for x86-64 and aarch64, not ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# A unit named *Avx2.cpp or *Avx512.cpp is built for that instruction set;
# the engine calls into it only on a processor that has it.
function(veltrane_engine_sources)
    foreach(source ${ARGN})
        set(options ${VELTRANE_ENGINE_OPTIONS})
        if(source MATCHES "Avx2\\.cpp$")
            list(APPEND options -mavx2 -mfma)
        elseif(source MATCHES "Avx512\\.cpp$")
            list(APPEND options -mavx512f)
        endif()
        set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
    endforeach()
endfunction()

# The engine's run pipeline, one source compiled again for each wider
# instruction set into objects of `target`: the source reads which set from
# its definition and instantiates the pipeline for that set alone.
function(veltrane_pipeline_objects target source)
    foreach(set ${VELTRANE_WIDER_SETS})
        set(objects ${target}-pipeline-${set})
        add_library(${objects} OBJECT ${source})
        target_compile_definitions(${objects} PRIVATE VELTRANE_PIPELINE_${set})
        target_compile_options(${objects} PRIVATE ${VELTRANE_ENGINE_OPTIONS})
        set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
    endforeach()
endfunction()

# SLEEF: the vectorised tanh, sin, tan and exp2 of the engine's fast form,
# as the target VELTRANE_SLEEF names. Debian packages it for Linux; for
# Windows it comes with the other libraries built from Debian's sources.
if(WIN32)
    include(WindowsLibraries)
    set(VELTRANE_SLEEF veltrane-sleef)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SLEEF REQUIRED IMPORTED_TARGET sleef)
    set(VELTRANE_SLEEF PkgConfig::SLEEF)
endif()

# DPF (Debian's dpf-source): the LV2 and the CLAP are built on it, and our
# CLAP host reads the CLAP headers it ships.
find_path(DPF_DIR distrho/DistrhoPluginMain.cpp PATHS /usr/share/dpf NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# Lets a test, tool or benchmark use the shared-code library "Veltrane": the
# same JUCE configuration, headers and compiled code, nothing compiled twice.
function(veltrane_use_shared_code target)
    target_link_libraries(${target} PRIVATE Veltrane)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Veltrane,INCLUDE_DIRECTORIES>
        ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Veltrane,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${VELTRANE_WARNINGS} -ffp-contract=off)
endfunction()

# A command-line tool `name` whose main() is in `main` and whose logic (the
# other sources) lives in the library `name`-core, which the tests link too.
function(veltrane_tool name main)
    add_library(${name}-core STATIC ${ARGN})
    veltrane_use_shared_code(${name}-core)
    target_include_directories(${name}-core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    add_executable(${name} ${main})
    veltrane_use_shared_code(${name})
    target_link_libraries(${name} PRIVATE ${name}-core)
endfunction()

# Installs the program `name` and its manual page, docs/man/`name`.1.
include(GNUInstallDirs)
function(veltrane_install_program name)
    install(TARGETS ${name} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES "${PROJECT_SOURCE_DIR}/docs/man/${name}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
