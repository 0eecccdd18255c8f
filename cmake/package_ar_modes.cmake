# Run by CPack after it has packed, before it copies the packages out of its
# staging tree. CPack writes each member of a .deb's ar archive
# (debian-binary, control.tar.gz, data.tar.gz) to a file first and gives the
# member that file's mode, which follows the packager's umask, and no CPack
# setting changes it: write into each ar header the 0644 of dpkg-deb.
cmake_policy(VERSION 3.25)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

# An ar header is 60 bytes: the mode is 8 of them from byte 40, the size of
# the member that follows 10 from byte 48; a member of odd size is padded.
set(mode_field "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_field}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE "${package}" package_size)
    set(header 8) # after the archive's "!<arch>\n"
    while(header LESS package_size)
        math(EXPR size_at "${header} + 48")
        file(READ "${package}" member_size OFFSET ${size_at} LIMIT 10)
        string(STRIP "${member_size}" member_size)
        math(EXPR mode_at "${header} + 40")
        execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
            INPUT_FILE "${mode_field}" COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
endforeach()
