# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# The release as release.json declares it, for CMake (packaging/release/declaration.py is
# Python's reader, and the shell scripts'). docs/release.md explains each key.
file(READ "${CMAKE_CURRENT_LIST_DIR}/release.json" RELEASE_DECLARATION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/release.json")

# release_get(VARIABLE KEY...): one value; a null one is empty.
function(release_get variable)
    string(JSON value GET "${RELEASE_DECLARATION}" ${ARGN})
    set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# release_processors(VARIABLE [WINDOWS]): the Linux processors' triplets, as
# a list; with WINDOWS, the Windows processors'.
function(release_processors variable)
    set(list processors)
    if(ARGV1 STREQUAL "WINDOWS")
        set(list windows_processors)
    endif()
    string(JSON count LENGTH "${RELEASE_DECLARATION}" ${list})
    set(triplets "")
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON triplet GET "${RELEASE_DECLARATION}" ${list} ${index} triplet)
        list(APPEND triplets ${triplet})
    endforeach()
    set(${variable} ${triplets} PARENT_SCOPE)
endfunction()

# release_processor(TRIPLET PREFIX): PREFIX_debian, PREFIX_rpm, PREFIX_musl...
# of the processor of that triplet, Linux's or Windows', and PREFIX_declared;
# none of them for a triplet the release does not declare.
function(release_processor triplet prefix)
    set(${prefix}_declared FALSE PARENT_SCOPE)
    foreach(list IN ITEMS processors windows_processors)
        string(JSON count LENGTH "${RELEASE_DECLARATION}" ${list})
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
            string(JSON entry GET "${RELEASE_DECLARATION}" ${list} ${index})
            string(JSON declared GET "${entry}" triplet)
            if(declared STREQUAL triplet)
                set(${prefix}_declared TRUE PARENT_SCOPE)
                string(JSON fields LENGTH "${entry}")
                math(EXPR last_field "${fields} - 1")
                foreach(field RANGE ${last_field})
                    string(JSON key MEMBER "${entry}" ${field})
                    string(JSON value GET "${entry}" ${key})
                    set(${prefix}_${key} "${value}" PARENT_SCOPE)
                endforeach()
                return()
            endif()
        endforeach()
    endforeach()
endfunction()

# release_file_name(VARIABLE KIND VERSION [SYSTEM ARCHITECTURE RPM_ARCHITECTURE
# WINDOWS MSI_ARCHITECTURE] [OF KIND]): the name of a set's file, its
# pattern's placeholders filled in.
function(release_file_name variable kind version)
    cmake_parse_arguments(PARSE_ARGV 3 name ""
        "OF;SYSTEM;ARCHITECTURE;RPM_ARCHITECTURE;WINDOWS;MSI_ARCHITECTURE" "")
    string(JSON count LENGTH "${RELEASE_DECLARATION}" files)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON entry GET "${RELEASE_DECLARATION}" files ${index})
        string(JSON declared GET "${entry}" kind)
        string(JSON of ERROR_VARIABLE no_of GET "${entry}" of)
        if(no_of)
            set(of "")
        endif()
        if(declared STREQUAL kind AND "${of}" STREQUAL "${name_OF}")
            string(JSON pattern GET "${entry}" name)
            release_get(package package)
            release_get(rpm_release rpm_release)
            foreach(placeholder IN ITEMS package rpm_release version)
                string(REPLACE "{${placeholder}}" "${${placeholder}}" pattern "${pattern}")
            endforeach()
            foreach(placeholder IN ITEMS system architecture rpm_architecture windows msi_architecture)
                string(TOUPPER ${placeholder} upper)
                string(REPLACE "{${placeholder}}" "${name_${upper}}" pattern "${pattern}")
            endforeach()
            set(${variable} "${pattern}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "release.json declares no file of kind ${kind} ${name_OF}")
endfunction()

