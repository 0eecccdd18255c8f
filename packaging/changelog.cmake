# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# The entry of one version in CHANGELOG.md, in the form of Keep a Changelog:
# a heading "## [VERSION] - YYYY-MM-DD", then its notes up to the next
# heading of that level. Sets, in the caller's scope, CHANGELOG_EPOCH (the
# entry's date at midnight UTC, in seconds), CHANGELOG_DATE (the date as
# written), CHANGELOG_PREVIOUS_DATE (the date of the entry below it, or
# nothing) and CHANGELOG_NOTES (its text);
# without an entry CHANGELOG_NOTES is empty and the date is the newest
# entry's, so that a version in the making still configures and builds.
function(changelog_entry changelog version)
    file(READ "${changelog}" text)
    set(text "\n${text}")
    string(REPLACE "." "\\." version_pattern "${version}")
    set(date_pattern "([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
    set(notes "")
    if(text MATCHES "\n## \\[${version_pattern}\\] - ${date_pattern}[ \t]*\n")
        set(heading "${CMAKE_MATCH_0}")
        string(FIND "${text}" "${heading}" at)
        string(LENGTH "${heading}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${text}" ${at} -1 notes)
        # The entry below, the one released before.
        string(REGEX MATCH "\n## \\[[^]\n]+\\] - [0-9]+-[0-9]+-[0-9]+" previous "\n${notes}")
        string(REGEX MATCH "[0-9-]+$" previous "${previous}")
        set(CHANGELOG_PREVIOUS_DATE "${previous}" PARENT_SCOPE)
        string(FIND "${notes}" "\n## " end)
        string(SUBSTRING "${notes}" 0 ${end} notes)
        # The links that Keep a Changelog defines at the end of the file
        # ("[1.0.0]: URL") are the file's, not the oldest entry's notes.
        string(REGEX REPLACE "\n\\[[^]\n]+\\]: [^\n]*" "" notes "${notes}")
        string(STRIP "${notes}" notes)
        string(REGEX MATCH "${date_pattern}" date "${heading}")
        set(CHANGELOG_DATE "${CMAKE_MATCH_0}" PARENT_SCOPE)
    elseif(NOT text MATCHES "\n## \\[[^]\n]+\\] - ${date_pattern}")
        message(FATAL_ERROR "${changelog} has no dated entry (## [VERSION] - YYYY-MM-DD)")
    endif()
    # Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
    # counted from March so that a leap day ends the year.
    set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    list(TRANSFORM parts REPLACE "^0+" "")
    list(GET parts 0 part_1)
    list(GET parts 1 part_2)
    list(GET parts 2 part_3)
    set(year ${part_1})
    if(part_2 LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR month "${part_2} + 9")
    else()
        math(EXPR month "${part_2} - 3")
    endif()
    math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
        + (153 * ${month} + 2) / 5 + ${part_3} - 1 - 719468")
    math(EXPR epoch "${days} * 86400")
    set(CHANGELOG_EPOCH ${epoch} PARENT_SCOPE)
    set(CHANGELOG_NOTES "${notes}" PARENT_SCOPE)
endfunction()
