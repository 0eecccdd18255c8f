# Makes the release set in build/release-set: a static musl tarball for each
# Linux processor, an RPM of it for each processor that Fedora ships, a
# Debian package for each Debian architecture, the Windows ZIP, the source
# archive, and SHA256SUMS for `sha256sum -c`. Each program comes from a build
# of its own, without the tests, in build/release-work; cmake/check_release.sh
# checks the set.
#
# usage: cmake -P cmake/release.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(release "${source}/build/release-set")
set(work "${source}/build/release-work")
# The musl programs and the Windows one come from their presets; the Debian
# packages from a glibc build for each of Debian's compilers, configured here,
# since none of them is a build that a user would pick.
set(presets musl musl-i686 musl-armhf musl-aarch64 musl-ppc64el musl-s390x windows)
set(rpm_presets musl musl-aarch64 musl-ppc64el musl-s390x)
set(debian_triplets x86_64-linux-gnu i686-linux-gnu arm-linux-gnueabihf aarch64-linux-gnu
    powerpc64le-linux-gnu s390x-linux-gnu)
# A release does not fail because a new compiler warns. The warnings do not
# change the code: CI compares these programs with the ones its tests ran.
set(release_options -DBUILD_TESTING=OFF -DTEMPERATURE_REPORT_STRICT_WARNINGS=OFF)

function(build folder)
    message(STATUS "release: ${folder}")
    execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN} -B "${work}/${folder}" ${release_options}
        --no-warn-unused-cli
        WORKING_DIRECTORY "${source}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/${folder}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Lists are handed over whole: the generators, and the folders of the
# libraries that dpkg-shlibdeps looks in first.
function(pack folder generators libraries)
    execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -B "${release}" -G "${generators}"
        -D "CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=${libraries}"
        WORKING_DIRECTORY "${work}/${folder}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# dpkg-shlibdeps finds the libraries that a program needs, and the package
# and version that each symbol needs, in the installed packages of the
# program's architecture. Installing Debian's C library for a foreign
# architecture is not always possible (it must be the host's version, which
# an architecture's archive may not have yet), so the libraries come from the
# archive's packages for that architecture, unpacked here: dpkg-shlibdeps
# reads a library's symbols file from the DEBIAN folder of the tree it lies in.
function(debian_libraries architecture result)
    set(folder "${work}/debian-libraries/${architecture}")
    if(NOT EXISTS "${folder}/unpacked")
        file(REMOVE_RECURSE "${folder}")
        file(MAKE_DIRECTORY "${folder}/unpacked")
        execute_process(COMMAND apt-get download libc6:${architecture} libgcc-s1:${architecture}
            WORKING_DIRECTORY "${folder}" OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "apt-get download of the ${architecture} libraries failed:\n${errors}")
        endif()
        file(GLOB packages "${folder}/*.deb")
        foreach(package IN LISTS packages)
            get_filename_component(name "${package}" NAME)
            string(REGEX REPLACE "_.*" "" name "${name}")
            execute_process(COMMAND dpkg-deb -R "${package}" "${folder}/unpacked/${name}"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
    file(GLOB libraries LIST_DIRECTORIES true "${folder}/unpacked/*/lib/*-linux-*")
    set(${result} "${libraries}" PARENT_SCOPE)
endfunction()

# The set is the project's own build of each program, the same for every
# rebuilder: the flags of the machine that makes it do not enter it. (They
# are a distribution's, meant for its own processor and linker, and it builds
# its own package from the source archive with them.)
foreach(variable IN ITEMS CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE DESTDIR)
    unset(ENV{${variable}})
endforeach()

file(REMOVE_RECURSE "${release}")
foreach(preset IN LISTS presets)
    build(${preset} --preset ${preset})
    if(preset STREQUAL "windows")
        pack(${preset} ZIP "")
    else()
        pack(${preset} TGZ "")
    endif()
    if(preset IN_LIST rpm_presets)
        # CPack's RPM generator refuses a folder whose path has a space in it.
        string(RANDOM LENGTH 12 key)
        set(rpm_folder "/tmp/temperature-report-rpm-${key}")
        execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -B "${rpm_folder}" -G RPM
            WORKING_DIRECTORY "${work}/${preset}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        file(GLOB rpm "${rpm_folder}/*.rpm")
        file(COPY ${rpm} DESTINATION "${release}")
        file(REMOVE_RECURSE "${rpm_folder}")
    endif()
endforeach()
foreach(triplet IN LISTS debian_triplets)
    build(${triplet} -G Ninja -S "${source}" --toolchain "${source}/cmake/linux.cmake"
        -DTEMPERATURE_REPORT_TRIPLET=${triplet} -DTEMPERATURE_REPORT_C_LIBRARY=glibc
        -DCMAKE_BUILD_TYPE=Release)
    # The architecture that the build named its package for.
    include("${work}/${triplet}/CPackConfig.cmake")
    debian_libraries(${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} libraries)
    pack(${triplet} DEB "${libraries}")
endforeach()
file(REMOVE_RECURSE "${release}/_CPack_Packages")

# The source as committed, whatever the working tree holds, with the modes
# that a checkout gives.
file(STRINGS "${work}/musl/CMakeCache.txt" version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
find_program(GIT_EXECUTABLE git REQUIRED)
execute_process(COMMAND "${GIT_EXECUTABLE}" -c tar.umask=0022 archive --format=tar.gz
    --prefix=temperature-report-${version}/ -o "${release}/temperature-report-${version}.tar.gz" HEAD
    WORKING_DIRECTORY "${source}" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB archives RELATIVE "${release}" "${release}/*")
set(sums "")
foreach(archive IN LISTS archives)
    file(SHA256 "${release}/${archive}" sha256)
    string(APPEND sums "${sha256}  ${archive}\n")
endforeach()
file(WRITE "${release}/SHA256SUMS" "${sums}")
message(STATUS "release: ${release}")
