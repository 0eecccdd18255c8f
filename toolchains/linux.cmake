# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Linux with one of Debian's GCC compilers, chosen by its target triplet
# (TEMPERATURE_REPORT_TRIPLET, for example arm-linux-gnueabihf; by default the
# host's own, x86_64-linux-gnu say): compiler <triplet>-g++ (Debian package
# g++-<triplet>), tests run under qemu's user-mode emulator (qemu-user), or
# directly where the kernel runs the target's programs itself.
#
# TEMPERATURE_REPORT_C_LIBRARY chooses the program's C library: glibc, as the
# distribution links it, or musl (Debian's musl-dev for the target's
# architecture, or where the host's release has none, the same built from
# Debian's source by musl-from-source.sh) for a static position-independent
# program that needs nothing installed. Debian has no C++ library for musl, so only the program's own
# targets are built against it; the tests, GoogleTest among them, are built
# against glibc and link the very conversion library that the program ships.
# That is sound only because the conversion calls nothing in the C library,
# which a test checks: a musl-compiled call would be bound to glibc's function.
# The layout and the writer do call it, so the tests compile them again.
if(NOT TEMPERATURE_REPORT_TRIPLET)
    execute_process(COMMAND g++ -dumpmachine OUTPUT_VARIABLE TEMPERATURE_REPORT_TRIPLET
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT TEMPERATURE_REPORT_C_LIBRARY)
    set(TEMPERATURE_REPORT_C_LIBRARY glibc)
endif()
set(triplet ${TEMPERATURE_REPORT_TRIPLET})
# try_compile projects read this file too, and need both there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEMPERATURE_REPORT_TRIPLET
    TEMPERATURE_REPORT_C_LIBRARY)
string(REGEX MATCH "^[^-]+" processor ${triplet})

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

if(NOT processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR ${processor})
    set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()

