# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash

# For the scripts that build what Debian ships only as source for a
# processor. debian_source SCRATCH PACKAGE=VERSION... downloads those source
# packages into SCRATCH/source through apt, from a deb-src entry that it keeps
# to SCRATCH, for the host's suite: apt checks each .dsc and its files
# against the suite's Release file, which Debian's archive key signs.
# (dpkg-source then says that it cannot check the uploader's signature: that
# takes the debian-keyring package, and adds nothing to the archive's.)
debian_source() {
    local scratch=$1 suite
    shift
    # shellcheck source=/dev/null
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    local apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null
        -o "Dir::Etc::SourceParts=$scratch/sources"
        -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache")
    # apt's sandbox user fetches the files: the folders they go to must be its.
    chmod 755 "$scratch"
    mkdir -p "$scratch/sources" "$scratch/lists/partial" "$scratch/cache/archives/partial" \
        "$scratch/source"
    chown -R _apt "$scratch/lists" "$scratch/source"
    cat >"$scratch/sources/debian.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${apt[@]}" update >/dev/null
    (cd "$scratch/source" && "${apt[@]}" source --download-only "$@" >/dev/null)
}
