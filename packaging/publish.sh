#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Adds a release set (build/release-set) to a published site folder, keeping
# every version published there before, laid out as the README's addresses
# say: the set in SITE/<version>/, an apt repository of every version's
# Debian packages in SITE/apt/ (a pool indexed by apt-ftparchive), a dnf
# repository of every version's RPMs in SITE/rpm/ (createrepo_c), winget's
# three manifests of each version in the folder that release.declaration names, Scoop's
# manifest of the newest in SITE/scoop/, and the public key as
# SITE/temperature-report.asc, minisign's as SITE/temperature-report.pub;
# and the pages (release/site/page.py): the front page, SITE/index.html, a page of
# each version, SITE/<version>.html, the changelog, the feed and the
# stylesheet.
#
# Users read the site while it is published, so a publish is a transaction.
# Everything is made in SITE/.publishing, on the site's file system. The
# set is copied there first, and only the copy is checked and published
# (python3 -m release publish, the one reader of what a set or a site holds:
# no value of either reaches the shell but through it, checked); so is the
# site, each published version against its signed SHA256SUMS, and its
# layout, in which no link is followed. A file already published with other bytes is
# refused before anything of the site changes, and one with the same bytes
# is left alone. Then the files that never change go in, each by a rename:
# the version's folder, its packages, and the folders of what is current,
# each named by its content: apt's suite (its Release files, the plain
# Packages and the indices by hash) and dnf's repodata (repomd.xml, its
# signature and the metadata). The links that name the current ones, then
# Scoop's manifest and the front page, come last, each by one rename. A
# run that stops anywhere leaves the old site or the new one to each
# client, and running it again finishes it. The indices of the last few
# publishes stay, for a client that read the previous pointers. A lock on
# SITE/.publish.lock keeps two publishes apart. It is a shell script, each
# step a tool of its own, so that its test can fail each tool through PATH
# and stop it before each rename, the mv that makes it.
#
# Every fact of the repositories and manifests comes from the set itself,
# from its manifest, checked against the set's files and their fields, the
# packages among them by the names that the declaration gives them: the
# version, summary, home page, licence, copyright, notes and date, and the
# release address, unless
# TEMPERATURE_REPORT_RELEASE_URL says where the site is served instead.
# The pages are written for the site as it will be, each version's from its
# own manifest (release/site/page.py); the channels' names and settings are
# release.json's. The indices are dated
# by the newest release the site
# holds, whatever order the versions come in: a date that went back would
# make apt keep the index it has.
#
# When TEMPERATURE_REPORT_SIGNING_KEY names a key (its fingerprint) in the
# keyring of GNUPGHOME, the set's SHA256SUMS.asc must verify against the
# site's public key (or that key's, exported with the first version), the
# apt repository (InRelease and Release.gpg) and repomd.xml
# (repomd.xml.asc) are signed; the RPMs are the set's, which the release
# signed. A site signed by another key is refused, and so is a signed site
# without a key. Unsigned, the site is the same on every run.
#
# usage: publish.sh SET SITE
set -euo pipefail
export LC_ALL=C
# The modes of what is published, whatever the caller's umask.
umask 022
if (($# != 2)); then
    echo "usage: $0 SET SITE" >&2
    exit 2
fi
release=$(cd "$1" && pwd)
mkdir -p "$2"
site=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# The reader of what a set or a site holds checks a manifest with Debian's
# python3-jsonschema, and winget's manifests are written with its
# python3-yaml.
python=/usr/bin/python3
python_release() { PYTHONPATH="$here" "$python" -m release "$@"; }
# The lock, opened without following a link that the site may hold: the
# run goes on in this script again, with the lock on descriptor 9.
if [[ -L $site/.publish.lock || ! /proc/self/fd/9 -ef $site/.publish.lock ]]; then
    PYTHONPATH=$here exec "$python" -m release publish lock "$site/.publish.lock" bash "$0" "$@"
fi
key=${TEMPERATURE_REPORT_SIGNING_KEY:-}
# What release.json declares, through the one reader of it.
# The package's name, which its keys are published by; the channels'
# settings come with the set's facts below.
name=$(PYTHONPATH="$here" python3 -m release declaration get package)
# How many earlier publishes' indices stay beside the current ones.
keep=3
fail() {
    echo "publish.sh: $*" >&2
    exit 1
}

flock 9
# A step that failed said why; a full disk is said as such.
trap '[[ $(df --output=avail "$site" 2>/dev/null | tail -n 1) -gt 64 ]] ||
    echo "publish.sh: the disk of $site is full: free space and run it again" >&2' ERR
# The pages are written from the tree's committed text: in a checkout, a
# tracked file that differs from its commit, or that git is told not to
# look at, is refused.
if tree=$(git -C "$here/.." rev-parse --show-toplevel 2>/dev/null) && [[ $tree -ef $here/.. ]]; then
    changed=$(git -C "$tree" status --porcelain --untracked-files=no)
    hidden=$(git -C "$tree" ls-files -v | grep '^[a-zS] ' || true)
    [[ -z $changed$hidden ]] ||
        fail "these tracked files of $tree differ from its commit, or git is told not to look at them, and the pages are written from committed text only: commit them, or run git update-index --no-skip-worktree --no-assume-unchanged on them:"$'\n'"$changed$hidden"
fi
# What a run that stopped left here is nobody's: the lock is ours.
work=$site/.publishing
rm -rf "$work"
mkdir "$work"
trap 'rm -rf "$work"' EXIT

keys=()
if [[ -n $key ]]; then
    # gpg names a key that it does not hold as an error of its own.
    gpg --batch --armor --export "$key" >"$work/$name.asc"
    [[ -s $work/$name.asc ]] || fail "no public key $key in the keyring"
    if [[ -e $site/$name.asc ]] && ! cmp -s "$work/$name.asc" "$site/$name.asc"; then
        fail "$site is signed by another key than $key"
    fi
    keys+=(--key "$work/$name.asc")
elif [[ -e $site/$name.asc ]]; then
    fail "$site is signed: name its key in TEMPERATURE_REPORT_SIGNING_KEY to publish there"
fi
# minisign's public key, which checks the set's SHA256SUMS.minisig, beside
# the OpenPGP key and held to it in the same way.
minisign_key=${TEMPERATURE_REPORT_MINISIGN_KEY:-}
if [[ -n $minisign_key ]]; then
    minisign -R -s "$minisign_key" -p "$work/$name.pub" \
        <"${TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE:-/dev/null}" >/dev/null
    if [[ -e $site/$name.pub ]] && ! cmp -s "$work/$name.pub" "$site/$name.pub"; then
        fail "$site is signed by another minisign key than $minisign_key"
    fi
    keys+=(--minisign-key "$work/$name.pub")
elif [[ -e $site/$name.pub ]]; then
    fail "$site is signed with minisign: name its key in TEMPERATURE_REPORT_MINISIGN_KEY to publish there"
fi
# The set is copied first, links as links, and only the copy is checked
# and published: the set's folder is not read again.
cp -RP "$release" "$work/set"
# The site too, each published version checked against its signed
# SHA256SUMS before its manifest is read. What publishing needs of both
# comes as pairs of a name and a value, each checked: the version, its
# date, the newest date of the site, which dates its indices, the summary,
# the address; the other versions; the packages of the set and of the
# site's other versions, and their Debian architectures, all as their
# manifests list them; and the program's name, the channels' settings and
# the version's winget folder, as release.json gives them.
python_release publish check "$work/set" "$site" "${keys[@]}" >"$work/facts"
declare -A fact
published_versions=() debs=() rpms=() site_debs=() site_rpms=() architectures=()
while IFS= read -r -d '' field && IFS= read -r -d '' value; do
    case $field in
    published) published_versions+=("$value") ;;
    deb) debs+=("$value") ;;
    rpm) rpms+=("$value") ;;
    site-deb) site_debs+=("$value") ;;
    site-rpm) site_rpms+=("$value") ;;
    architecture) architectures+=("$value") ;;
    *) fact[$field]=$value ;;
    esac
