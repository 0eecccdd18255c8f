# Makes the release set in build/release-set: for each Linux processor of
# targets.txt one static program, packed as a tarball, a Debian package and,
# where Fedora ships the processor, an RPM; the Windows ZIP; the source
# archive; and SHA256SUMS for `sha256sum -c`. Each program comes from a build
# of its own, without the tests, in build/release-work/<triplet> (Windows':
# build/release-work/windows). It needs no network. check_release.sh checks
# the set.
#
# usage: cmake -P packaging/release.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(release "${source}/build/release-set")
set(work "${source}/build/release-work")
# A release does not fail because a new compiler warns. The warnings do not
# change the code: CI compares these programs with the ones its tests ran.
set(release_options -G Ninja -S "${source}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    -DTEMPERATURE_REPORT_STRICT_WARNINGS=OFF)

function(build folder)
    message(STATUS "release: ${folder}")
    execute_process(COMMAND "${CMAKE_COMMAND}" ${release_options} ${ARGN} -B "${work}/${folder}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/${folder}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# CPack gives the members of a .deb's ar archive the modes of the files it
# wrote them from, which follow the umask: pack under a fixed one.
function(pack folder generator destination)
    execute_process(COMMAND sh -c "umask 022 && exec \"$@\"" sh
        "${CMAKE_CPACK_COMMAND}" -B "${destination}" -G ${generator}
        WORKING_DIRECTORY "${work}/${folder}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The set is the project's own build of each program, the same for every
# rebuilder: the flags of the machine that makes it do not enter it. (They
# are a distribution's, meant for its own processor and linker, and it builds
# its own package from the source archive with them.)
foreach(variable IN ITEMS CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE DESTDIR)
    unset(ENV{${variable}})
endforeach()

file(REMOVE_RECURSE "${release}")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/targets.txt" targets REGEX "^[^#]")
foreach(target IN LISTS targets)
    string(REGEX REPLACE " +" ";" target "${target}")
    list(GET target 0 triplet)
    list(GET target 2 rpm_architecture)
    build(${triplet} --toolchain "${source}/toolchains/linux.cmake"
        -DTEMPERATURE_REPORT_TRIPLET=${triplet} -DTEMPERATURE_REPORT_C_LIBRARY=musl)
    pack(${triplet} TGZ "${release}")
    pack(${triplet} DEB "${release}")
    if(NOT rpm_architecture STREQUAL "-")
        # CPack's RPM generator refuses a folder whose path has a space in it.
        string(RANDOM LENGTH 12 key)
        set(rpm_folder "/tmp/temperature-report-rpm-${key}")
        pack(${triplet} RPM "${rpm_folder}")
        file(GLOB rpm "${rpm_folder}/*.rpm")
        file(COPY ${rpm} DESTINATION "${release}")
        file(REMOVE_RECURSE "${rpm_folder}")
    endif()
endforeach()
build(windows --toolchain "${source}/toolchains/windows.cmake")
pack(windows ZIP "${release}")
file(REMOVE_RECURSE "${release}/_CPack_Packages")

# The source as committed, whatever the working tree holds, with the modes
# that a checkout gives.
file(STRINGS "${work}/windows/CMakeCache.txt" version REGEX "^CMAKE_PROJECT_VERSION:")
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
