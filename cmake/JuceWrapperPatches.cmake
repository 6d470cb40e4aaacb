# Debian's JUCE sources are not ours to edit, yet its plug-in wrappers trust
# some values a host passes them, and its X11 code starts programs. Each file
# is compiled from a copy with our small patches applied; the build stops if a
# patch no longer applies to the installed JUCE, so an upgrade shows at once
# which fixes it still needs (delete the patch once JUCE carries the fix).
#
#   veltrane_patch_juce_wrapper(<format> <wrapper> <patch>...)
#   veltrane_patch_juce_header(<target> <header> <patch>...)
#   veltrane_patch_juce_module(<module> <file> <patch>...) (below)
#
# <format> is the plug-in kind (VST3, LV2); <wrapper> the file, relative to
# juce_audio_plugin_client, that the kind's single translation unit includes.
# <header> is a JUCE header, relative to the modules folder, that <target>'s
# wrapper includes by its module path: <target> finds the patched copy first.

# Copies `original` to `copy` with the patches applied, as a build step.
function(_veltrane_patched_copy original copy what)
    set(commands COMMAND "${CMAKE_COMMAND}" -E copy "${original}" "${copy}.new")
    foreach(patch ${ARGN})
        list(APPEND commands COMMAND patch --batch --forward --reject-file=- "${copy}.new" "${patch}")
    endforeach()
    add_custom_command(OUTPUT "${copy}"
        ${commands}
        COMMAND "${CMAKE_COMMAND}" -E rename "${copy}.new" "${copy}"
        DEPENDS "${original}" ${ARGN}
        COMMENT "Patching ${what}"
        VERBATIM)
endfunction()

function(veltrane_patch_juce_wrapper format wrapper)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules}/juce_audio_plugin_client/${wrapper}")
    set(copy "${CMAKE_BINARY_DIR}/juce-patched/${wrapper}")
    _veltrane_patched_copy("${original}" "${copy}" "JUCE's ${format} wrapper" ${ARGN})
    # The copy stands in for the kind's translation unit, which includes only
    # the wrapper; the wrapper's own relative includes are found beside the
    # original.
    get_filename_component(original_dir "${original}" DIRECTORY)
    set(client juce_audio_plugin_client_${format})
    set_property(TARGET ${client} PROPERTY INTERFACE_SOURCES "${copy}")
    set_property(TARGET ${client} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${original_dir}")
endfunction()

function(veltrane_patch_juce_header target header)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(overlay "${CMAKE_BINARY_DIR}/juce-patched-headers/${target}")
    _veltrane_patched_copy("${modules}/${header}" "${overlay}/${header}" "JUCE's ${header}" ${ARGN})
    target_sources(${target} PRIVATE "${overlay}/${header}")
    target_include_directories(${target} BEFORE PRIVATE "${overlay}")
endfunction()

# veltrane_patch_juce_module(<module> <file> <patch>...) compiles JUCE's
# <module> with its source <file> (relative to the module's folder) patched,
# for every target that uses the module, ours and the test hosts' alike. The
# module's unit is copied beside the patched file, so that it includes that
# one and finds the rest of the module in its folder (-iquote). The copies are
# made while configuring: the unit is a source of targets in every folder.
function(veltrane_patch_juce_module module file)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules}/${module}")
    set(overlay "${CMAKE_BINARY_DIR}/juce-patched-modules/${module}")
    configure_file("${original}/${module}.cpp" "${overlay}/${module}.cpp" COPYONLY)
    set(work "${CMAKE_BINARY_DIR}/juce-patched-modules/work")
    configure_file("${original}/${file}" "${work}/patched" COPYONLY)
    foreach(patch ${ARGN})
        execute_process(COMMAND patch --batch --forward --reject-file=- "${work}/patched" "${patch}"
            RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR "${patch} no longer applies to JUCE's ${module}/${file}:\n${output}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    endforeach()
    # Rewritten only when it changes, so that a new configure recompiles nothing.
    configure_file("${work}/patched" "${overlay}/${file}" COPYONLY)
    file(REMOVE_RECURSE "${work}")

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(FIND sources "${original}/${module}.cpp" unit)
    if(unit EQUAL -1)
        message(FATAL_ERROR "JUCE's ${module} no longer compiles ${original}/${module}.cpp")
    endif()
    list(REMOVE_AT sources ${unit})
    list(APPEND sources "${overlay}/${module}.cpp")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${sources}")
    target_compile_options(${module} INTERFACE "-iquote${original}")
endfunction()