done <"$work/facts"
version=${fact[version]} epoch=${fact[epoch]} newest_epoch=${fact[newest]} summary=${fact[summary]}
program=${fact[program]} suite=${fact[suite]} component=${fact[component]}
metadata_expire=${fact[metadata_expire]} winget=${fact[winget]}
dists=apt/dists/$suite
url=${TEMPERATURE_REPORT_RELEASE_URL:-${fact[address]}}
mv -T "$work/set" "$work/$version"
url=${url%/}
date_of() { date -u -d "@$1" "$2"; }

# What is published already stays as it is: the same bytes, or a refusal.
new=()
same() { # same STAGED PUBLISHED: whether they hold the same bytes; a fault reading either stops the run
    local status=0
    diff -r "$1" "$2" >/dev/null || status=$?
    ((status < 2)) || fail "$1 and $2 could not be compared"
    return "$status"
}
immutable() { # immutable STAGED PUBLISHED: PUBLISHED is to be STAGED, once
    if [[ ! -e $2 && ! -L $2 ]]; then
        new+=("$1" "$2")
    elif ! same "$1" "$2"; then
        fail "$2 is published already, with other files: a published file never changes"
    fi
}
if [[ -e $site/$version ]]; then
    same "$work/$version" "$site/$version" ||
        fail "$version is published in $site already, with other files: a version is published once"
    echo "$version is published in $site already, the same files"
