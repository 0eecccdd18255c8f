#!/usr/bin/env bash
# Makes, from a release set, what keeps users current: an apt repository of
# its Debian packages (apt/, by reprepro), a dnf repository of its RPMs
# (rpm/, by createrepo_c), winget's three manifests of the Windows ZIP
# (winget/) and Scoop's (scoop/). Every URL is below
# TEMPERATURE_REPORT_RELEASE_URL, where the release set is published in a
# folder for each version (URL/1.0.0/...), the repositories in apt/ and rpm/,
# the manifests in winget/ and scoop/, and the public key as
# temperature-report.asc.
#
# When TEMPERATURE_REPORT_SIGNING_KEY names a key (its fingerprint) in the
# keyring of GNUPGHOME, the apt repository is signed (InRelease and
# Release.gpg), every RPM (a copy: the set is not touched) and repomd.xml
# (repomd.xml.asc), and the public key is exported beside them. Without a
# key the output is unsigned and the same on every run: the repositories'
# dates are the release's (SOURCE_DATE_EPOCH, or else the RPMs' build time).
# A signed output is not: each signature carries the time it was made.
#
# usage: repositories.sh RELEASE_SET OUTPUT
set -euo pipefail
export LC_ALL=C
# The modes of what is published, whatever the caller's umask.
umask 022
if (($# != 2)); then
    echo "usage: $0 RELEASE_SET OUTPUT" >&2
    exit 2
fi
release=$(cd "$1" && pwd)
out=$2
if [[ -e $out ]] && [[ -n $(find "$out" -maxdepth 0 -not -empty) ]]; then
    echo "$out exists and is not empty" >&2
    exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
url=${TEMPERATURE_REPORT_RELEASE_URL:-https://temperature-report.example/releases}
url=${url%/}
key=${TEMPERATURE_REPORT_SIGNING_KEY:-}
name=temperature-report
suite=temperature-report
homepage=https://temperature-report.example/
summary="Prints a fixed table of city temperatures in Celsius and Fahrenheit"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
debs=("$release"/*.deb)
rpms=("$release"/*.rpm)
zips=("$release"/"$name"-*-win64.zip)
shopt -u nullglob
if ((${#debs[@]} == 0 || ${#rpms[@]} == 0 || ${#zips[@]} != 1)); then
    echo "$release: want .debs, RPMs and one Windows ZIP" >&2
    exit 1
fi
zip=${zips[0]}
zip_name=$(basename "$zip")
version=${zip_name#"$name"-}
version=${version%-win64.zip}
epoch=${SOURCE_DATE_EPOCH:-$(rpm -qp --qf '%{BUILDTIME}' "${rpms[0]}" 2>/dev/null)}
if [[ -n $key ]]; then
    # gpg names a key that it does not hold as an error of its own.
    gpg --batch --list-secret-keys "$key" >/dev/null
    gpg --batch --armor --export "$key" >"$out/$name.asc"
fi

# apt: a suite of our own name, so that a user's pinning of Debian's
# "stable" does not take it in.
mapfile -t architectures < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Architecture; done | sort -u)
mkdir "$scratch/conf"
{
    echo "Origin: temperature_report"
    echo "Label: temperature_report"
    echo "Suite: $suite"
    echo "Codename: $suite"
    echo "Architectures: ${architectures[*]}"
    echo "Components: main"
    echo "Description: $summary"
    if [[ -n $key ]]; then
        echo "SignWith: $key"
    fi
} >"$scratch/conf/distributions"
mapfile -t sorted_debs < <(printf '%s\n' "${debs[@]}" | sort)
reprepro --silent --basedir "$scratch" --outdir "$out/apt" includedeb "$suite" "${sorted_debs[@]}"
if [[ -z $key ]]; then
    # reprepro dates Release by the clock, and has no option for another
    # date. Unsigned, nothing covers Release itself (it holds the indices'
    # checksums), so its date can be the release's. Signed, it stays the
    # signature's.
    sed -i "s/^Date: .*/Date: $(date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')/" \
        "$out/apt/dists/$suite/Release"
fi
cat >"$out/apt/$name.sources" <<EOF
Types: deb
URIs: $url/apt
Suites: $suite
Components: main
Signed-By: /etc/apt/keyrings/$name.asc
EOF

# rpm: each package dated by the release, as is the metadata; rpm reads a
# package's file time into it, which faketime would fake too.
mkdir "$out/rpm"
cp "${rpms[@]}" "$out/rpm/"
rpm_copies=("$out/rpm/"*.rpm)
if [[ -n $key ]]; then
    # Debian's rpm looks for gpg2. An RPM that the release already signed
    # with this key is left as it is (rpmsign skips an identical signature),
    # so that it stays the one that SHA256SUMS names. rpmsign warns on every
    # run without a terminal: its words are shown only when it fails.
    if ! rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $key" \
        "${rpm_copies[@]}" >"$scratch/rpmsign.log" 2>&1; then
        cat "$scratch/rpmsign.log" >&2
        exit 1
    fi
fi
touch -d "@$epoch" "${rpm_copies[@]}"
NO_FAKE_STAT=1 createrepo_c --quiet --no-database --revision "$epoch" --set-timestamp-to-revision "$out/rpm"
if [[ -n $key ]]; then
    gpg --batch --yes --local-user "$key" --armor --detach-sign \
        --output "$out/rpm/repodata/repomd.xml.asc" "$out/rpm/repodata/repomd.xml"
fi
cat >"$out/rpm/$name.repo" <<EOF
[$name]
name=temperature_report
baseurl=$url/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$url/$name.asc
EOF

# winget and Scoop: the ZIP as it is, its program by its path inside it.
sha256=$(sha256sum "$zip" | cut -d ' ' -f 1)
program=$(python3 - "$zip" <<'EOF'
import re, sys, zipfile
found = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if re.fullmatch(r"[^/]+/bin/[^/]+\.exe", n)]
if len(found) != 1:
    sys.exit(f"{sys.argv[1]}: {len(found)} programs under bin/, not one")
print(found[0])
EOF
)
top=${program%%/*}
zip_url=$url/$version/$zip_name
identifier=TemperatureReport.TemperatureReport
release_date=$(date -u -d "@$epoch" +%F)
mkdir "$out/winget"
winget_head() {
    echo "# yaml-language-server: \$schema=https://aka.ms/winget-manifest.$1.1.10.0.schema.json"
    echo "PackageIdentifier: $identifier"
    echo "PackageVersion: \"$version\""
}
{
    winget_head version
    echo "DefaultLocale: en-US"
    echo "ManifestType: version"
    echo "ManifestVersion: 1.10.0"
} >"$out/winget/$identifier.yaml"
{
    winget_head defaultLocale
    echo "PackageLocale: en-US"
    echo "Publisher: temperature_report developers"
    echo "PackageName: temperature_report"
    echo "PackageUrl: $homepage"
    echo "License: MIT"
    echo "Copyright: Copyright (c) 2026 the temperature_report developers"
    echo "ShortDescription: $summary"
    echo "Moniker: $name"
    echo "ManifestType: defaultLocale"
    echo "ManifestVersion: 1.10.0"
} >"$out/winget/$identifier.locale.en-US.yaml"
{
    winget_head installer
    echo "InstallerType: zip"
    echo "NestedInstallerType: portable"
    echo "NestedInstallerFiles:"
    # winget's paths inside an archive are Windows paths.
    echo "- RelativeFilePath: '${program//\//\\}'"
    echo "  PortableCommandAlias: temperature_report"
    echo "ReleaseDate: $release_date"
    echo "Installers:"
    echo "- Architecture: x64"
    echo "  InstallerUrl: $zip_url"
    echo "  InstallerSha256: ${sha256^^}"
    echo "ManifestType: installer"
    echo "ManifestVersion: 1.10.0"
} >"$out/winget/$identifier.installer.yaml"

mkdir "$out/scoop"
python3 - "$out/scoop/$name.json" "$version" "$summary" "$homepage" "$zip_url" "$sha256" "$top" \
    "${program#*/}" "$url" "$zip_name" <<'EOF'
import json, sys
path, version, summary, homepage, zip_url, sha256, top, program, url, zip_name = sys.argv[1:]
def by_version(text):
    return text.replace(version, "$version")
manifest = {
    "version": version,
    "description": summary,
    "homepage": homepage,
    "license": "MIT",
    "architecture": {"64bit": {"url": zip_url, "hash": sha256, "extract_dir": top}},
    "bin": program.replace("/", "\\"),
    # The manifest as published says which version is the newest.
    "checkver": {"url": f"{url}/scoop/temperature-report.json", "jsonpath": "$.version"},
    "autoupdate": {
        "architecture": {"64bit": {"url": by_version(zip_url), "extract_dir": by_version(top)}},
        "hash": {"url": "$baseurl/SHA256SUMS"},
    },
}
with open(path, "w", encoding="utf-8") as stream:
    json.dump(manifest, stream, indent=4)
    stream.write("\n")
EOF
echo "repositories and manifests of $version: $out"
