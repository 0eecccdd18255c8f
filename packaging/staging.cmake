# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Run by CPack in a package's staging tree, after `cmake --install` has
# filled it and before it is packed: for the Windows ZIP, its program's
# Authenticode signature (authenticode.cmake), when the release is given a
# certificate; for a Debian package or an RPM, what the distributions want
# beyond the install. Both: a compressed manual page, wherever the
# install folders put it. An RPM: the licence and the notices where %license
# finds them. A Debian package: the licence and the notices as its copyright
# file, a changelog, and for a static program the lintian overrides.
cmake_policy(VERSION 3.25)
if(CPACK_GENERATOR STREQUAL "ZIP")
    include("${CMAKE_CURRENT_LIST_DIR}/authenticode.cmake")
    file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
    foreach(program IN LISTS programs)
        authenticode_sign("${program}" ${CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH}
            "${CPACK_PACKAGE_NAME}" "${CPACK_PACKAGE_HOMEPAGE_URL}" "${CPACK_PACKAGE_FILE_NAME}")
    endforeach()
    return()
endif()
if(NOT CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
    return()
endif()
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
# The install folders as GNUInstallDirs gives them: under the package's
# prefix, or absolute.
foreach(folder IN ITEMS BINDIR MANDIR)
    set(${folder} "${CPACK_TEMPERATURE_REPORT_${folder}}")
    cmake_path(ABSOLUTE_PATH ${folder} BASE_DIRECTORY "${CPACK_PACKAGING_INSTALL_PREFIX}" NORMALIZE)
    set(${folder} "${stage}${${folder}}")
endforeach()
file(GLOB manual_pages "${MANDIR}/man*/*.[1-9]")
if(NOT manual_pages)
    message(FATAL_ERROR "no manual page in ${MANDIR}")
endif()
execute_process(COMMAND gzip -9nf ${manual_pages} COMMAND_ERROR_IS_FATAL ANY)

if(CPACK_GENERATOR STREQUAL "RPM")
    # CPack's RPM generator lists a file installed to an absolute folder by
    # the name it was installed with, and as %config: here the program and
    # the page, whose name has changed, are files like any other.
    set(CPACK_ABSOLUTE_DESTINATION_FILES "")
    set(written "${stage}/usr/share/licenses")
    file(MAKE_DIRECTORY "${written}/${CPACK_PACKAGE_NAME}")
    file(COPY_FILE "${CPACK_TEMPERATURE_REPORT_LICENSE}" "${written}/${CPACK_PACKAGE_NAME}/LICENSE")
    if(CPACK_TEMPERATURE_REPORT_NOTICES)
        file(COPY_FILE "${CPACK_TEMPERATURE_REPORT_NOTICES}"
            "${written}/${CPACK_PACKAGE_NAME}/THIRD-PARTY-NOTICES")
    endif()
else()
    set(written "${stage}/usr/share")
    set(doc "${written}/doc/${CPACK_PACKAGE_NAME}")
    # The licence, and the notices of the code linked into the program.
    file(READ "${CPACK_TEMPERATURE_REPORT_LICENSE}" copyright)
    if(CPACK_TEMPERATURE_REPORT_NOTICES)
        file(READ "${CPACK_TEMPERATURE_REPORT_NOTICES}" notices)
        string(APPEND copyright "\n\n${notices}")
    endif()
    file(WRITE "${doc}/copyright" "${copyright}")
    if(CPACK_TEMPERATURE_REPORT_LINTIAN_OVERRIDES)
        file(MAKE_DIRECTORY "${written}/lintian/overrides")
        file(COPY_FILE "${CPACK_TEMPERATURE_REPORT_LINTIAN_OVERRIDES}"
            "${written}/lintian/overrides/${CPACK_PACKAGE_NAME}")
    endif()
    file(COPY_FILE "${CPACK_TEMPERATURE_REPORT_DEBIAN_CHANGELOG}" "${doc}/changelog")
    execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
endif()

# Written here, not installed: the modes that the install gives, whatever the
# umask, and to the folders made for them.
file(CHMOD_RECURSE "${written}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
file(CHMOD "${stage}/usr" "${stage}/usr/share"
    DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