fi
immutable "$work/$version" "$site/$version"
[[ -z $key ]] || immutable "$work/$name.asc" "$site/$name.asc"
[[ -z $minisign_key ]] || immutable "$work/$name.pub" "$site/$name.pub"

# apt: a suite of our own name, so that a user's pinning of Debian's
# "stable" does not take it in; every version in one pool, indexed in a
# copy of the pool made of links to the published files and the new ones.
pool_folder=pool/$component/${name:0:1}/$name
pool=$site/apt/$pool_folder
mkdir -p "$work/apt/$pool_folder"
# The set's packages, each compared with the one of its name in the pool;
# the site's others beside them, as links, for the index.
for deb in "${debs[@]}"; do
    ln "$work/$version/$deb" "$work/apt/$pool_folder/"
    immutable "$work/apt/$pool_folder/$deb" "$pool/$deb"
done
for deb in "${site_debs[@]}"; do
    [[ -f $pool/$deb ]] || fail "$pool/$deb is missing, and its version's manifest lists it: put it back from a copy of the site"
    ln "$pool/$deb" "$work/apt/$pool_folder/"
done
for architecture in "${architectures[@]}"; do
    mkdir -p "$work/$dists/$component/binary-$architecture"
    (cd "$work/apt" && apt-ftparchive --arch "$architecture" packages pool) \
        >"$work/$dists/$component/binary-$architecture/Packages"
    gzip -9nk "$work/$dists/$component/binary-$architecture/Packages"
done
fields=("Origin=$program" "Label=$program" "Suite=$suite" "Codename=$suite"
    "Architectures=${architectures[*]}" "Components=$component" "Description=$summary"
    "Date=$(date_of "$newest_epoch" '+%a, %d %b %Y %H:%M:%S UTC')")
# By hash, a client that read a Release finds its indices whatever is
# published after it.
apt-ftparchive -o APT::FTPArchive::DoByHash=true "${fields[@]/#/-oAPT::FTPArchive::Release::}" \
    release "$work/$dists" >"$work/Release"
mv "$work/Release" "$work/$dists/Release"
if [[ -n $key ]]; then
    python_release publish sign-index "$work/$dists/Release" --gpg-key "$key" --clear "$work/$dists/InRelease" \
        --detached "$work/$dists/Release.gpg"
