# Makes the release set in build/release-set: a static musl tarball for each
# Linux processor, the Windows ZIP, and SHA256SUMS for `sha256sum -c`. Each
# archive comes from a build of its own, without the tests, in
# build/release-work.
#
# usage: cmake -P cmake/release.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(release "${source}/build/release-set")
set(presets musl musl-i686 musl-armhf musl-aarch64 musl-ppc64el musl-s390x windows)

file(REMOVE_RECURSE "${release}")
foreach(preset IN LISTS presets)
    message(STATUS "release: ${preset}")
    set(work "${source}/build/release-work/${preset}")
    execute_process(COMMAND "${CMAKE_COMMAND}" --preset ${preset} -B "${work}" -DBUILD_TESTING=OFF
        --no-warn-unused-cli
        WORKING_DIRECTORY "${source}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -B "${release}"
        WORKING_DIRECTORY "${work}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE "${release}/_CPack_Packages")

file(GLOB archives RELATIVE "${release}" "${release}/*")
set(sums "")
foreach(archive IN LISTS archives)
    file(SHA256 "${release}/${archive}" sha256)
    string(APPEND sums "${sha256}  ${archive}\n")
endforeach()
file(WRITE "${release}/SHA256SUMS" "${sums}")
message(STATUS "release: ${release}")
