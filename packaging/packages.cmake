# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Packages: `cpack` in a build folder makes that build's own. A static musl
# build, the release's, packs one program as a tarball, a Debian package and
# an RPM; a glibc build, the default one or a cross build, as a Debian
# package; the Windows build as a ZIP.
# cpack_environment.cmake sets CPack's environment, and staging.cmake adds
# what `cmake --install` does not lay out.
# The maintainer is the copyright holder, at the declared address.
release_get(maintainer_address maintainer_address)
set(TEMPERATURE_REPORT_MAINTAINER "${TEMPERATURE_REPORT_COPYRIGHT_HOLDER} <${maintainer_address}>"
    CACHE STRING "Maintainer named in the packages")
# Where the project lives, and where its releases are published, a folder
# for each version: the environment, on the first configure, or the cache
# overrides the project's own home page and the folder of releases below it.
set(default "$ENV{TEMPERATURE_REPORT_HOMEPAGE}")
if(default STREQUAL "")
    set(default "${PROJECT_HOMEPAGE_URL}")
endif()
set(TEMPERATURE_REPORT_HOMEPAGE "${default}" CACHE STRING "The project's home page")
set(default "$ENV{TEMPERATURE_REPORT_RELEASE_URL}")
if(default STREQUAL "")
    set(default "${TEMPERATURE_REPORT_HOMEPAGE}releases")
endif()
set(TEMPERATURE_REPORT_RELEASE_URL "${default}" CACHE STRING
    "Where the releases are published, a folder for each version")
release_get(CPACK_PACKAGE_NAME package)
set(CPACK_PACKAGE_VENDOR "${TEMPERATURE_REPORT_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TEMPERATURE_REPORT_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION [[
temperature_report prints a fixed table of cities, each with a temperature
in degrees Celsius and the same temperature in whole degrees Fahrenheit,
truncated toward zero. It takes no input of any kind and always exits with
status 0, so its report is the same on every run and every platform.]])
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
elseif(NOT DEFINED CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
endif()
# The notices of the third-party code linked statically into the program:
# musl in a static Linux program, parts of the mingw-w64 runtime in the
# Windows one. A glibc program links its C library dynamically.
if(WIN32 AND EXISTS "${CMAKE_FIND_ROOT_PATH}/lib/mingw-w64.control")
    # The runtime that windows-arm64-runtime.sh built from Debian's sources,
    # and LLVM's builtins beside it, as their control fields say.
    foreach(part IN ITEMS mingw-w64 compiler-rt/compiler-rt)
        file(STRINGS "${CMAKE_FIND_ROOT_PATH}/lib/${part}.control" fields)
        string(REGEX MATCH "Source: ([^;]*)" source "${fields}")
        set(source ${CMAKE_MATCH_1})
        string(REGEX MATCH "Version: ([^;]*)" version "${fields}")
        set(version ${CMAKE_MATCH_1})
        string(REGEX MATCH "Built-With: ([^;]*)" built "${fields}")
        set(origin ", built by this project with ${CMAKE_MATCH_1} from Debian's source package ${source} ${version}")
        string(REGEX REPLACE "^[0-9]+:|-[^-]*$" "" version "${version}")
        if(part STREQUAL "mingw-w64")
            set(TEMPERATURE_REPORT_MINGW_VERSION ${version})
            set(TEMPERATURE_REPORT_MINGW_ORIGIN "${origin}")
        else()
            set(TEMPERATURE_REPORT_COMPILER_RT_VERSION ${version})
            set(TEMPERATURE_REPORT_COMPILER_RT_ORIGIN "${origin}")
        endif()
    endforeach()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/notices/mingw-w64.txt mingw-w64-notices.txt @ONLY)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/notices/compiler-rt.txt compiler-rt-notices.txt @ONLY)
    file(READ ${PROJECT_BINARY_DIR}/mingw-w64-notices.txt mingw_notices)
    file(READ ${PROJECT_BINARY_DIR}/compiler-rt-notices.txt compiler_rt_notices)
    set(notices ${PROJECT_BINARY_DIR}/windows-notices.txt)
    file(CONFIGURE OUTPUT ${notices} CONTENT "${mingw_notices}\n${compiler_rt_notices}" @ONLY)