fi
# The indices by hash of the publishes before, which a client that read
# their Release still fetches: each one made again is the same, and the
# current ones are made the newest; of the others, those of the last few
# publishes stay.
by_hash=$(cd "$work" && find "$dists" -path '*/by-hash/*' -type f | sort)
mapfile -t by_hash <<<"$by_hash"
for file in "${by_hash[@]}"; do
    if [[ -e $site/$file ]]; then
        same "$work/$file" "$site/$file" ||
            fail "$site/$file is published already, with other files: a published file never changes"
    fi
done
if [[ -d $site/$dists ]]; then
    (cd "$site/$dists" && find . -path '*/by-hash/*' -type f -print0) |
        (cd "$site/$dists" && xargs -0 -r cp -p -n --parents -t "$work/$dists")
fi
for file in "${by_hash[@]}"; do touch "$work/$file"; done
while read -r folder; do
    current=$(printf '%s\n' "${by_hash[@]}" | grep -cF "${folder#"$work/"}/" || true)
    find "$folder" -maxdepth 1 -type f -printf '%T@ %p\n' | sort -rn | tail -n +$((current * (keep + 1) + 1)) |
        cut -d ' ' -f 2- | xargs -r -d '\n' rm -f --
done < <(find "$work/$dists" -path '*/by-hash/*' -type d)
cat >"$work/$name.sources" <<EOF
Types: deb
URIs: $url/apt
Suites: $suite
Components: $component
Signed-By: /etc/apt/keyrings/$name.asc
EOF
immutable "$work/$name.sources" "$site/apt/$name.sources"

# rpm: every version's RPMs, each file dated by its release, as is the
# metadata; rpm reads a package's file time into it, which faketime would
# fake too. createrepo_c replaces the whole repodata folder it writes: it
# writes into a copy, which keeps the files of earlier publishes.
mkdir -p "$work/rpm/packages" "$work/rpm/metadata/repodata"
for rpm in "${rpms[@]}"; do
    staged=$work/rpm/packages/$rpm
    cp "$work/$version/$rpm" "$staged"
    touch -d "@$epoch" "$staged"
    immutable "$staged" "$site/rpm/$rpm"
done
for rpm in "${site_rpms[@]}"; do
    [[ -f $site/rpm/$rpm ]] || fail "$site/rpm/$rpm is missing, and its version's manifest lists it: put it back from a copy of the site"
    ln "$site/rpm/$rpm" "$work/rpm/packages/"
done
if [[ -d $site/rpm/repodata ]]; then
    cp -r "$site/rpm/repodata/." "$work/rpm/metadata/repodata"
fi
# gzip, whatever createrepo_c's default (Debian 13's is zstd): the same
# metadata from either, and readable by every dnf.
NO_FAKE_STAT=1 createrepo_c --quiet --no-database --general-compress-type=gz --retain-old-md "$keep" \
    --revision "$newest_epoch" \
    --set-timestamp-to-revision --outputdir "$work/rpm/metadata" "$work/rpm/packages"
metadata=$work/rpm/metadata/repodata
if [[ -n $key ]]; then
    python_release publish sign-index "$metadata/repomd.xml" --gpg-key "$key" --detached "$metadata/repomd.xml.asc"
