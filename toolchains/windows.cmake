# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# 64-bit Windows console programs, run under Wine, for the Windows processor
# of packaging/release.json that TEMPERATURE_REPORT_TRIPLET names (by default
# the first it declares, x86_64-w64-mingw32): x64 with
# Debian's mingw-w64 cross compiler, or ARM64 (aarch64-w64-mingw32) with
# clang and LLD against the runtime that toolchains/windows-arm64-runtime.sh
# builds from Debian's sources, tested under Debian's arm64 Wine in an arm64
# Debian system that qemu-user runs (wine-arm64.sh).
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/declaration.cmake)
release_processors(windows_triplets WINDOWS)
if(NOT TEMPERATURE_REPORT_TRIPLET)
    list(GET windows_triplets 0 TEMPERATURE_REPORT_TRIPLET)
endif()
set(triplet ${TEMPERATURE_REPORT_TRIPLET})
if(NOT triplet IN_LIST windows_triplets)
    message(FATAL_ERROR "TEMPERATURE_REPORT_TRIPLET ${triplet}: not a Windows processor of the release "
        "(packaging/release.json: ${windows_triplets})")
endif()
# try_compile projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEMPERATURE_REPORT_TRIPLET)
set(CMAKE_SYSTEM_NAME Windows)

if(triplet STREQUAL "x86_64-w64-mingw32")
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
    set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
    set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
    set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
    set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
elseif(triplet STREQUAL "aarch64-w64-mingw32")
    set(CMAKE_SYSTEM_PROCESSOR ARM64)
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_C_COMPILER_TARGET ${triplet})
    set(CMAKE_CXX_COMPILER_TARGET ${triplet})
    # Debian puts llvm-windres, which takes windres' options, beside clang
    # only, in LLVM's own folder.
    find_program(clang_path clang REQUIRED)
    file(REAL_PATH ${clang_path} clang_path)
    get_filename_component(llvm_bin ${clang_path} DIRECTORY)
    find_program(CMAKE_RC_COMPILER llvm-windres HINTS ${llvm_bin} REQUIRED)
    set(CMAKE_SYSROOT /usr/local)
    set(CMAKE_FIND_ROOT_PATH /usr/local/${triplet})
    # It would write an x64 resource, and look for headers in no sysroot.
    set(CMAKE_RC_FLAGS_INIT "--target=${triplet} -I${CMAKE_FIND_ROOT_PATH}/include")
    if(NOT EXISTS ${CMAKE_FIND_ROOT_PATH}/lib/mingw-w64.control)
        message(FATAL_ERROR "no Windows ARM64 runtime in ${CMAKE_FIND_ROOT_PATH}: "
            "run toolchains/windows-arm64-runtime.sh")
    endif()
    # The libraries that clang would link, without GCC's libgcc and
    # libgcc_eh, which have no ARM64 Windows build, and with compiler-rt's
    # builtins in their place; the program throws nothing and needs no
    # unwinder. They replace CMake's list of Windows' import libraries,
    # which the program does not use.
    foreach(language IN ITEMS C CXX)
        set(CMAKE_${language}_STANDARD_LIBRARIES "-L${CMAKE_FIND_ROOT_PATH}/lib/compiler-rt -Wl,--start-group -lmingw32 -lclang_rt.builtins-aarch64 -lmoldname -lmingwex -lmsvcrt -lkernel32 -Wl,--end-group"
            CACHE STRING "Libraries linked into every program" FORCE)
    endforeach()
    set(windows_link_flags "-fuse-ld=lld -nodefaultlibs")
else()
    message(FATAL_ERROR "TEMPERATURE_REPORT_TRIPLET ${triplet}: a Windows processor of the release that "
        "this toolchain has no compiler for")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Windows machine has none of the compiler's own DLLs (libstdc++, libgcc,
# winpthread): link them in, so the .exe needs nothing but Windows itself.
# The linker would date the program's header by the clock: every build of a
# commit gives the same bytes without it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp ${windows_link_flags}")

if(triplet STREQUAL "aarch64-w64-mingw32")
    # One arm64 system serves every build of a run that names it; by
    # default each build folder makes its own. The tests' files and the
    # prefix are in the build folder, the scripts in the source.
    set(arm64_system "$ENV{TEMPERATURE_REPORT_ARM64_SYSTEM}")
    if(NOT arm64_system)
        set(arm64_system ${CMAKE_BINARY_DIR}/arm64-system)
    endif()
    get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-arm64.sh ${arm64_system} --check
        RESULT_VARIABLE cannot_run ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
    if(cannot_run AND "$ENV{CI}")
        message(FATAL_ERROR "${why}: the ARM64 program's tests cannot run")
    elseif(cannot_run)
        message(WARNING "${why}: the ARM64 program's tests cannot run")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-arm64.sh ${arm64_system}
        ${source_dir} ${CMAKE_BINARY_DIR} --
        ${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh ${CMAKE_BINARY_DIR}/wineprefix)
    return()
endif()

find_program(WINE_EXECUTABLE wine)
if(NOT WINE_EXECUTABLE)
    message(WARNING "wine not found (Debian package wine): the tests cannot run")
endif()
# Debian's Wine has no preloader to keep, before anything else is mapped, the
# addresses that Windows expects free. Its loader is a program at a fixed
# address, and the kernel starts that program's heap anywhere in the 1 GiB
# above it, which holds the page of Windows' shared user data: about one start
# in several thousand finds the page taken and ends with status 1 before the
# program runs, silently under WINEDEBUG=-all. Without address space
# randomization the heap starts where the loader ends, far below that page.
execute_process(COMMAND setarch x86_64 -R true RESULT_VARIABLE randomization_off
    OUTPUT_QUIET ERROR_QUIET)
if(randomization_off EQUAL 0)
    set(wine_launcher setarch x86_64 -R)
else()
    message(WARNING "setarch x86_64 -R fails here (util-linux missing, or a seccomp filter "
        "refuses it): about one Wine start in several thousand can fail at random")
    set(wine_launcher)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${wine_launcher} ${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh ${CMAKE_BINARY_DIR}/wineprefix)
