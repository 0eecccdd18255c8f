#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks a site that publish.sh made and signed, as a user meets it: SITE
# is published at the file: URL of its own folder (the release address that
# publish.sh was given), and the install lines (docs/install.md) that add each repository
# are run, with their address of the site pointed there.
#
# - apt, in a minimal Debian system (mmdebstrap --variant=apt) of the
#   release that release.json's channels.apt.test_system names, entered
#   with chroot, REPO copied to the same folder in it: the install lines
#   (its first, which install what the others use, when the system is made),
#   then apt-get update and install, and the installed program prints the
#   report.
#   Refused: the repository unsigned, signed by another key, and with a
#   Packages edited after signing.
# - dnf, Debian's, into an empty --installroot with gpgcheck=1 and
#   repo_gpgcheck=1, the repository as the install lines add it: install,
#   and the installed program prints the report. Refused: an unsigned RPM,
#   an RPM signed by another key (each with the repository's signature not
#   asked for, so that the package's own is what is checked), the
#   repository's signature missing, made by another key, and a repomd.xml
#   edited after signing.
# - With LATER, a clone of the tree at a later version whose release command
#   has made its set, signed by the same key: that tree's own publish.sh, as
#   a publisher of that version runs it, publishes it into SITE, at the same
#   address, beside the first; apt and dnf
#   each see both, upgrade to the later, which prints the report, and go
#   back to the first.
#
# The other key is made here, and thrown away. The Debian system comes
# from Debian's archive: TEMPERATURE_REPORT_DEBIAN_ROOT names a tarball to
# keep it in between runs (made when it is missing).
#
# usage: check_repositories.sh LINES SITE REPORT [LATER]
set -euo pipefail
export LC_ALL=C
if (($# < 3 || $# > 4)); then
    echo "usage: $0 LINES SITE REPORT [LATER]" >&2
    exit 2
fi
readme=$(realpath -e "$1")
repo=$(cd "$2" && pwd)
report=$(realpath -e "$3")
later_tree=
if (($# == 4)); then
    later_tree=$(cd "$4" && pwd)
fi
here=$(cd "$(dirname "$0")" && pwd)
# What release.json declares, through the one reader of it.
declared() { PYTHONPATH="$here" /usr/bin/python3 -m release declaration "$@"; }
# An index signed as publishing signs it.
sign_index() { PYTHONPATH="$here" /usr/bin/python3 -m release publish sign-index "$@"; }
name=$(declared get package)
program=$(declared get program)
dists=apt/dists/$(declared get channels.apt.suite)
component=$(declared get channels.apt.component)
system=$(declared get channels.apt.test_system)
scratch=$(mktemp -d)
cleanup() {
    if [[ -n ${TEMPERATURE_REPORT_KEEP_LOGS:-} ]]; then
        cp "$scratch"/*.log "$TEMPERATURE_REPORT_KEEP_LOGS"/ 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
passed=0
failed=0
result() {
    if [[ $1 == 0 ]]; then
        echo "ok   $2"
        passed=$((passed + 1))
    else
        echo "FAIL $2"
        failed=$((failed + 1))
    fi
}
# LABEL COMMAND...: the command's success is the result.
expect() {
    local label=$1
    shift
    if "$@"; then
        result 0 "$label"
    else
        result 1 "$label"
    fi
}
lap() { echo "--- $* (${SECONDS} s in)"; }

for file in "$dists/InRelease" "$dists/Release.gpg" rpm/repodata/repomd.xml.asc; do
    if [[ ! -s $repo/$file ]]; then
        echo "$repo is not signed: it has no $file" >&2
        exit 1
    fi
done

# The install lines that add a repository, its code marked apt and dnf
# (release readme), but its last line (which updates and installs), for a
# user on a fresh system: run as root, with the lines' address of the
# site pointed to URL.
# The whole block NAME, as root.
readme_block() { # readme_block NAME [URL]
    PYTHONPATH="$here" /usr/bin/python3 -m release readme "$readme" "$@" | sed -e 's/^sudo //' -e 's/ sudo / /g'
}
readme_lines() { # readme_lines NAME URL
    readme_block "$1" "$2" | sed -e '$d'
}
first_lines=$(readme_block apt-first)
apt_lines=$(readme_lines apt "file://$repo")
dnf_lines=$(readme_lines dnf "file://$repo")
if [[ $apt_lines != *curl* || $dnf_lines != *curl* || $first_lines != *apt-get* ]]; then
    echo "$readme has no lines that add the apt and dnf repositories" >&2
    exit 1
fi

# Another key, which the user does not trust; the publisher's keyring is
# kept for the later version.
publisher_gnupg=${GNUPGHOME:-$HOME/.gnupg}
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'not temperature_report <other@example.invalid>' \
    ed25519 sign never 2>/dev/null
other=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '/^fpr/ { print $10; exit }')

# Repositories that must be refused, from the one given.
variant() {
    rm -rf "${scratch:?}/$1"
    cp -a "$repo" "$scratch/$1"
    echo "$scratch/$1"
}
unsigned_apt=$(variant unsigned-apt)
rm "$unsigned_apt/$dists/InRelease" "$unsigned_apt/$dists/Release.gpg"
other_apt=$(variant other-apt)
release_file=$other_apt/$dists/Release
sign_index "$release_file" --gpg-key "$other" --clear "${release_file%/*}/InRelease" --detached "$release_file.gpg"
tampered_apt=$(variant tampered-apt)
# The index of the architecture of the Debian system that apt runs in.
# apt reads it by its hash, where the Release says Acquire-By-Hash: each
# copy is edited.
packages=$tampered_apt/$dists/$component/binary-$(dpkg --print-architecture)/Packages
cp "$packages" "$scratch/Packages" && cp "$packages.gz" "$scratch/Packages.gz"
sed -i 's/^Description: .*/Description: another program/' "$packages"
gzip -9nc "$packages" >"$packages.gz"
shopt -s nullglob
for hashed in "${packages%/*}"/by-hash/*/*; do
    if cmp -s "$hashed" "$scratch/Packages"; then
        cp "$packages" "$hashed"
    elif cmp -s "$hashed" "$scratch/Packages.gz"; then
        cp "$packages.gz" "$hashed"
    fi
done
shopt -u nullglob
lap "repositories to refuse made"

# apt, in a fresh Debian system.
root_tar=${TEMPERATURE_REPORT_DEBIAN_ROOT:-$scratch/debian.tar}
if [[ ! -s $root_tar ]]; then
    # A minimal system, with the install lines' own first lines run in it, which
    # install what the rest of its lines use. mmdebstrap takes the format
    # from the name: a tarball's ends in .tar.
    # shellcheck disable=SC2016 # the hook's shell expands them
    FIRST_LINES=$first_lines mmdebstrap --quiet --variant=apt \
        --customize-hook='chroot "$1" sh -e -c "$FIRST_LINES" >/dev/null' "$system" "${root_tar%.tar}.new.tar"
    mv "${root_tar%.tar}.new.tar" "$root_tar"
fi
root=$scratch/debian
mkdir "$root"
tar -xf "$root_tar" -C "$root"
lap "Debian $system system with apt ready"
# Only our repository: nothing else is fetched, and the system's own
# packages (libc6 among them) are there already.
rm -f "$root/etc/apt/sources.list"
rm -f "$root/etc/apt/sources.list.d/"*
apt_in_root=(chroot "$root" apt-get -q -o Dpkg::Use-Pty=0)
# A repository published where its URL points, added as the install lines add it.
use_apt() { # use_apt FOLDER
    rm -rf "$root/var/lib/apt/lists/"* "${root:?}$repo"
    mkdir -p "$root$repo"
    cp -a "$1/." "$root$repo"
    # As root on that system, with nothing of this script's environment.
    chroot "$root" env -u GNUPGHOME HOME=/root sh -e -c "$apt_lines" >/dev/null
}
apt_refuses() {
    local label=$1 repository=$2 message=$3 log
    log=$scratch/apt-${label// /-}.log
    use_apt "$repository"
    if "${apt_in_root[@]}" update >"$log" 2>&1; then
        result 1 "apt refuses $label: apt-get update succeeded"
    elif grep -q -- "$message" "$log"; then
        result 0 "apt refuses $label: $(grep -m 1 -- "$message" "$log" | sed 's/^ *//')"
    else
        result 1 "apt refuses $label, but not for '$message': $(tail -n 3 "$log")"
    fi
}
apt_refuses "an unsigned repository" "$unsigned_apt" "is not signed"
apt_refuses "one signed by another key" "$other_apt" "NO_PUBKEY"
apt_refuses "a Packages edited after signing" "$tampered_apt" "Hash Sum mismatch\|unexpected size"
apt_prints() {
    chroot "$root" "$program" | cmp -s - "$report"
}
apt_version() {
    chroot "$root" dpkg-query -W -f "\${Version}" "$name" 2>/dev/null
}
# ARGUMENTS...: apt-get update, then apt-get install with them.
apt_install() {
    "${apt_in_root[@]}" update >"$scratch/apt.log" 2>&1 &&
        "${apt_in_root[@]}" install -y "$@" >>"$scratch/apt.log" 2>&1
}
use_apt "$repo"
expect "apt installs $name from the signed repository" apt_install "$name"
expect "the program that apt installed ($(apt_version)) prints the report" apt_prints
lap "apt"

# dnf, into an empty root. Debian's rpm keeps its database in the home
# folder unless told where RPM systems keep it.
export HOME=$scratch/home
mkdir "$HOME"
echo '%_dbpath /var/lib/rpm' >"$HOME/.rpmmacros"
dnf_root=$scratch/dnf-root
use_dnf() { # use_dnf FOLDER REPO_GPGCHECK
    local repository=$1 repo_check=$2
    rm -rf "$dnf_root" "$scratch/dnf-cache" "$scratch/repos.d"
    mkdir -p "$dnf_root" "$scratch/repos.d"
    bash -e -c "${dnf_lines//\/etc\/yum.repos.d\//$scratch/repos.d/}"
    sed -i -e "s|file://$repo/|file://$repository/|" -e "s|^repo_gpgcheck=.*|repo_gpgcheck=$repo_check|" \
        "$scratch/repos.d/$name.repo"
}
# The root has no release of its own: the host's stands for it.
releasever=$(sed -n 's/^VERSION_ID="\?\([^"]*\)"\?$/\1/p' /etc/os-release)
dnf_in_root() {
    dnf -y --installroot="$dnf_root" --releasever="$releasever" --setopt=reposdir="$scratch/repos.d" \
        --setopt=cachedir="$scratch/dnf-cache" --setopt=install_weak_deps=False \
        --setopt=keepcache=0 "$@"
}
dnf_refuses() {
    local label=$1 repository=$2 repo_check=$3 message=$4 log
    log=$scratch/dnf-${label// /-}.log
    use_dnf "$repository" "$repo_check"
    if dnf_in_root install "$name" >"$log" 2>&1; then
        result 1 "dnf refuses $label: it installed"
    elif [[ -e $dnf_root/usr/bin/$program ]]; then
        result 1 "dnf refuses $label, yet the program is there"
    elif grep -q -- "$message" "$log"; then
        result 0 "dnf refuses $label: $(grep -m 1 -- "$message" "$log" | sed 's/^ *//')"
    else
        result 1 "dnf refuses $label, but not for '$message': $(tail -n 3 "$log")"
    fi
}
# Each refused repository is made anew from the one given.
rpm_variant() {
    local folder
    folder=$(variant "$1")
    shift
    "$@" "$folder"/rpm/*.rpm >/dev/null 2>&1
    rm -rf "$folder/rpm/repodata"
    createrepo_c --quiet --no-database "$folder/rpm"
    echo "$folder"
}
unsigned_rpm=$(rpm_variant unsigned-rpm rpmsign --delsign)
other_rpm=$(rpm_variant other-rpm rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $other")
dnf_refuses "an unsigned RPM" "$unsigned_rpm" 0 "is not signed"
dnf_refuses "an RPM signed by another key" "$other_rpm" 0 "Public key for .* is not installed"
no_signature=$(variant no-signature-rpm)
rm "$no_signature/rpm/repodata/repomd.xml.asc"
dnf_refuses "a repository without its signature" "$no_signature" 1 "GPG signature is not available"
other_signature=$(variant other-signature-rpm)
sign_index "$other_signature/rpm/repodata/repomd.xml" --gpg-key "$other" \
    --detached "$other_signature/rpm/repodata/repomd.xml.asc"
dnf_refuses "a repository signed by another key" "$other_signature" 1 "Bad GPG signature"
tampered_rpm=$(variant tampered-rpm)
sed -i 's|<revision>\([0-9]*\)</revision>|<revision>1\1</revision>|' "$tampered_rpm/rpm/repodata/repomd.xml"
dnf_refuses "a repomd.xml edited after signing" "$tampered_rpm" 1 "Bad GPG signature"
rpm_prints() {
    "$dnf_root/usr/bin/$program" | cmp -s - "$report"
}
rpm_version() {
    rpm --root "$dnf_root" --dbpath /var/lib/rpm -q --qf '%{VERSION}' "$name" 2>/dev/null
}
use_dnf "$repo" 1
dnf_install() {
    dnf_in_root "$@" "$name" >"$scratch/dnf.log" 2>&1
}
expect "dnf installs $name with gpgcheck and repo_gpgcheck" dnf_install install
expect "the program that dnf installed ($(rpm_version)) prints the report" rpm_prints
lap "dnf"

if [[ -n $later_tree ]]; then
    before=$(apt_version)
    later_set=$later_tree/build/release-set
    later=$(PYTHONPATH="$later_tree/packaging" /usr/bin/python3 -m release declaration version)
    GNUPGHOME=$publisher_gnupg TEMPERATURE_REPORT_RELEASE_URL=file://$repo \
        bash "$later_tree/packaging/publish.sh" "$later_set" "$repo" \
        >/dev/null
    lap "$later published beside $before"
    # WANT FOUND: the version that each must have now.
    is() { [[ $2 == "$1" ]]; }
    use_apt "$repo"
    apt_install --only-upgrade "$name" || true
    expect "apt sees $before and $later" is "$before $later" \
        "$(chroot "$root" apt-cache madison "$name" | awk '{ print $3 }' | sort -uV | xargs)"
    expect "apt upgrades $before to $later" is "$later" "$(apt_version)"
    expect "the program that apt upgraded prints the report" apt_prints
    "${apt_in_root[@]}" install -y --allow-downgrades "$name=$before" >>"$scratch/apt.log" 2>&1 || true
    expect "apt goes back to $before" is "$before" "$(apt_version)"
    # The same root, its rpm database and keys kept, and dnf's cache of the
    # site's index, which --refresh renews, as a day would.
    dnf_in_root --refresh upgrade "$name" >"$scratch/dnf.log" 2>&1 || true
    expect "dnf lists $before and $later" is "$before $later" \
        "$(dnf_in_root --showduplicates list "$name" 2>/dev/null | awk -v name="$name" '$1 ~ "^" name "\\." { sub(/-[^-]*$/, "", $2); print $2 }' | sort -uV | xargs)"
    expect "dnf upgrades $before to $later" is "$later" "$(rpm_version)"
    expect "the program that dnf upgraded prints the report" rpm_prints
    dnf_in_root downgrade "$name" >>"$scratch/dnf.log" 2>&1 || true
    expect "dnf goes back to $before" is "$before" "$(rpm_version)"
    lap "upgrades and downgrades"
fi

echo "$passed passed, $failed failed"
((failed == 0))
