# The player's manual (docs/manual) as one HTML page with its pictures, made
# by pandoc through tools/manual/manual.py, and installed with the package's
# documentation: share/doc/veltrane/manual.
find_program(VELTRANE_PANDOC pandoc REQUIRED)
file(GLOB manual_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/docs/manual/*.md" "${PROJECT_SOURCE_DIR}/docs/manual/pictures/*.png")
set(manual_page "${PROJECT_BINARY_DIR}/manual/index.html")
add_custom_command(OUTPUT "${manual_page}"
    COMMAND "${PROJECT_SOURCE_DIR}/tools/manual/manual.py" html "${PROJECT_BINARY_DIR}/manual"
    DEPENDS ${manual_sources} "${PROJECT_SOURCE_DIR}/tools/manual/manual.py"
    COMMENT "The player's manual")
add_custom_target(veltrane-manual ALL DEPENDS "${manual_page}")
install(DIRECTORY "${PROJECT_BINARY_DIR}/manual/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/veltrane/manual")
