# Writes an LV2 bundle's Turtle with DPF's generator, which loads the plug-in
# binary and has it describe itself into the working folder. The generator
# exits with 0 even when it cannot load the binary or find its describing
# function, so what it wrote is checked here.
#   cmake -DGENERATOR=... [-DLAUNCHER=...] [-DEMULATOR=...] -DPLUGIN=<bundle>/<binary> -P Lv2Turtle.cmake
# EMULATOR runs a binary of another system (qemu, Wine), LAUNCHER runs the
# emulator in a place made for it (tools/windows/under-wine.sh).
get_filename_component(bundle "${PLUGIN}" DIRECTORY)
get_filename_component(binary "${PLUGIN}" NAME)
get_filename_component(name "${PLUGIN}" NAME_WE)
set(written manifest.ttl ${name}.ttl presets.ttl)
foreach(file ${written})
    file(REMOVE "${bundle}/${file}")
endforeach()
execute_process(COMMAND ${LAUNCHER} ${EMULATOR} "${GENERATOR}" "./${binary}"
    WORKING_DIRECTORY "${bundle}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
foreach(file ${written})
    if(NOT result EQUAL 0 OR NOT EXISTS "${bundle}/${file}" OR output MATCHES "Failed")
        message(FATAL_ERROR "DPF's LV2 Turtle generator did not write ${bundle}/${file} (exit ${result}):\n${output}")
    endif()
endforeach()