elseif(WIN32)
    # With the version of Debian's mingw-w64 runtime, which the program links.
    execute_process(COMMAND dpkg-query -W -f=\${Version} mingw-w64-x86-64-dev
        OUTPUT_VARIABLE TEMPERATURE_REPORT_MINGW_PACKAGE_VERSION ERROR_QUIET)
    if(TEMPERATURE_REPORT_MINGW_PACKAGE_VERSION STREQUAL "")
        set(TEMPERATURE_REPORT_MINGW_PACKAGE_VERSION "not installed")
    endif()
    string(REGEX REPLACE "^[0-9]+:|-[^-]*$" "" TEMPERATURE_REPORT_MINGW_VERSION
        "${TEMPERATURE_REPORT_MINGW_PACKAGE_VERSION}")
    set(TEMPERATURE_REPORT_MINGW_ORIGIN " (mingw-w64-x86-64-dev ${TEMPERATURE_REPORT_MINGW_PACKAGE_VERSION})")
    set(notices ${PROJECT_BINARY_DIR}/mingw-w64-notices.txt)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/notices/mingw-w64.txt ${notices} @ONLY)
elseif(TEMPERATURE_REPORT_C_LIBRARY STREQUAL "musl")
    # With the version and the origin of musl that the toolchain file found.
    set(notices ${PROJECT_BINARY_DIR}/musl-notices.txt)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/notices/musl.txt ${notices} @ONLY)
endif()

# A package is labelled with the architecture of the compiler's target, which
# a cross build does not share with the machine that packs it: for a
# processor of the release, the names that release.json gives it (an RPM
# architecture only where the release makes an RPM); for another, Debian's
# name from dpkg-architecture. A musl build's archive is named for musl's
# name of its target, which the toolchain file found and the declaration
# must agree with.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
        OUTPUT_VARIABLE compiler_target OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    release_processor(${compiler_target} processor)
    if(processor_declared)
        if(NOT DEFINED CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
            set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${processor_debian})
        endif()
        if(NOT processor_rpm STREQUAL "")
            set(CPACK_RPM_PACKAGE_ARCHITECTURE ${processor_rpm})
        endif()
        if(TEMPERATURE_REPORT_TARGET AND NOT TEMPERATURE_REPORT_TARGET STREQUAL processor_musl)
            message(FATAL_ERROR "musl names the target of ${compiler_target} ${TEMPERATURE_REPORT_TARGET}, "
                "and packaging/release.json ${processor_musl}: correct the declaration")
        endif()
    else()
        find_program(DPKG_ARCHITECTURE_EXECUTABLE dpkg-architecture)
        if(DPKG_ARCHITECTURE_EXECUTABLE AND NOT DEFINED CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
            # It warns when the target's usual triplet is spelt differently
            # (Clang's x86_64-pc-linux-gnu), and still names the architecture.
            execute_process(COMMAND ${DPKG_ARCHITECTURE_EXECUTABLE} -t ${compiler_target} -qDEB_HOST_ARCH
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endif()
    if(TEMPERATURE_REPORT_TARGET)
        set(CPACK_SYSTEM_NAME ${TEMPERATURE_REPORT_TARGET})
        release_file_name(tarball tarball ${PROJECT_VERSION} SYSTEM ${CPACK_SYSTEM_NAME})
        string(REGEX REPLACE "\\.tar\\.gz$" "" CPACK_PACKAGE_FILE_NAME "${tarball}")
    endif()
    if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        release_file_name(CPACK_DEBIAN_FILE_NAME deb ${PROJECT_VERSION}
            ARCHITECTURE ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    endif()
    if(DEFINED CPACK_RPM_PACKAGE_ARCHITECTURE)
        release_file_name(CPACK_RPM_FILE_NAME rpm ${PROJECT_VERSION}
            RPM_ARCHITECTURE ${CPACK_RPM_PACKAGE_ARCHITECTURE})
    endif()
elseif(WIN32)
    release_processor(${TEMPERATURE_REPORT_TRIPLET} windows)
    set(CPACK_SYSTEM_NAME ${windows_windows})
    release_file_name(zip zip ${PROJECT_VERSION} WINDOWS ${windows_windows})
    string(REGEX REPLACE "\\.zip$" "" CPACK_PACKAGE_FILE_NAME "${zip}")
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TEMPERATURE_REPORT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TEMPERATURE_REPORT_HOMEPAGE}")
# A static program depends on no library, so the package installs on every
# Debian and Ubuntu release of its architecture; lintian's overrides say why
# it names none.
if(TEMPERATURE_REPORT_C_LIBRARY STREQUAL "musl")
    set(CPACK_TEMPERATURE_REPORT_LINTIAN_OVERRIDES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides)
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# An RPM, made with `cpack -G RPM`, of the static musl program: it requires
# nothing but rpm itself, so it installs on any RPM system of its processor.
# The licence and the notices go under %license; the folders that the system
# owns (those of the program and of the manual page, and the licences') are
# left to it. It is dated by the release, as the other packages are, and
# names no build host: rpm takes the host's name unless told one.
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
release_get(CPACK_RPM_PACKAGE_LICENSE licence)
release_get(CPACK_RPM_PACKAGE_RELEASE rpm_release)
set(CPACK_RPM_PACKAGE_GROUP Applications/Text)
set(CPACK_RPM_PACKAGE_URL "${TEMPERATURE_REPORT_HOMEPAGE}")
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_SPEC_MORE_DEFINE "
%define _buildhost localhost
%define packager ${TEMPERATURE_REPORT_MAINTAINER}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
# CPack has stripped the program with the target's own tools; rpm's scripts
# after the install would run the host's on it.
set(CPACK_RPM_SPEC_INSTALL_POST /bin/true)
set(CPACK_RPM_USER_FILELIST
    "%license /usr/share/licenses/${CPACK_PACKAGE_NAME}/LICENSE")
if(DEFINED notices)
    list(APPEND CPACK_RPM_USER_FILELIST
        "%license /usr/share/licenses/${CPACK_PACKAGE_NAME}/THIRD-PARTY-NOTICES")
endif()
set(system_folders /usr/share/licenses)
foreach(folder IN ITEMS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1)
    # Under the prefix /usr of CPack's RPM generator, unless absolute.
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY /usr NORMALIZE)
    while(NOT folder STREQUAL "/")
        list(APPEND system_folders ${folder})
        get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
endforeach()
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${system_folders})

