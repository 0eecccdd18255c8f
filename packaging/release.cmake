# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Makes the release set in build/release-set: for each Linux processor of
# release.json one static program, packed as a tarball, a Debian package and,
# where Fedora ships the processor, an RPM; for each Windows processor a ZIP
# and, where the declaration names its MSI architecture, an MSI; beside each
# tarball, ZIP and MSI its bill of materials (SPDX); the source archive; the
# manifest of the set's facts and files; and SHA256SUMS for `sha256sum -c`. Then, in build/release-repo, the site of
# this release alone as publish.sh makes it: the apt and dnf repositories and
# the winget and Scoop manifests. The version must have its entry in
# CHANGELOG.md, whose notes and date every package carries. Each
# program comes from a build of its own, without the tests, in
# build/release-work/<triplet>, of the commit's files, which keep its time: a
# second run of the same commit rebuilds nothing. It needs no network.
#
# When TEMPERATURE_REPORT_SIGNING_KEY names an OpenPGP key (its fingerprint)
# in the keyring of GNUPGHOME, every RPM is signed, SHA256SUMS gets its
# detached signature SHA256SUMS.asc, and both repositories are signed. A
# signature carries the time it was made: only the unsigned set is the same
# on every run. When TEMPERATURE_REPORT_MINISIGN_KEY names a minisign secret
# key (its password, if any, in the file TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE),
# SHA256SUMS gets SHA256SUMS.minisig too, and the provenance its signature, the same on every run. With a
# certificate, the Windows program is Authenticode-signed (authenticode.cmake).
# check_release.sh checks the set.
#
# A release is of committed work: in a git checkout, a tracked file that
# differs from the commit stops it before anything is built. To try the
# release of uncommitted work, set TEMPERATURE_REPORT_TRIAL: the set then
# holds NOT-A-RELEASE, which publish.sh refuses, its source archive holds
# the tracked files as they are, and nothing is published into
# build/release-repo.
#
# usage: cmake [-DTEMPERATURE_REPORT_TRIAL=ON] -P packaging/release.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(release "${source}/build/release-set")
set(work "${source}/build/release-work")
include("${CMAKE_CURRENT_LIST_DIR}/declaration.cmake")