fi
for file in "$metadata"/*; do
    if [[ $file != */repomd.xml* && -e $site/rpm/repodata/${file##*/} ]]; then
        same "$file" "$site/rpm/repodata/${file##*/}" ||
            fail "$site/rpm/repodata/${file##*/} is published already, with other files: a published file never changes"
    fi
done
cat >"$work/$name.repo" <<EOF
[$name]
name=$program
baseurl=$url/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$url/$name.asc
metadata_expire=$metadata_expire
EOF
immutable "$work/$name.repo" "$site/rpm/$name.repo"

# winget, a folder for each version as its community repository keeps them,
# and Scoop, whose manifest names the newest version and is read again from
# its address on every update (python3 -m release manifests).
newest=$(printf '%s\n' "${published_versions[@]}" "$version" | sort -V | tail -n 1)
scoop=()
[[ $newest == "$version" ]] && scoop=(--scoop)
python_release manifests "$work/$version" "$work" --url "$url" "${scoop[@]}"
immutable "$work/$winget" "$site/$winget"

# The pages of the site as it will be: what it holds, with each file that
# this publish adds where it will be. They render Markdown with Debian's
# python3-markdown.
adding=()
for ((i = 0; i < ${#new[@]}; i += 2)); do adding+=(--adding "${new[i]}" "${new[i + 1]}"); done
[[ ! -e $work/scoop/$name.json ]] || adding+=(--adding "$work/scoop/$name.json" "$site/scoop/$name.json")
mkdir "$work/pages"
PYTHONPATH="$here" /usr/bin/python3 -m release pages --output "$work/pages" --address "$url" "${adding[@]}" "$site" >/dev/null

# Both halves of each signed pointer, apt's Release with its signatures
# and the plain Packages it lists, and repomd.xml with its signature, go
# in together: each in a folder named by its content, beside the link
# that clients read through, then the link swapped over in one rename.
pointing=()
point() { # point STAGED LINK FILE: the folder STAGED to be what LINK names, named by FILE's content
    local folder
    folder=${2##*/}.$(sha256sum "$3" | cut -c 1-16)
    [[ $(readlink "$2" 2>/dev/null) != "$folder" ]] || return 0
    pointing+=("$folder" "$2")
    if [[ -e ${2%/*}/$folder ]] && ! same "$1" "${2%/*}/$folder"; then
        # One that a run that stopped left half made, and no link names.
        rm -rf "${2:?}.${folder##*.}"
    fi
    [[ -e ${2%/*}/$folder ]] || new+=("$1" "${2%/*}/$folder")
}
point "$work/$dists" "$site/$dists" "$work/$dists/Release"
point "$metadata" "$site/rpm/repodata" "$metadata/repomd.xml"

# Nothing of the site has changed so far. The files that never change:
# NEW holds, in pairs, each staged one and where it goes.
for ((i = 0; i < ${#new[@]}; i += 2)); do
    mkdir -p "$(dirname "${new[i + 1]}")"
    mv -T "${new[i]}" "${new[i + 1]}"
done
# Then what is current, each by one rename: the two links (the first
# publish into a site whose pointers were folders swaps each folder with
# its link), Scoop's manifest; the front page, and every file beside it
# that the page writer wrote.
for ((i = 0; i < ${#pointing[@]}; i += 2)); do
    link=$work/link-$i
    ln -s "${pointing[i]}" "$link"
    if [[ -d ${pointing[i + 1]} && ! -L ${pointing[i + 1]} ]]; then
        python_release publish exchange "$link" "${pointing[i + 1]}"
    else
        mv -T "$link" "${pointing[i + 1]}"
    fi
done
if [[ -e $work/scoop/$name.json ]]; then
    mkdir -p "$site/scoop"
    mv -f -t "$site/scoop" "$work/scoop/$name.json"
fi
# The front page last, so that what it links to is in place.
mv "$work/pages/index.html" "$work/index.html"
mv -f -t "$site" "$work/pages"/*
mv -f -t "$site" "$work/index.html"

# The folders of the pointers that no client can still want: all but the
# current one and those of the last few publishes.
for ((i = 0; i < ${#pointing[@]}; i += 2)); do
    link=${pointing[i + 1]}
    find "${link%/*}" -mindepth 1 -maxdepth 1 -type d -name "${link##*/}.*" -printf '%T@ %p\n' | sort -rn |
        { grep -vF " ${link%/*}/${pointing[i]}" || true; } | tail -n +$((keep + 1)) | cut -d ' ' -f 2- | xargs -r -d '\n' rm -rf --
done
echo "published $version in $site (newest: $newest)"