if(TEMPERATURE_REPORT_C_LIBRARY STREQUAL "musl")
    # Debian's musl-dev for the target's architecture names its folder by no
    # rule that the triplet gives on every architecture (i386-linux-musl for
    # i686, mips64el-linux-musl for mips64el-linux-gnuabi64): dpkg, which
    # installed it, says where, once; try_compile projects are told.
    # Where the host's Debian release ships none for the architecture,
    # toolchains/musl-from-source.sh builds one from Debian's source into
    # /usr/local/lib/<musl's name>, with its package's control fields beside.
    # Either way, the notices name the package's version.
    if(NOT TEMPERATURE_REPORT_MUSL_SPECS)
        execute_process(COMMAND dpkg-architecture -t ${triplet} -qDEB_HOST_ARCH
            OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND dpkg-query -L musl-dev:${architecture}
            OUTPUT_VARIABLE musl_files ERROR_QUIET)
        string(REGEX MATCH "[^\n]*/musl-gcc\\.specs" TEMPERATURE_REPORT_MUSL_SPECS "${musl_files}")
        if(TEMPERATURE_REPORT_MUSL_SPECS)
            execute_process(COMMAND dpkg-query -W -f=\${Version} musl-dev:${architecture}
                OUTPUT_VARIABLE musl_version COMMAND_ERROR_IS_FATAL ANY)
            set(TEMPERATURE_REPORT_MUSL_ORIGIN "as Debian packages it (musl-dev ${musl_version})")
        else()
            file(GLOB musl_controls /usr/local/lib/*/musl-dev.control)
            foreach(control IN LISTS musl_controls)
                file(STRINGS ${control} built_for REGEX "^Architecture: ${architecture}$")
                if(built_for)
                    file(STRINGS ${control} musl_version REGEX "^Version: ")
                    string(REPLACE "Version: " "" musl_version "${musl_version}")
                    get_filename_component(folder ${control} DIRECTORY)
                    set(TEMPERATURE_REPORT_MUSL_SPECS ${folder}/musl-gcc.specs)
                    string(CONCAT TEMPERATURE_REPORT_MUSL_ORIGIN "as Debian packages it, "
                        "built by this project with\nDebian's packaging from Debian's source "
                        "package musl ${musl_version}, not a\npackage that Debian published")
                endif()
            endforeach()
        endif()
        string(REGEX REPLACE "-[^-]*$" "" TEMPERATURE_REPORT_MUSL_VERSION "${musl_version}")
    endif()
    if(NOT TEMPERATURE_REPORT_MUSL_SPECS)
        message(FATAL_ERROR "no musl-gcc.specs for ${triplet}: install musl-tools and musl-dev "
            "for the target's architecture (dpkg --add-architecture, then musl-dev:<arch>), "
            "or, where the host's Debian release has none, build it with "
            "toolchains/musl-from-source.sh <arch>")
    endif()
    list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEMPERATURE_REPORT_MUSL_SPECS)
    get_filename_component(musl_lib ${TEMPERATURE_REPORT_MUSL_SPECS} DIRECTORY)
    # The target as musl names it, which also names the release's archive:
    # the folder's name with the compiler's processor, i686 and not i386.
    get_filename_component(musl_folder ${musl_lib} NAME)
    string(REGEX REPLACE "^[^-]+" ${processor} TEMPERATURE_REPORT_TARGET ${musl_folder})
    # Debian's rules compile against musl's headers and link its library;
    # ours, after them, link a static PIE from musl's start files. -static-pie
    # itself makes the driver link libgcc and libc as one group, which armhf
    # needs: its libgcc calls raise().
    configure_file(${CMAKE_CURRENT_LIST_DIR}/musl-rules.in ${CMAKE_BINARY_DIR}/musl-rules @ONLY)
    set(TEMPERATURE_REPORT_PROGRAM_COMPILE_OPTIONS -specs=${musl_lib}/musl-gcc.specs
        -specs=${CMAKE_BINARY_DIR}/musl-rules)
    # musl's start file (1.2.3, Debian 12's) applies the relocations of
    # DT_REL and DT_RELA but not the packed ones of DT_RELR: a program linked
    # with -z pack-relative-relocs, as Arch, Fedora, Gentoo and Alpine link
    # everything by default, crashes before main. This comes after the
    # user's LDFLAGS, so it wins. The symbols' hash tables are both kinds,
    # as Debian 12's linker makes them: with GNU's alone (Debian 13's), rpm
    # makes the RPM require rtld(GNU_HASH), a loader that a static program
    # does not have.
    set(TEMPERATURE_REPORT_PROGRAM_LINK_OPTIONS -static-pie -specs=${musl_lib}/musl-gcc.specs
        -specs=${CMAKE_BINARY_DIR}/musl-rules LINKER:-z,nopack-relative-relocs
        LINKER:--hash-style=both)
elseif(NOT TEMPERATURE_REPORT_C_LIBRARY STREQUAL "glibc")
    message(FATAL_ERROR "TEMPERATURE_REPORT_C_LIBRARY is glibc or musl, not ${TEMPERATURE_REPORT_C_LIBRARY}")
endif()

# qemu emulates the newest processor it knows unless told one, and a program
# that uses more than an older processor has passes its tests there and dies
# on that processor. CI names, one run each, every processor that the release
# says the program must run on (a native build has no use for it). An option,
# not qemu's QEMU_CPU, which a test that empties the environment would drop.
set(qemu_processor)
if(TEMPERATURE_REPORT_QEMU_CPU)
    set(qemu_processor -cpu ${TEMPERATURE_REPORT_QEMU_CPU})
endif()

# The host runs its own programs, and a 64-bit x86 kernel 32-bit ones too.
if(processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR OR
    (processor MATCHES "^i[3-6]86$" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64"))
    return()
endif()
# qemu calls the PowerPC family ppc.
string(REPLACE "powerpc" "ppc" qemu_arch ${processor})
find_program(QEMU_EXECUTABLE qemu-${qemu_arch})
if(NOT QEMU_EXECUTABLE)
    message(WARNING "qemu-${qemu_arch} not found (Debian package qemu-user): the tests cannot run")
    set(QEMU_EXECUTABLE qemu-${qemu_arch})
endif()
# qemu runs the loader of Debian's cross package (libc6-<arch>-cross), found
# under /usr/<triplet>. Where the target's own C library is installed too
# (libc6:<arch>, on a multiarch machine), that loader would search
# /lib/<triplet> first and take a libc.so.6 of another build than its own:
# the programs then crash or hang. Point it at its own build's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_EXECUTABLE} ${qemu_processor} -L /usr/${triplet}
    -E LD_LIBRARY_PATH=/usr/${triplet}/lib)