function(configure folder)
    message(STATUS "release: ${folder}")
    # A trial's build is of the work tree, a release's of the commit's files.
    if(EXISTS "${work}/${folder}/CMakeCache.txt")
        file(STRINGS "${work}/${folder}/CMakeCache.txt" built_from REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
        if(NOT built_from STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${tree}")
            file(REMOVE_RECURSE "${work}/${folder}")
        endif()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" ${release_options} ${ARGN} -B "${work}/${folder}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()
# Each build that this run makes, for the provenance to name its toolchain.
function(build folder)
    configure(${folder} ${ARGN})
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/${folder}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    set_property(GLOBAL APPEND PROPERTY release_builds "${work}/${folder}")
endfunction()

# In a checkout, the release is the commit's; in an unpacked source
# archive, where a rebuilder has no git, the archive's.
find_program(GIT_EXECUTABLE git)
set(checkout FALSE)
if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel WORKING_DIRECTORY "${source}"
        OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${source}" real_source)
    if(toplevel STREQUAL real_source)
        set(checkout TRUE)
    endif()
endif()
if(checkout)
    execute_process(COMMAND "${GIT_EXECUTABLE}" status --porcelain --untracked-files=no
        WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE changed COMMAND_ERROR_IS_FATAL ANY)
    if(NOT changed STREQUAL "" AND NOT TEMPERATURE_REPORT_TRIAL)
        message(FATAL_ERROR "release: these tracked files differ from the commit, and a release is made "
            "of committed work only: commit them, or try it with -DTEMPERATURE_REPORT_TRIAL=ON, which "
            "makes a set that is not a release:\n${changed}")
    endif()
endif()
if(TEMPERATURE_REPORT_TRIAL)
    message(WARNING "release: a TRIAL, not a release: the set holds NOT-A-RELEASE, and is never published")
endif()
# What is built and archived: in a checkout, the commit's files, exported
# from git, so that no edit git is told not to see (skip-worktree,
# assume-unchanged) can enter; a trial builds the tracked files as they
# are, and an unpacked source archive, where a rebuilder has no git, itself.
set(tree "${source}")
if(checkout AND NOT TEMPERATURE_REPORT_TRIAL)
    set(tree "${work}/commit")
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" archive --format=tar HEAD
        COMMAND tar -x -C "${tree}" WORKING_DIRECTORY "${source}" COMMAND_ERROR_IS_FATAL ANY)
endif()

# A release does not fail because a new compiler warns. The warnings do not
# change the code: CI compares these programs with the ones its tests ran.
set(release_options -G Ninja -S "${tree}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    -DTEMPERATURE_REPORT_STRICT_WARNINGS=OFF)

# CPack gives the members of a .deb's ar archive the modes of the files it
# wrote them from, which follow the umask: pack under a fixed one.
# Further arguments are CPack's -D settings.
function(pack folder generator destination)
    execute_process(COMMAND sh -c "umask 022 && exec \"$@\"" sh
        "${CMAKE_CPACK_COMMAND}" -B "${destination}" -G ${generator} ${ARGN}
        WORKING_DIRECTORY "${work}/${folder}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Beside an archive of a program, its bills of materials, SPDX and
# CycloneDX: what the linker's map says the program holds, with the program
# as the archive ships it. ARGN: the archive's SYSTEM, as release_file_name
# takes it.
find_program(PYTHON3_EXECUTABLE python3 REQUIRED)
function(bill_of_materials folder archive of program)
    include("${work}/${folder}/CPackConfig.cmake")
    release_file_name(spdx bom ${CPACK_PACKAGE_VERSION} OF ${of} ${ARGN})
    release_file_name(cyclonedx cyclonedx ${CPACK_PACKAGE_VERSION} OF ${of} ${ARGN})
    execute_process(COMMAND "${PYTHON3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/spdx.py"
        --map "${work}/${folder}/${program}.map" --archive "${release}/${archive}"
        --version "${CPACK_PACKAGE_VERSION}" --epoch "${CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH}"
        --release-url "${CPACK_TEMPERATURE_REPORT_RELEASE_URL}" --homepage "${CPACK_PACKAGE_HOMEPAGE_URL}"
        --notices "${CPACK_TEMPERATURE_REPORT_NOTICES}"
        --output "${release}/${spdx}" --cyclonedx "${release}/${cyclonedx}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The set is the project's own build of each program, the same for every
# rebuilder: the flags of the machine that makes it do not enter it. (They
# are a distribution's, meant for its own processor and linker, and it builds
# its own package from the source archive with them.)
foreach(variable IN ITEMS CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE DESTDIR)
    unset(ENV{${variable}})
endforeach()

# The published set is made on this Debian release (docs/release.md says
# why). Made on another, its programs differ from it: other compilers, and
# another musl.
release_get(release_debian made_on)
file(STRINGS /etc/os-release host_debian REGEX "^VERSION_CODENAME=")
string(REPLACE "VERSION_CODENAME=" "" host_debian "${host_debian}")
if(NOT host_debian STREQUAL release_debian)
    message(NOTICE "release: made on Debian ${host_debian}, not ${release_debian}: its programs' "
        "bytes differ from the published set's, as the compilers and musl differ")
endif()

file(REMOVE_RECURSE "${release}")
# The Windows program first: its configuration says the version, which must
# have its notes in CHANGELOG.md before anything is made of it, dated
# neither before the entry below it (apt keeps an index it holds that is
# newer) nor after today (apt calls an index from the future not yet valid).
release_processors(windows_triplets WINDOWS)
list(GET windows_triplets 0 first_windows)
configure(${first_windows} --toolchain "${tree}/toolchains/windows.cmake"
    -DTEMPERATURE_REPORT_TRIPLET=${first_windows})
include("${work}/${first_windows}/CPackConfig.cmake")
set(version ${CPACK_PACKAGE_VERSION})
set(epoch ${CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH})
include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")
changelog_entry("${tree}/CHANGELOG.md" ${version})
if(CHANGELOG_NOTES STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md has no entry for version ${version}: add its notes "
        "under a heading \"## [${version}] - YYYY-MM-DD\", the release's date")
endif()
execute_process(COMMAND date -u +%F OUTPUT_VARIABLE today OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
if(CHANGELOG_DATE STRLESS CHANGELOG_PREVIOUS_DATE)
    message(FATAL_ERROR "CHANGELOG.md: ${version} is dated ${CHANGELOG_DATE}, before the entry below it "
        "(${CHANGELOG_PREVIOUS_DATE}): a release is never dated before the one it follows")
endif()
if(CHANGELOG_DATE STRGREATER today)
    message(FATAL_ERROR "CHANGELOG.md: ${version} is dated ${CHANGELOG_DATE}, after today (${today}): "
        "date it the day it is released")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/authenticode.cmake")
authenticode_enabled(authenticode)
if(authenticode STREQUAL "")
    message(NOTICE "release: the Windows program is not Authenticode-signed: no "
        "TEMPERATURE_REPORT_AUTHENTICODE_CERTS")
endif()
set(msi_processors "")
foreach(triplet IN LISTS windows_triplets)
    # CPack signs the program in the ZIP's staging tree (staging.cmake).
    release_processor(${triplet} processor)
    build(${triplet} --toolchain "${tree}/toolchains/windows.cmake" -DTEMPERATURE_REPORT_TRIPLET=${triplet})
    pack(${triplet} ZIP "${release}")
    release_file_name(zip zip ${version} WINDOWS ${processor_windows})
    bill_of_materials(${triplet} ${zip} zip temperature_report.exe WINDOWS ${processor_windows})
    if(NOT processor_msi_architecture STREQUAL "")
        list(APPEND msi_processors ${triplet})
        set(msi_architecture ${processor_msi_architecture})
        set(msi_zip ${zip})
    endif()
endforeach()
# An MSI of one processor's ZIP, where the declaration names its MSI
# architecture: Debian's wixl refuses arm64. The MSI's UpgradeCode, which
# every version shares, is that processor's: another's MSI would need its
# own.
list(LENGTH msi_processors msi_count)
if(NOT msi_count EQUAL 1)
    message(FATAL_ERROR "release.json names an MSI architecture for ${msi_count} Windows processors, not one")
endif()
set(triplet ${msi_processors})
include("${work}/${triplet}/CPackConfig.cmake")

# The MSI, of the ZIP's files and so of its signed program. wixl writes the
# clock's time into it and the files' times into its cabinet, and draws its
# revision code at random: it runs under the release's date, on files dated
# by it, and msibuild sets the revision code, derived as the ProductCode is
# from the UpgradeCode, which every version shares. msibuild adds too what
# wixl lacks: the Environment table, which puts the program's folder on the
# system's PATH, and the actions that write it and take it out again; and
# the action that sets the install location that Apps and Features shows
# (wixl would sequence it after the product is registered, too late).
set(msi_upgrade_code 5F0C2D8E-3B71-4A6C-9E24-7D18B05A93C6)
string(UUID msi_product_code NAMESPACE ${msi_upgrade_code} NAME "ProductCode ${version}" TYPE SHA1 UPPER)
string(UUID msi_package_code NAMESPACE ${msi_upgrade_code} NAME "PackageCode ${version}" TYPE SHA1 UPPER)
set(msi_files "${work}/msi")
file(REMOVE_RECURSE "${msi_files}")
file(ARCHIVE_EXTRACT INPUT "${release}/${msi_zip}" DESTINATION "${msi_files}")
execute_process(COMMAND find "${msi_files}" -exec touch -d @${epoch} {} + COMMAND_ERROR_IS_FATAL ANY)
# The MSI records when it was created and last saved: a clock that stands
# still at the release's date, so that the tools' own time, longer on a busy
# machine, never reaches it. faketime's @ form, or a plain date, starts a
# clock that ticks from there; an absolute time in its -f form stands still,
# read in the process's time zone, which is made UTC for it. faketime under
# another's clock (reprotest's) would shift that one: it starts afresh. It
# would shift the files' times as well, by the distance from now to the
# release's date, which Debian 13's wixl then writes: the files keep the
# times they have.
execute_process(COMMAND date -u -d @${epoch} "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE release_time
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(at_release_date env -u LD_PRELOAD -u FAKETIME NO_FAKE_STAT=1 TZ=UTC faketime -f "${release_time}")
release_file_name(msi_name msi ${version} MSI_ARCHITECTURE ${msi_architecture})
set(msi "${release}/${msi_name}")
execute_process(COMMAND ${at_release_date} wixl -a ${msi_architecture} -o "${msi}"
    -D Version=${version} -D UpgradeCode=${msi_upgrade_code} -D ProductCode=${msi_product_code}
    -D "Manufacturer=${CPACK_PACKAGE_VENDOR}" -D "Homepage=${CPACK_PACKAGE_HOMEPAGE_URL}"
    -D "HelpLink=${CPACK_TEMPERATURE_REPORT_RELEASE_URL}"
    -D "Files=${CPACK_PACKAGE_FILE_NAME}" "${CMAKE_CURRENT_LIST_DIR}/windows/temperature_report.wxs"
    # It finds the files by paths relative to where it runs, and no other.
    WORKING_DIRECTORY "${msi_files}" OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "wixl:\n${said}")
endif()
execute_process(COMMAND ${at_release_date} msibuild "${msi}"
    -s "temperature_report ${version}" "${CPACK_PACKAGE_VENDOR}" "${msi_architecture};1033" "{${msi_package_code}}"
    COMMAND_ERROR_IS_FATAL ANY)
# (It takes -s alone, or queries.) A later wixl than Debian 12's makes the
# Environment table itself, empty.
execute_process(COMMAND msiinfo tables "${msi}" OUTPUT_VARIABLE tables COMMAND_ERROR_IS_FATAL ANY)
set(create_environment -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)")
if(tables MATCHES "(^|\n)Environment\n")
    set(create_environment "")
endif()
execute_process(COMMAND ${at_release_date} msibuild "${msi}" ${create_environment}
    # On the system's PATH (*) at the install (=), taken out at the
    # uninstall (-); [~] is the value that it had.
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Program')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    # A property set from a formatted text (51), once the folders are
    # resolved (CostFinalize, 1000) and before the product is registered.
    -q "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1001)"
    COMMAND_ERROR_IS_FATAL ANY)
authenticode_sign("${msi}" ${epoch} "${CPACK_PACKAGE_NAME}" "${CPACK_PACKAGE_HOMEPAGE_URL}")
bill_of_materials(${triplet} ${msi_name} msi temperature_report.exe MSI_ARCHITECTURE ${msi_architecture})
# A processor that ships the program of another (program_of: armhf, armel's)
# has no build of its own: that build is packed again under its names.
release_processors(triplets)
foreach(triplet IN LISTS triplets)
    release_processor(${triplet} processor)
    if(processor_program_of STREQUAL "")
        build(${triplet} --toolchain "${tree}/toolchains/linux.cmake"
            -DTEMPERATURE_REPORT_TRIPLET=${triplet} -DTEMPERATURE_REPORT_C_LIBRARY=musl)
        set(build_of_${processor_debian} ${triplet})
    endif()
endforeach()
foreach(triplet IN LISTS triplets)
    release_processor(${triplet} processor)
    set(folder ${triplet})
    set(names "")
    release_file_name(tarball tarball ${version} SYSTEM ${processor_musl})
    if(NOT processor_program_of STREQUAL "")
        set(folder ${build_of_${processor_program_of}})
        if(folder STREQUAL "")
            message(FATAL_ERROR "release.json: ${processor_debian} ships the program of "
                "${processor_program_of}, which has no build of its own")
        endif()
        string(REGEX REPLACE "\\.tar\\.gz$" "" top "${tarball}")
        release_file_name(deb deb ${version} ARCHITECTURE ${processor_debian})
        set(names -D CPACK_SYSTEM_NAME=${processor_musl} -D CPACK_PACKAGE_FILE_NAME=${top}
            -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE=${processor_debian} -D CPACK_DEBIAN_FILE_NAME=${deb})
        if(NOT processor_rpm STREQUAL "")
            message(FATAL_ERROR "release.json: ${processor_debian} ships another's program, "
                "which the release packs again as a tarball and a .deb only, not as an RPM")
        endif()
    endif()
    pack(${folder} TGZ "${release}" ${names})
    bill_of_materials(${folder} ${tarball} tarball temperature_report SYSTEM ${processor_musl})
    pack(${folder} DEB "${release}" ${names})
    if(NOT processor_rpm STREQUAL "")
        # CPack's RPM generator refuses a folder whose path has a space in it.
        string(RANDOM LENGTH 12 suffix)
        set(rpm_folder "/tmp/temperature-report-rpm-${suffix}")
        pack(${folder} RPM "${rpm_folder}")
        file(GLOB rpm "${rpm_folder}/*.rpm")
        file(COPY ${rpm} DESTINATION "${release}")
        file(REMOVE_RECURSE "${rpm_folder}")
    endif()
endforeach()
file(REMOVE_RECURSE "${release}/_CPack_Packages")

# The source archive, of the files that were built: in a checkout, the
# commit's (a trial's: the tracked files as they are); in an unpacked source
# archive, its own files but the build folder. Either is packed by the same
# rule, dated by the release and with the modes that a checkout gives, so
# that the archive made from itself is the archive it was made from.
if(checkout AND TEMPERATURE_REPORT_TRIAL)
    execute_process(COMMAND "${GIT_EXECUTABLE}" ls-files WORKING_DIRECTORY "${source}"
        OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" files "${files}")
endif()
if(NOT (checkout AND TEMPERATURE_REPORT_TRIAL))
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
endif()
list(FILTER files EXCLUDE REGEX "^build/")
release_file_name(source_name source ${version})
string(REGEX REPLACE "\\.tar\\.gz$" "" source_top "${source_name}")
list(SORT files)
list(JOIN files "\n" listed)
file(WRITE "${work}/source-files" "${listed}\n")
execute_process(COMMAND tar --create --format=gnu --no-recursion --mtime=@${epoch} --owner=0 --group=0
    --numeric-owner --mode=u+rw,go=rX,a-st --transform=s|^|${source_top}/|
    -C "${tree}" --files-from "${work}/source-files"
    COMMAND gzip -9n OUTPUT_FILE "${release}/${source_name}" COMMAND_ERROR_IS_FATAL ANY)

# Signing rewrites an RPM: the sums come after it.
set(key "$ENV{TEMPERATURE_REPORT_SIGNING_KEY}")
if(NOT key STREQUAL "")
    file(GLOB rpms "${release}/*.rpm")
    # Debian's rpm looks for gpg2; rpmsign talks to gpg on the terminal that
    # a release may lack, and says why it failed only there.
    execute_process(COMMAND rpmsign --addsign --define "__gpg /usr/bin/gpg"
        --define "_gpg_name ${key}" ${rpms}
        OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "rpmsign failed:\n${said}")
    endif()
endif()

if(TEMPERATURE_REPORT_TRIAL)
    file(WRITE "${release}/NOT-A-RELEASE" "A trial of uncommitted work, made with TEMPERATURE_REPORT_TRIAL: "
        "not a release of ${version}, and never published.\n")
endif()
# The set's facts, which the steps after the release read of it and of
# nothing else (set_files.py).
execute_process(COMMAND "${PYTHON3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/set_files.py" manifest "${release}" ${version}
    --epoch ${epoch} --address "${CPACK_TEMPERATURE_REPORT_RELEASE_URL}" --homepage "${CPACK_PACKAGE_HOMEPAGE_URL}"
    --summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" --description "${CPACK_PACKAGE_DESCRIPTION}"
    COMMAND_ERROR_IS_FATAL ANY)
# Then how and from what they were made, signed with the minisign key
# (provenance.py), which the sums list. In a source archive, where git is
# not, the commit is the one a rebuilder names: the published provenance's.
if(checkout)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD WORKING_DIRECTORY "${source}"
        OUTPUT_VARIABLE TEMPERATURE_REPORT_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
elseif(NOT DEFINED TEMPERATURE_REPORT_COMMIT)
    message(NOTICE "release: the provenance names no commit: name the one the source archive is of "
        "with -DTEMPERATURE_REPORT_COMMIT=<hash>, as the published provenance names it")
endif()
get_property(builds GLOBAL PROPERTY release_builds)
set(provenance --commit "${TEMPERATURE_REPORT_COMMIT}")
foreach(folder IN LISTS builds)
    list(APPEND provenance --build "${folder}")
endforeach()
if(TEMPERATURE_REPORT_TRIAL)
    list(APPEND provenance --trial)
endif()
set(minisign_key "$ENV{TEMPERATURE_REPORT_MINISIGN_KEY}")
set(password "$ENV{TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE}")
if(password STREQUAL "")
    set(password /dev/null)
endif()
if(NOT minisign_key STREQUAL "")
    list(APPEND provenance --minisign-key "${minisign_key}" --password-file "${password}")
endif()
execute_process(COMMAND "${PYTHON3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/provenance.py" make "${release}"
    ${provenance} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB archives RELATIVE "${release}" "${release}/*")
set(sums "")
foreach(archive IN LISTS archives)
    file(SHA256 "${release}/${archive}" sha256)
    string(APPEND sums "${sha256}  ${archive}\n")
endforeach()
file(WRITE "${release}/SHA256SUMS" "${sums}")
if(NOT key STREQUAL "")
    execute_process(COMMAND gpg --batch --yes --local-user "${key}" --armor --detach-sign
        --output "${release}/SHA256SUMS.asc" "${release}/SHA256SUMS" COMMAND_ERROR_IS_FATAL ANY)
endif()
# A second signature, that minisign checks where gpg is not at hand. Its
# trusted comment is fixed, as the default holds the time.
if(NOT minisign_key STREQUAL "")
    execute_process(COMMAND minisign -S -s "${minisign_key}" -m "${release}/SHA256SUMS"
        -x "${release}/SHA256SUMS.minisig" -t "temperature_report ${version}: SHA256SUMS"
        INPUT_FILE "${password}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
message(STATUS "release: ${release}")

set(repositories "${source}/build/release-repo")
file(REMOVE_RECURSE "${repositories}")
if(TEMPERATURE_REPORT_TRIAL)
    message(WARNING "release: a TRIAL, not a release: ${release} is not published into ${repositories}")
    return()
endif()
execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/publish.sh" "${release}" "${repositories}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "release: ${repositories}")
