# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Read by CPack for each package before it installs or packs anything: what
# CPack's own process needs in its environment. Stripping a Windows program
# rewrites the time stamp in its header, and CPack dates every entry and the
# ar headers, and leaves the time out of gzip headers, by SOURCE_DATE_EPOCH;
# it writes a ZIP's DOS times in local time. Hence the release date, in UTC,
# whatever the packager's clock and zone.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH})
set(ENV{TZ} UTC0)

# An archive unpacks anywhere, so it cannot hold a file at an absolute path;
# CPack would install such a file on the packager's own machine instead.
if(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
    set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
endif()
