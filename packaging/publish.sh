#!/usr/bin/env bash
# Adds a release set (build/release-set) to a published site folder, keeping
# every version published there before, laid out as the README's addresses
# say: the set in SITE/<version>/, an apt repository of every version's
# Debian packages in SITE/apt/ (a pool indexed by apt-ftparchive), a dnf
# repository of every version's RPMs in SITE/rpm/ (createrepo_c), winget's
# three manifests of each version in SITE/winget/<version>/, Scoop's
# manifest of the newest in SITE/scoop/, and the public key as
# SITE/temperature-report.asc, minisign's as SITE/temperature-report.pub;
# and the pages (site/page.py): the front page, SITE/index.html, a page of
# each version, SITE/<version>.html, the changelog, the feed and the
# stylesheet. A version already published is left alone if
# its files are the same, and refused if they are not.
#
# Every fact of the repositories and manifests comes from the set itself:
# the version, summary and home page from its Debian packages, the licence,
# the notes and the date (the entry of CHANGELOG.md) from its RPMs, the
# copyright from the ZIP's LICENSE, the release address from the ZIP's bill
# of materials, unless TEMPERATURE_REPORT_RELEASE_URL says where the site is
# served instead. The front page reads the changelog, the README and
# targets.txt of the tree that holds this script, the one of the version
# being published.
#
# When TEMPERATURE_REPORT_SIGNING_KEY names a key (its fingerprint) in the
# keyring of GNUPGHOME, the apt repository (InRelease and Release.gpg) and
# repomd.xml (repomd.xml.asc) are signed and the public key is exported;
# the RPMs are the set's, which the release signed. A site signed by
# another key is refused, and so is a signed site without a key. Unsigned,
# the site is the same on every run: its indices are dated by the release
# published last.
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
key=${TEMPERATURE_REPORT_SIGNING_KEY:-}
name=temperature-report
suite=temperature-report
fail() {
    echo "publish.sh: $*" >&2
    exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
debs=("$release"/*.deb)
rpms=("$release"/*.rpm)
zips=("$release/$name"-*-win64.zip)
shopt -u nullglob
((${#debs[@]} > 0 && ${#rpms[@]} > 0 && ${#zips[@]} == 1)) ||
    fail "$release: want .debs, RPMs and one Windows ZIP"
zip=${zips[0]}
mapfile -t versions < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Version; done | sort -u)
((${#versions[@]} == 1)) || fail "$release: Debian packages of versions ${versions[*]}, not one"
version=${versions[0]}
summary=$(dpkg-deb -f "${debs[0]}" Description | sed -n 1p)
homepage=$(dpkg-deb -f "${debs[0]}" Homepage)
licence=$(rpm -qp --nosignature --qf '%{LICENSE}' "${rpms[0]}")
epoch=$(rpm -qp --nosignature --qf '%{BUILDTIME}' "${rpms[0]}")
notes=$(rpm -qp --nosignature --qf '%{CHANGELOGTEXT}' "${rpms[0]}")
description=$(rpm -qp --nosignature --qf '%{DESCRIPTION}' "${rpms[0]}")

# The site's front page, written anew from every version that it holds and
# from this tree's changelog and README.
# It renders Markdown with Debian's python3-markdown.
front_page() { /usr/bin/python3 "$(dirname "$0")/site/page.py" "$site"; }
# A version's folder is the last thing published of it: a run that stopped
# before it is run again whole, and one that stopped after it only writes
# the front page again.
if [[ -e $site/$version ]]; then
    if diff -r "$release" "$site/$version" >/dev/null; then
        front_page
        echo "$version is published in $site already, the same files"
        exit 0
    fi
    fail "$version is published in $site already, with other files: a version is published once"
fi
if [[ -z $key && -e $site/$name.asc ]]; then
    fail "$site is signed: name its key in TEMPERATURE_REPORT_SIGNING_KEY to publish there"
fi
if [[ -n $key ]]; then
    # gpg names a key that it does not hold as an error of its own.
    gpg --batch --armor --export "$key" >"$scratch/$name.asc"
    [[ -s $scratch/$name.asc ]] || fail "no public key $key in the keyring"
    if [[ -e $site/$name.asc ]] && ! cmp -s "$scratch/$name.asc" "$site/$name.asc"; then
        fail "$site is signed by another key than $key"
    fi
    cp "$scratch/$name.asc" "$site/$name.asc"
fi
# minisign's public key, which checks the set's SHA256SUMS.minisig, beside
# the OpenPGP key and held to it in the same way.
minisign_key=${TEMPERATURE_REPORT_MINISIGN_KEY:-}
if [[ -z $minisign_key && -e $site/$name.pub ]]; then
    fail "$site is signed with minisign: name its key in TEMPERATURE_REPORT_MINISIGN_KEY to publish there"
fi
if [[ -n $minisign_key ]]; then
    minisign -R -s "$minisign_key" -p "$scratch/$name.pub" \
        <"${TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE:-/dev/null}" >/dev/null
    if [[ -e $site/$name.pub ]] && ! cmp -s "$scratch/$name.pub" "$site/$name.pub"; then
        fail "$site is signed by another minisign key than $minisign_key"
    fi
    cp "$scratch/$name.pub" "$site/$name.pub"
fi
url=${TEMPERATURE_REPORT_RELEASE_URL:-$(python3 -c '
import json, sys
document = json.load(open(sys.argv[1]))
location = next(p["downloadLocation"] for p in document["packages"] if "packageFileName" in p)
print(location.rsplit("/", 2)[0])' "$release/$(basename "$zip" .zip).spdx.json")}
url=${url%/}
date_of() { date -u -d "@$1" "$2"; }

# apt: a suite of our own name, so that a user's pinning of Debian's
# "stable" does not take it in; every version in one pool.
pool=$site/apt/pool/main/${name:0:1}/$name
mkdir -p "$pool"
cp "${debs[@]}" "$pool/"
dists=$site/apt/dists/$suite
rm -rf "$dists"
mapfile -t architectures < <(cd "$pool" && for deb in *.deb; do dpkg-deb -f "$deb" Architecture; done | sort -u)
for architecture in "${architectures[@]}"; do
    mkdir -p "$dists/main/binary-$architecture"
    (cd "$site/apt" && apt-ftparchive --arch "$architecture" packages pool) \
        >"$dists/main/binary-$architecture/Packages"
    gzip -9nk "$dists/main/binary-$architecture/Packages"
done
fields=(Origin=temperature_report Label=temperature_report "Suite=$suite" "Codename=$suite"
    "Architectures=${architectures[*]}" Components=main "Description=$summary"
    "Date=$(date_of "$epoch" '+%a, %d %b %Y %H:%M:%S UTC')")
apt-ftparchive "${fields[@]/#/-oAPT::FTPArchive::Release::}" release "$dists" >"$scratch/Release"
mv "$scratch/Release" "$dists/Release"
if [[ -n $key ]]; then
    gpg --batch --yes --local-user "$key" --clearsign --output "$dists/InRelease" "$dists/Release"
    gpg --batch --yes --local-user "$key" --armor --detach-sign --output "$dists/Release.gpg" \
        "$dists/Release"
fi
cat >"$site/apt/$name.sources" <<EOF
Types: deb
URIs: $url/apt
Suites: $suite
Components: main
Signed-By: /etc/apt/keyrings/$name.asc
EOF

# rpm: every version's RPMs, each file dated by its release, as is the
# metadata; rpm reads a package's file time into it, which faketime would
# fake too.
mkdir -p "$site/rpm"
for rpm in "${rpms[@]}"; do
    cp "$rpm" "$site/rpm/"
    touch -d "@$epoch" "$site/rpm/$(basename "$rpm")"
done
rm -rf "$site/rpm/repodata"
NO_FAKE_STAT=1 createrepo_c --quiet --no-database --revision "$epoch" --set-timestamp-to-revision "$site/rpm"
if [[ -n $key ]]; then
    gpg --batch --yes --local-user "$key" --armor --detach-sign \
        --output "$site/rpm/repodata/repomd.xml.asc" "$site/rpm/repodata/repomd.xml"
fi
# A new release reaches a user within a day, not dnf's default two.
cat >"$site/rpm/$name.repo" <<EOF
[$name]
name=temperature_report
baseurl=$url/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$url/$name.asc
metadata_expire=1d
EOF

# winget, a folder for each version as its community repository keeps them,
# and Scoop, whose manifest names the newest version and is read again from
# its address on every update (manifests.py).
newest=$(cd "$site/winget" 2>/dev/null && printf '%s\n' * "$version" | sort -V | tail -n 1 || echo "$version")
scoop=()
[[ $newest == "$version" ]] && scoop=(--scoop)
python3 "$(dirname "$0")/manifests.py" "$release" "$site" --url "$url" --version "$version" \
    --summary "$summary" --description "$description" --homepage "$homepage" --licence "$licence" \
    --notes "$notes" --date "$(date_of "$epoch" +%F)" "${scoop[@]}"
rm -rf "${site:?}/.$version.new"
cp -r "$release" "$site/.$version.new"
mv "$site/.$version.new" "$site/$version"
front_page
echo "published $version in $site (newest: $newest)"
