# Run by CPack in each package's staging tree, after `cmake --install` has
# filled it and before it is packed: the licence in every package, and what
# Debian wants beyond the install (a compressed manual page, a machine-readable
# copyright file, a changelog, no .comment section).
cmake_policy(VERSION 3.25)
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
# The files made here get the modes that the install gives, whatever the umask.
set(file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(CPACK_GENERATOR STREQUAL "DEB")
    set(doc "${stage}/usr/share/doc/${CPACK_PACKAGE_NAME}")
    execute_process(COMMAND "${CPACK_TEMPERATURE_REPORT_OBJCOPY}" --remove-section=.comment
        "${stage}/usr/bin/temperature_report" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB manual_pages "${stage}/usr/share/man/man*/*.[1-9]")
    execute_process(COMMAND gzip -9nf ${manual_pages} COMMAND_ERROR_IS_FATAL ANY)

    # The licence as a DEP-5 paragraph: its terms, which follow its title and
    # copyright line, every line indented and blank lines written as ".".
    file(READ "${CPACK_TEMPERATURE_REPORT_LICENSE}" license)
    string(FIND "${license}" "Permission is hereby granted" terms_start)
    string(SUBSTRING "${license}" ${terms_start} -1 terms)
    string(STRIP "${terms}" terms)
    string(REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REPLACE "\n" "\n " terms " ${terms}")
    file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: temperature_report

Files: *
Copyright: 2026 the temperature_report developers
License: Expat
${terms}
")

    file(WRITE "${doc}/changelog"
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${CPACK_TEMPERATURE_REPORT_CHANGELOG_DATE}
")
    execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD_RECURSE "${stage}/usr/share/doc" FILE_PERMISSIONS ${file_permissions}
        DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
else()
    file(COPY "${CPACK_TEMPERATURE_REPORT_LICENSE}" DESTINATION "${stage}"
        FILE_PERMISSIONS ${file_permissions})
    if(CPACK_GENERATOR STREQUAL "ZIP")
        file(COPY "${CPACK_TEMPERATURE_REPORT_README}" DESTINATION "${stage}"
            FILE_PERMISSIONS ${file_permissions})
    endif()
endif()
