# kx_names_table(TARGET): compiles the table of names into TARGET.
#
# host/names.tsv is the one place the names are written; at build time
# cmake/names_table.cmake turns it into names_table.cpp in the current
# build folder, the rows that host/sim/names.h declares.  Call it once per
# folder: the rule belongs to the folder's targets.
set(KX_NAMES_TSV ${PROJECT_SOURCE_DIR}/host/names.tsv)

function(kx_names_table target)
    set(table ${CMAKE_CURRENT_BINARY_DIR}/names_table.cpp)
    add_custom_command(OUTPUT ${table}
        COMMAND ${CMAKE_COMMAND} -DNAMES=${KX_NAMES_TSV} -DOUTPUT=${table}
                -P ${PROJECT_SOURCE_DIR}/cmake/names_table.cmake
        DEPENDS ${KX_NAMES_TSV} ${PROJECT_SOURCE_DIR}/cmake/names_table.cmake
        COMMENT "Table of names from host/names.tsv" VERBATIM)
    target_sources(${target} PRIVATE ${table})
endfunction()
