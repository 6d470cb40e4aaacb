# The factory image is kept as text, one 54-byte block per line in hex with a
# comment naming the sound; the build turns it into the C++ array factoryRaw.
#
# Included from a CMakeLists.txt it defines veltrane_factory_image(target text);
# run as a script (cmake -DIN=... -DOUT=... -P FactoryImage.cmake) it does the
# conversion, refusing a file that does not hold exactly 50 blocks of 54 bytes.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    function(veltrane_factory_image target text)
        set(generated "${CMAKE_CURRENT_BINARY_DIR}/FactoryImage.cpp")
        add_custom_command(
            OUTPUT "${generated}"
            COMMAND ${CMAKE_COMMAND} -DIN=${text} -DOUT=${generated} -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            DEPENDS "${text}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            COMMENT "Generating the factory image from ${text}"
            VERBATIM)
        target_sources(${target} PRIVATE "${generated}")
    endfunction()
    return()
endif()

set(blocks 50)
set(block_size 54)

file(STRINGS "${IN}" lines)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    math(EXPR count "${count} + 1")
    string(REGEX REPLACE "[ \t]+" ";" bytes "${line}")
    list(LENGTH bytes length)
    if(NOT length EQUAL block_size)
        message(FATAL_ERROR "${IN}: block ${count} has ${length} bytes, not ${block_size}")
    endif()
    set(row "   ")
    foreach(byte IN LISTS bytes)
        if(NOT byte MATCHES "^[0-9a-fA-F][0-9a-fA-F]$")
            message(FATAL_ERROR "${IN}: block ${count}: '${byte}' is not a two-digit hex byte")
        endif()
        string(APPEND row " 0x${byte},")
    endforeach()
    string(APPEND body "${row}\n")
endforeach()
if(NOT count EQUAL blocks)
    message(FATAL_ERROR "${IN}: ${count} blocks, not ${blocks}")
endif()

file(WRITE "${OUT}"
"// Generated from ${IN} at build time; edit that file, not this one.
#include \"processor/Programs.h\"

namespace programs
{
const unsigned char factoryRaw[numBlocks * blockSize] = {
${body}};
} // namespace programs
")
