# Debian's JUCE sources are not ours to edit, yet its plug-in wrappers trust
# some values a host passes them. Each wrapper is compiled from a build-time
# copy with our small patches applied; the build stops if a patch no longer
# applies to the installed JUCE, so an upgrade shows at once which fixes it
# still needs (delete the patch once JUCE carries the fix).
#
#   veltrane_patch_juce_wrapper(<format> <wrapper> <patch>...)
#   veltrane_patch_juce_header(<target> <header> <patch>...)
#   veltrane_patch_juce_module(<module> <file> <patch>...)
#
# <format> is the plug-in kind (VST3, LV2); <wrapper> the file, relative to
# juce_audio_plugin_client, that the kind's single translation unit includes.
# <header> is a JUCE header, relative to the modules folder, that <target>'s
# wrapper includes by its module path: <target> finds the patched copy first.
# <file> is one of the files, relative to the module's folder, that the
# module's single translation unit includes: every target built with the
# module compiles the patched one.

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

function(veltrane_patch_juce_module module file)
    get_target_property(modules juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set(copy "${CMAKE_BINARY_DIR}/juce-patched/${module}")
    _veltrane_patched_copy("${modules}/${module}/${file}" "${copy}/${file}" "JUCE's ${module}/${file}" ${ARGN})
    # The unit, copied as it is, finds the patched file beside it first and
    # the module's other files through the original folder.
    configure_file("${modules}/${module}/${module}.cpp" "${copy}/${module}.cpp" COPYONLY)
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${copy}/${module}.cpp" "${copy}/${file}")
    set_source_files_properties("${copy}/${file}" PROPERTIES HEADER_FILE_ONLY ON)
    set_property(TARGET ${module} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${modules}/${module}")
endfunction()
