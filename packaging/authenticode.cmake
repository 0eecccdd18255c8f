# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Authenticode signing of what the release ships to Windows, with a
# certificate and key from outside the tree (docs/release.md):
#   TEMPERATURE_REPORT_AUTHENTICODE_CERTS          the certificate and its chain, PEM
#   TEMPERATURE_REPORT_AUTHENTICODE_KEY            its key: a file, or with a module
#                                                  the key's PKCS#11 URI on a token
#   TEMPERATURE_REPORT_AUTHENTICODE_PKCS11_MODULE  the token's PKCS#11 module
#   TEMPERATURE_REPORT_AUTHENTICODE_PASSWORD_FILE  the key's password or the token's
#                                                  PIN, if it has one
# A rebuilder names instead the folder of the signatures taken from the
# published files, TEMPERATURE_REPORT_AUTHENTICODE_SIGNATURES, and gets the
# published bytes; TEMPERATURE_REPORT_AUTHENTICODE_CA, the certificates that
# the signatures are verified against when attached, is by default the
# system's. The signature is dated by the release and not time-stamped, so
# that the same files are signed the same on every run.

# Whether the files are signed, by a certificate or with the published
# signatures.
function(authenticode_enabled result)
    if(NOT "$ENV{TEMPERATURE_REPORT_AUTHENTICODE_SIGNATURES}" STREQUAL "")
        set(${result} attach PARENT_SCOPE)
    elseif(NOT "$ENV{TEMPERATURE_REPORT_AUTHENTICODE_CERTS}" STREQUAL "")
        if("$ENV{TEMPERATURE_REPORT_AUTHENTICODE_KEY}" STREQUAL "")
            message(FATAL_ERROR "TEMPERATURE_REPORT_AUTHENTICODE_CERTS without "
                "TEMPERATURE_REPORT_AUTHENTICODE_KEY")
        endif()
        set(${result} sign PARENT_SCOPE)
    else()
        set(${result} "" PARENT_SCOPE)
    endif()
endfunction()

# Signs FILE in place, dated EPOCH, as DESCRIPTION from HOMEPAGE: the text
# and address that Windows shows of the publisher. Its signature, in the
# folder of signatures, is named for the file, below the folder FOLDER if
# given: each ZIP's program is named temperature_report.exe.
function(authenticode_sign file epoch description homepage)
    set(folder "")
    if(ARGC GREATER 4)
        set(folder "${ARGV4}/")
    endif()
    authenticode_enabled(how)
    if(how STREQUAL "")
        return()
    endif()
    get_filename_component(name "${file}" NAME)
    # Each value one argument, though a PKCS#11 URI has semicolons in it.
    foreach(variable IN ITEMS SIGNATURES CA CERTS KEY PKCS11_MODULE PASSWORD_FILE)
        string(REPLACE ";" "\\;" ${variable} "$ENV{TEMPERATURE_REPORT_AUTHENTICODE_${variable}}")
    endforeach()
    set(signed "${file}.signed")
    if(how STREQUAL "attach")
        set(command attach-signature -sigin "${SIGNATURES}/${folder}${name}.sig")
        if(NOT CA STREQUAL "")
            list(APPEND command -CAfile "${CA}")
        endif()
    else()
        set(command sign -certs "${CERTS}" -key "${KEY}" -h sha256 -time ${epoch}
            -n "${description}" -i "${homepage}")
        if(NOT PKCS11_MODULE STREQUAL "")
            list(APPEND command -pkcs11module "${PKCS11_MODULE}")
        endif()
        if(NOT PASSWORD_FILE STREQUAL "")
            list(APPEND command -readpass "${PASSWORD_FILE}")
        endif()
    endif()
    file(REMOVE "${signed}")
    # osslsigncode says what failed on its standard output.
    execute_process(COMMAND osslsigncode ${command} -in "${file}" -out "${signed}"
        OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "osslsigncode ${how} ${name} failed:\n${said}")
    endif()
    # Copied over the file, which keeps its mode.
    execute_process(COMMAND cp "${signed}" "${file}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${signed}")
endfunction()

# As a script, for the release's MSI, which no CPack run packs:
# cmake -DFILE=... -DEPOCH=... -DDESCRIPTION=... -DHOMEPAGE=... -P authenticode.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    authenticode_sign("${FILE}" "${EPOCH}" "${DESCRIPTION}" "${HOMEPAGE}")
endif()
