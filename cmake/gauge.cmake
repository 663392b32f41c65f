# kx_gauge(MODULE), in gauges/<gauge>/CMakeLists.txt: the shipped module of
# that gauge folder, built from <gauge>.cpp and <gauge>.rc.  The folder's
# name is the gauge's key; kx_gauges_list() writes every gauge's key and
# module into the build tree for the scripts.
#
# kx_module(NAME SOURCE RESOURCE_SCRIPT): one module, shipped or not (the
# probe gauge of the unit tests, the bench's floors).
#
# The Windows build makes the shipped NAME.gau in KX_DIST: a DLL with no C
# or C++ runtime, entered at DllMain, exporting Linkage and ImportTable only.
# The native build makes NAME.so from the same sources for the unit tests,
# which load it as the panel system would and supply the kernel themselves.

set(KX_TEMPLATE ${PROJECT_SOURCE_DIR}/template)
set(KX_MODULE_SOURCES ${KX_TEMPLATE}/module.cpp ${KX_TEMPLATE}/service.cpp)
set(KX_MODULE_FLAGS -O2 -Wall -Wextra -Werror -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector)
# Code that runs a few times a frame gains nothing from padding to cache
# lines; unpadded, the largest module's code fits one file block less.
# (GCC builds the shipped modules; clang knows no -falign-jumps.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND KX_MODULE_FLAGS -falign-functions=1 -falign-jumps=1 -falign-loops=1)
endif()
set_property(GLOBAL PROPERTY KX_GAUGES "")

# A module is the same file, byte for byte, whatever folder it is built in and
# whenever: the linker writes no time stamp, the image base comes from the
# module's name (apart for each module, as an automatic base would be, but not
# from the output path), and no source path reaches the code.  The resource
# compiler writes no time stamp of its own, and the linker fills the header's
# checksum from the file's bytes.
set(KX_REPRODUCIBLE_COMPILE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
set(KX_REPRODUCIBLE_LINK -Wl,--no-insert-timestamp)

# The release's version (version.cmake reads VERSION).  The version resource
# carries MAJOR,MINOR,PATCH,0 and "MAJOR.MINOR" (with ".PATCH" when it is not
# 0) through the generated kx_version.h.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/VERSION)
set(KX_VERSION_FILE ${PROJECT_SOURCE_DIR}/VERSION)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
set(KX_VERSION_FIXED "${KX_VERSION_MAJOR},${KX_VERSION_MINOR},${KX_VERSION_PATCH},0")
set(KX_VERSION_TEXT "${KX_VERSION_MAJOR}.${KX_VERSION_MINOR}")
if(NOT KX_VERSION_PATCH EQUAL 0)
    string(APPEND KX_VERSION_TEXT ".${KX_VERSION_PATCH}")
endif()
set(KX_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kx_version.h.in ${KX_GENERATED}/kx_version.h @ONLY)

function(kx_module name source rc)
    if(WIN32)
        configure_file(${KX_TEMPLATE}/module.def.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.def @ONLY)
        # the resource compiler's output depends on the bitmaps it names
        file(STRINGS ${rc} bitmap_lines REGEX "BITMAP")
        string(REGEX MATCHALL "resources/[^\"]+\\.bmp" bitmaps "${bitmap_lines}")
        list(TRANSFORM bitmaps PREPEND ${PROJECT_SOURCE_DIR}/)
        set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
            "${bitmaps};${KX_TEMPLATE}/version.rc;${KX_GENERATED}/kx_version.h")
        add_library(${name} MODULE ${source} ${rc} ${KX_MODULE_SOURCES}
                    ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
        target_include_directories(${name} PRIVATE ${KX_TEMPLATE} ${PROJECT_SOURCE_DIR} ${KX_GENERATED})
        target_compile_options(${name} PRIVATE
            $<$<COMPILE_LANGUAGE:CXX>:${KX_MODULE_FLAGS} -msse2 -mfpmath=sse ${KX_REPRODUCIBLE_COMPILE}>)
        string(SHA1 digest ${name})
        string(SUBSTRING ${digest} 0 3 digest)
        math(EXPR image_base "0x60000000 + 0x${digest} * 0x10000" OUTPUT_FORMAT HEXADECIMAL)
        target_link_options(${name} PRIVATE -nostdlib -nostartfiles -s
            -Wl,-e,_DllMain@12 -Wl,--dynamicbase,--nxcompat -Wl,--disable-auto-import
            ${KX_REPRODUCIBLE_LINK} -Wl,--image-base,${image_base})
        target_link_libraries(${name} PRIVATE kernel32)
        set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".gau"
            LIBRARY_OUTPUT_DIRECTORY ${KX_DIST})
    else()
        add_library(${name} MODULE ${source} ${KX_MODULE_SOURCES})
        target_include_directories(${name} PRIVATE ${KX_TEMPLATE})
        target_compile_options(${name} PRIVATE ${KX_MODULE_FLAGS} ${KX_SANITIZE})
        target_link_options(${name} PRIVATE ${KX_SANITIZE})
        set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
    endif()
endfunction()

function(kx_gauge module)
    get_filename_component(gauge ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    kx_module(${module} ${gauge}.cpp ${gauge}.rc)
    set_property(GLOBAL APPEND PROPERTY KX_GAUGES ${gauge})
    set_property(GLOBAL PROPERTY KX_MODULE_OF_${gauge} ${module})
endfunction()

# kx_gauge_module(VAR GAUGE): the module name of a gauge key.
function(kx_gauge_module var gauge)
    get_property(module GLOBAL PROPERTY KX_MODULE_OF_${gauge})
    set(${var} ${module} PARENT_SCOPE)
endfunction()

# kx_shipped_modules(VAR): every gauge's module, in the gauges' order.
function(kx_shipped_modules var)
    get_property(gauges GLOBAL PROPERTY KX_GAUGES)
    set(modules "")
    foreach(gauge ${gauges})
        kx_gauge_module(module ${gauge})
        list(APPEND modules ${module})
    endforeach()
    set(${var} ${modules} PARENT_SCOPE)
endfunction()

# Every gauge, as its key and its module, in BUILD/gauges.tsv: the one list
# that tools/previews, bench/bench.py and the check scripts read.
function(kx_gauges_list)
    get_property(gauges GLOBAL PROPERTY KX_GAUGES)
    set(text "# gauge\tmodule: every gauge folder of gauges/ and its module, one a line\n")
    foreach(gauge ${gauges})
        kx_gauge_module(module ${gauge})
        string(APPEND text "${gauge}\t${module}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gauges.tsv CONTENT "${text}" @ONLY)
endfunction()
