# Run by CPack in the Debian package's staging tree, after `cmake --install`
# has filled it and before it is packed: what Debian wants beyond the install
# (a compressed manual page, the licence as a machine-readable copyright file,
# a changelog, no .comment section).
cmake_policy(VERSION 3.25)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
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

# Written here, not installed: the modes that the install gives, whatever the
# umask.
file(CHMOD_RECURSE "${stage}/usr/share/doc"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
