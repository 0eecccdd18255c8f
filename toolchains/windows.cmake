# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# 64-bit Windows console programs with Debian's mingw-w64 cross compiler, run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Windows machine has none of the compiler's own DLLs (libstdc++, libgcc,
# winpthread): link them in, so the .exe needs nothing but Windows itself.
# The linker would date the program's header by the clock: every build of a
# commit gives the same bytes without it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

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
