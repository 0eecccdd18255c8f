# Linux on another processor with one of Debian's cross compilers, chosen by
# its target triplet (TEMPERATURE_REPORT_TRIPLET, for example
# arm-linux-gnueabihf): compiler <triplet>-g++ (Debian package g++-<triplet>),
# libraries from /usr/<triplet>, tests run under qemu's user-mode emulator
# (qemu-user), or directly where the kernel runs the target's programs itself.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT TEMPERATURE_REPORT_TRIPLET)
    message(FATAL_ERROR "set TEMPERATURE_REPORT_TRIPLET to the target's triplet, "
        "for example -DTEMPERATURE_REPORT_TRIPLET=arm-linux-gnueabihf")
endif()
set(triplet ${TEMPERATURE_REPORT_TRIPLET})
# try_compile projects read this file too, and need the triplet there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEMPERATURE_REPORT_TRIPLET)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${triplet})

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A 64-bit x86 kernel runs 32-bit x86 programs natively.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    return()
endif()
# qemu calls the PowerPC family ppc.
string(REPLACE "powerpc" "ppc" qemu_arch ${CMAKE_SYSTEM_PROCESSOR})
find_program(QEMU_EXECUTABLE qemu-${qemu_arch})
if(NOT QEMU_EXECUTABLE)
    message(WARNING "qemu-${qemu_arch} not found (Debian package qemu-user): the tests cannot run")
    set(QEMU_EXECUTABLE qemu-${qemu_arch})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_EXECUTABLE} -L /usr/${triplet})