set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# An archive carries, beside the install, the licence, this README and the
# notices. A .deb has the licence and the notices as its copyright file.
# Installed as components, they make CPack pack each archive from what each
# component installed, which it sorts, and not in the order the file system
# lists a folder's files.
# Windows opens a file by its extension: there the text files end in .txt.
set(text_suffix "")
if(WIN32)
    set(text_suffix .txt)
endif()
install(FILES LICENSE DESTINATION . RENAME LICENSE${text_suffix} COMPONENT licence EXCLUDE_FROM_ALL)
install(FILES README.md DESTINATION . COMPONENT licence EXCLUDE_FROM_ALL)
if(DEFINED notices)
    install(FILES ${notices} DESTINATION .
        RENAME THIRD-PARTY-NOTICES${text_suffix} COMPONENT licence EXCLUDE_FROM_ALL)
endif()
set(CPACK_COMPONENTS_ALL Unspecified licence)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)

# What the scripts that CPack runs need, handed over as CPACK_ variables,
# which CPack keeps.
set(CPACK_TEMPERATURE_REPORT_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(DEFINED notices)
    set(CPACK_TEMPERATURE_REPORT_NOTICES ${notices})
endif()
set(CPACK_TEMPERATURE_REPORT_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TEMPERATURE_REPORT_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH ${TEMPERATURE_REPORT_RELEASE_EPOCH})
set(CPACK_TEMPERATURE_REPORT_RELEASE_URL ${TEMPERATURE_REPORT_RELEASE_URL})
# The notes of the version's entry in CHANGELOG.md, as a Debian changelog
# and as RPM's %changelog: its headings (Added, Fixed...) as lines of their
# own, each item of a list as an entry.
set(notes "${TEMPERATURE_REPORT_NOTES}")
if(notes STREQUAL "")
    set(notes "- Version ${PROJECT_VERSION}, which has no entry in CHANGELOG.md.")
endif()
string(REGEX REPLACE "\n### ([^\n]*)" "\n\\1:" notes "\n${notes}")
string(REGEX REPLACE "\n\n+" "\n" notes "${notes}")
string(REPLACE "\n  " "\n    " debian_notes "${notes}")
string(REPLACE "\n- " "\n  * " debian_notes "${debian_notes}")
string(REGEX REPLACE "\n([^ ])" "\n  \\1" debian_notes "${debian_notes}")
string(STRIP "${notes}" notes)
string(REGEX REPLACE "^\n" "" debian_notes "${debian_notes}")
file(WRITE ${PROJECT_BINARY_DIR}/changelog.Debian
"${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

${debian_notes}

 -- ${TEMPERATURE_REPORT_MAINTAINER}  ${TEMPERATURE_REPORT_DEBIAN_DATE}
")
file(WRITE ${PROJECT_BINARY_DIR}/changelog.RPM
"* ${TEMPERATURE_REPORT_RPM_DATE} ${TEMPERATURE_REPORT_MAINTAINER} - ${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}
${notes}
")
set(CPACK_TEMPERATURE_REPORT_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.Debian)
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/changelog.RPM)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_environment.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staging.cmake)
include(CPack)
