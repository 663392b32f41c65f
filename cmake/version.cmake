# The release's version, read from VERSION at the top.
#
# How it works: VERSION holds MAJOR.MINOR.PATCH, each a number up to 65535
# (what a version resource holds) without leading zeros, and nothing else but
# one final newline: no blank, no carriage return, no byte order mark, no
# second line.  tools/release reads it by the same rule, so a VERSION that
# one of them takes the other takes too, and the archive carries the version
# that the modules' version resources carry.  gauge.cmake includes this file
# with KX_VERSION_FILE set and gets KX_VERSION and its three numbers
# KX_VERSION_MAJOR, KX_VERSION_MINOR and KX_VERSION_PATCH; as a script,
#     cmake -DKX_VERSION_FILE=VERSION -P cmake/version.cmake
# it prints the version, or fails with the build's message.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.20)
endif()
if(NOT EXISTS "${KX_VERSION_FILE}" OR IS_DIRECTORY "${KX_VERSION_FILE}")
    message(FATAL_ERROR "VERSION: cannot read ${KX_VERSION_FILE}")
endif()
file(READ "${KX_VERSION_FILE}" kx_version_text)
file(SIZE "${KX_VERSION_FILE}" kx_version_size)
set(kx_number "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)")
set(kx_version_length -1)
if(kx_version_text MATCHES "^${kx_number}\\.${kx_number}\\.${kx_number}\n?$")
    string(LENGTH "${CMAKE_MATCH_0}" kx_version_length)
endif()
if(NOT kx_version_length EQUAL kx_version_size)     # the match ends at a NUL byte
    string(REPLACE "\n" "\\n" kx_version_shown "${kx_version_text}")
    string(REPLACE "\r" "\\r" kx_version_shown "${kx_version_shown}")
    message(FATAL_ERROR "VERSION holds \"${kx_version_shown}\", not MAJOR.MINOR.PATCH and one newline")
endif()
set(KX_VERSION_MAJOR ${CMAKE_MATCH_1})
set(KX_VERSION_MINOR ${CMAKE_MATCH_2})
set(KX_VERSION_PATCH ${CMAKE_MATCH_3})
set(KX_VERSION "${KX_VERSION_MAJOR}.${KX_VERSION_MINOR}.${KX_VERSION_PATCH}")
foreach(kx_part KX_VERSION_MAJOR KX_VERSION_MINOR KX_VERSION_PATCH)
    if(${kx_part} GREATER 65535)
        message(FATAL_ERROR "VERSION ${KX_VERSION}: a version resource holds numbers up to 65535")
    endif()
endforeach()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    message("${KX_VERSION}")
endif()
