#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Proves that check_release.sh refuses a tampered release: each case is a
# copy of the signed set and its site (build/release-set, build/release-repo)
# with one fault in it, made consistent again wherever one who holds the key
# could (a bill of materials written again, the provenance made again,
# SHA256SUMS summed and signed again), so that the check must find the fault
# itself, and name it.
#
# With an Authenticode certificate and a minisign key, as the release was
# made with, their signatures are tampered with too.
#
# usage: TEMPERATURE_REPORT_SIGNING_KEY=<fingerprint> packaging/test_check_release.sh
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/.." && pwd)
key=${TEMPERATURE_REPORT_SIGNING_KEY:?the set to tamper with is a signed one: name its key}
release=$source/build/release-set
work=$source/build/release-work
declared() { PYTHONPATH="$source/packaging" /usr/bin/python3 -m release declaration "$@"; }
version=$(declared version)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A value that a build gave CPack, as CMake reads CPack's configuration.
# shellcheck disable=SC2016 # CMake's variables, for CMake to expand
printf '%s\n' 'include("${config}")' 'message(NOTICE "${${variable}}")' >"$scratch/value.cmake"
cpack_value() { # cpack_value BUILD VARIABLE
    cmake -D "config=$work/$1/CPackConfig.cmake" -D "variable=$2" -P "$scratch/value.cmake" 2>&1
}

copy() { # copy CASE: a copy of the set and its site, whose set folder it prints
    mkdir "$scratch/$1"
    cp -a "$release" "$scratch/$1/release-set"
    cp -a "$release/../release-repo" "$scratch/$1/release-repo"
    echo "$scratch/$1/release-set"
}
program=$(declared get program)
# Summed and signed as the release does it.
sign() { PYTHONPATH="$source/packaging" /usr/bin/python3 -m release sign "$@"; }
minisign_sign() { # minisign_sign SET KEY: SHA256SUMS.minisig by KEY, as the release makes it
    sign "$1" --minisign-key "$2"
}
sign_again() { # sign_again SET: the manifest's files, the provenance, SHA256SUMS and its signatures, for what the set holds now
    PYTHONPATH="$source/packaging" /usr/bin/python3 -m release manifest refresh "$1" "$version"
    local provenance_key=()
    [[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]] && provenance_key=(--minisign-key "$TEMPERATURE_REPORT_MINISIGN_KEY")
    PYTHONPATH="$source/packaging" /usr/bin/python3 -m release provenance refresh "$1" "${provenance_key[@]}"
    sum_again "$1"
}
sum_again() { # sum_again SET: SHA256SUMS and its signatures, for what the set holds now
    local minisign=()
    [[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]] && minisign=(--minisign-key "$TEMPERATURE_REPORT_MINISIGN_KEY")
    sign "$1" --gpg-key "$key" "${minisign[@]}"
}
# The x86-64 tarball, unpacked into FOLDER, and packed again from it.
tarball=$(declared name tarball "$version" --processor amd64)
top=${tarball%.tar.gz}
unpack() { mkdir "$2" && tar -xzf "$1/$tarball" -C "$2"; }
pack() { tar -czf "$1/$tarball" -C "$2" "$top"; }
bill() { # bill BUILD PROGRAM ARCHIVE BILL CYCLONEDX: the bills of materials, written again as the release writes them
    PYTHONPATH="$source/packaging" /usr/bin/python3 -m release bom --map "$work/$1/$2.map" --archive "$3" --version "$version" \
        --epoch "$(cpack_value "$1" CPACK_TEMPERATURE_REPORT_RELEASE_EPOCH)" \
        --release-url "$(cpack_value "$1" CPACK_TEMPERATURE_REPORT_RELEASE_URL)" \
        --homepage "$(cpack_value "$1" CPACK_PACKAGE_HOMEPAGE_URL)" \
        --notices "$(cpack_value "$1" CPACK_TEMPERATURE_REPORT_NOTICES)" --output "$4" --cyclonedx "$5"
}
bill_of_materials() { # bill_of_materials SET: the tarball's
    bill x86_64-linux-gnu "$program" "$1/$tarball" "$1/$(declared name bom-tarball "$version" --processor amd64)" \
        "$1/$(declared name cyclonedx-tarball "$version" --processor amd64)"
}

symlink=$(copy symlink)
unpack "$symlink" "$scratch/symlink/tree"
ln -s "bin/$program" "$scratch/symlink/tree/$top/$program"
pack "$symlink" "$scratch/symlink/tree"
bill_of_materials "$symlink"
sign_again "$symlink"

byte=$(copy byte)
unpack "$byte" "$scratch/byte/tree"
byte_program=$scratch/byte/tree/$top/bin/$program
printf '\x5a' | dd of="$byte_program" bs=1 seek=$(($(wc -c <"$byte_program") / 2)) conv=notrunc status=none
pack "$byte" "$scratch/byte/tree"
sign_again "$byte"

component=$(copy component)
/usr/bin/python3 - "$component/$(declared name bom-tarball "$version" --processor amd64)" <<'EOF'
import json, sys
with open(sys.argv[1]) as stream:
    document = json.load(stream)
gone = next(p["SPDXID"] for p in document["packages"] if p["name"] == "musl")
document["packages"] = [p for p in document["packages"] if p["SPDXID"] != gone]
document["relationships"] = [r for r in document["relationships"] if gone not in r.values()]
with open(sys.argv[1], "w") as stream:
    json.dump(document, stream, indent=2)
EOF
sign_again "$component"

unsigned=$(copy unsigned-rpm)
rpmsign --delsign "$unsigned/$(declared name rpm "$version" --processor amd64)" >/dev/null
sign_again "$unsigned"

# The MSI with its Authenticode signature taken off, its bill of materials
# written again.
# The Windows processor of the MSI, the one with an MSI architecture.
read -r msi_triplet msi_architecture < <(declared windows-processors triplet architecture msi_architecture |
    awk -F'\t' '$3 != "-" { print $1, $2 }')
msi=$(declared name msi "$version" --windows "$msi_architecture")
if [[ -n ${TEMPERATURE_REPORT_AUTHENTICODE_CERTS:-} ]]; then
    msi_unsigned=$(copy msi-unsigned)
    osslsigncode remove-signature -in "$msi_unsigned/$msi" -out "$scratch/unsigned.msi" >/dev/null
    mv "$scratch/unsigned.msi" "$msi_unsigned/$msi"
    bill "$msi_triplet" "$program.exe" "$msi_unsigned/$msi" \
        "$msi_unsigned/$(declared name bom-msi "$version" --windows "$msi_architecture")" \
        "$msi_unsigned/$(declared name cyclonedx-msi "$version" --windows "$msi_architecture")"
    sign_again "$msi_unsigned"
fi

# SHA256SUMS.minisig made by another minisign key.
if [[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]]; then
    other_minisign=$(copy other-minisign)
    minisign -G -W -p "$scratch/other.pub" -s "$scratch/other.key" >/dev/null
    minisign_sign "$other_minisign" "$scratch/other.key"
fi

# The tarball of an architecture that ships another's program (armhf,
# armel's) with a program of its own: one that runs as well, with a byte
# added at its end.
read -r shipping shipped < <(declared processors debian program_of | awk -F '\t' '$2 != "-" { print $1, $2; exit }')
shipped_build=$(declared processors debian triplet | awk -F '\t' -v shipped="$shipped" '$1 == shipped { print $2 }')
another=$(copy another-program)
shipping_tarball=$(declared name tarball "$version" --processor "$shipping")
mkdir "$scratch/another-program/tree"
tar -xzf "$another/$shipping_tarball" -C "$scratch/another-program/tree"
echo >>"$scratch/another-program/tree/${shipping_tarball%.tar.gz}/bin/$program"
tar -czf "$another/$shipping_tarball" -C "$scratch/another-program/tree" "${shipping_tarball%.tar.gz}"
bill "$shipped_build" "$program" "$another/$shipping_tarball" \
    "$another/$(declared name bom-tarball "$version" --processor "$shipping")" \
    "$another/$(declared name cyclonedx-tarball "$version" --processor "$shipping")"
sign_again "$another"

# The second Windows processor's ZIP (ARM64's) holding the first one's
# program (x64's), its bill of materials written again from the first
# program's map.
{ IFS=$'\t' read -r first first_build && IFS=$'\t' read -r second _; } < <(declared windows-processors architecture triplet)
first_zip=$(declared name zip "$version" --windows "$first")
second_zip=$(declared name zip "$version" --windows "$second")
swapped=$(copy swapped-windows)
/usr/bin/python3 - "$swapped/$first_zip" "$swapped/$second_zip" <<'EOF_PYTHON'
import sys, zipfile
first, second = sys.argv[1:]
program = zipfile.ZipFile(first).read(next(n for n in zipfile.ZipFile(first).namelist() if n.endswith(".exe")))
with zipfile.ZipFile(second) as archive:
    members = [(info, archive.read(info)) for info in archive.infolist()]
with zipfile.ZipFile(second, "w", zipfile.ZIP_DEFLATED) as archive:
    for info, data in members:
        archive.writestr(info, program if info.filename.endswith(".exe") else data)
EOF_PYTHON
bill "$first_build" "$program.exe" "$swapped/$second_zip" \
    "$swapped/$(declared name bom-zip "$version" --windows "$second")" \
    "$swapped/$(declared name cyclonedx-zip "$version" --windows "$second")"
sign_again "$swapped"

# A CycloneDX document that its schema refuses (a component of no type it
# names), and one that says another version of musl than its SPDX document.
cyclonedx=$(declared name cyclonedx-tarball "$version" --processor amd64)
cyclonedx_edit() { # cyclonedx_edit SET FIELD VALUE: musl's FIELD set to VALUE
    /usr/bin/python3 - "$1/$cyclonedx" "$2" "$3" <<'EOF'
import json, sys
path, field, value = sys.argv[1:]
with open(path) as stream:
    document = json.load(stream)
(musl,) = [c for c in document["components"] if c["name"] == "musl"]
musl[field] = value
with open(path, "w") as stream:
    json.dump(document, stream, indent=2)
EOF
}
cyclonedx_type=$(copy cyclonedx-type)
cyclonedx_edit "$cyclonedx_type" type lib
sign_again "$cyclonedx_type"
cyclonedx_version=$(copy cyclonedx-version)
cyclonedx_edit "$cyclonedx_version" version 1.2.4
sign_again "$cyclonedx_version"

# The provenance with one subject's digest changed, with one subject taken
# out, and naming another commit, each signed again by the minisign key; and
# with one byte of its statement changed, its signature left as it was.
provenance=$(declared name provenance "$version")
provenance_edit() { # provenance_edit SET CHANGE [KEY]: CHANGE the statement, signed again with KEY
    /usr/bin/python3 - "$source/packaging" "$1/$provenance" "$2" "${3:-}" <<'EOF'
import base64, json, sys
sys.path.insert(0, sys.argv[1])
from release import provenance
path, change, key = sys.argv[2:]
with open(path) as stream:
    envelope = json.load(stream)
payload = base64.b64decode(envelope["payload"])
statement = json.loads(payload)
if change == "digest":
    digest = statement["subject"][0]["digest"]
    digest["sha256"] = ("0" if digest["sha256"][0] != "0" else "1") + digest["sha256"][1:]
elif change == "subject":
    del statement["subject"][0]
elif change == "commit":
    statement["predicate"]["buildDefinition"]["externalParameters"]["source"]["commit"] = "0" * 40
if change == "byte":
    # The epoch a second off: still JSON, and a statement that parses.
    epoch = b'"epoch": %d' % statement["predicate"]["buildDefinition"]["internalParameters"]["epoch"]
    payload = payload.replace(epoch, epoch[:-1] + bytes([epoch[-1] ^ 1]))
else:
    payload = json.dumps(statement, sort_keys=True).encode()
envelope["payload"] = base64.b64encode(payload).decode()
if key:
    signature, keyid = provenance.minisign_sign(provenance.pae(payload), key, None)
    envelope["signatures"] = [{"keyid": keyid, "sig": base64.b64encode(signature).decode()}]
with open(path, "w") as stream:
    stream.write(json.dumps(envelope, sort_keys=True) + "\n")
EOF
}
if [[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]]; then
    provenance_digest=$(copy provenance-digest)
    provenance_edit "$provenance_digest" digest "$TEMPERATURE_REPORT_MINISIGN_KEY"
    sum_again "$provenance_digest"
    provenance_subject=$(copy provenance-subject)
    provenance_edit "$provenance_subject" subject "$TEMPERATURE_REPORT_MINISIGN_KEY"
    sum_again "$provenance_subject"
    provenance_byte=$(copy provenance-byte)
    provenance_edit "$provenance_byte" byte
    sum_again "$provenance_byte"
    provenance_commit=$(copy provenance-commit)
    provenance_edit "$provenance_commit" commit "$TEMPERATURE_REPORT_MINISIGN_KEY"
    sum_again "$provenance_commit"
fi

# The manifest, signed again as it is, with an entry that no longer names its
# file as release.json names the file of its kind, version and processor:
# each case LABEL|PYTHON (on m, the manifest, and e, its entry of the
# x86-64 .deb)|MESSAGE.
manifest_edit() { # manifest_edit SET PYTHON
    /usr/bin/python3 - "$1/$(declared name manifest "$version")" "$(declared name deb "$version" --processor amd64)" \
        "$2" <<'EOF_PYTHON'
import json, sys
path, name, change = sys.argv[1:]
with open(path) as stream:
    m = json.load(stream)
(e,) = [entry for entry in m["files"] if entry["name"] == name]
exec(change)
with open(path, "w") as stream:
    json.dump(m, stream, indent=2)
EOF_PYTHON
}
renamed=(
    "a .deb whose entry is of another processor|e['processor'] = e['architecture'] = 'arm64'|where release.json names the deb of arm64"
    "a .deb whose entry is of no processor|e['processor'] = e['architecture'] = 'sparc64'|which no processor of release.json is for a deb"
    "a .deb whose entry is a tarball's|e['kind'] = 'tarball'|which no processor of release.json is for a tarball"
    "a bill of materials of another archive|(b,) = [f for f in m['files'] if f.get('of', '').endswith('x86_64-linux-musl.tar.gz') and f['kind'] == 'bom']; b['of'] = b['of'].replace('x86_64', 'i686'); b['processor'] = 'i686-linux-musl'; b['architecture'] = 'i386'|where release.json names the bom of i686-linux-musl"
)
declare -A renamed_set renamed_message
for index in "${!renamed[@]}"; do
    IFS='|' read -r label change message <<<"${renamed[index]}"
    renamed_set[$label]=$(copy "renamed-$index")
    renamed_message[$label]=$message
    manifest_edit "${renamed_set[$label]}" "$change"
    sum_again "${renamed_set[$label]}"
done

release_file=$(copy release-file)
sed -i 's/^Description: .*/Description: another program/' \
    "$release_file/../release-repo/apt/dists/$(declared get channels.apt.suite)/Release"

failed=0
refused() { # refused CASE SET MESSAGE
    local log=$scratch/$1.log
    if "$source/packaging/check_release.sh" "$2" >"$log" 2>&1; then
        echo "FAIL $1: check_release.sh passed it"
        failed=1
    elif grep -q -- "$3" "$log"; then
        echo "ok   $1: $(grep -m 1 -- "$3" "$log")"
    else
        echo "FAIL $1: refused, but not for '$3': $(tail -n 3 "$log")"
        failed=1
    fi
}
refused "a symlink in a tarball" "$symlink" "does not hold the files it should"
refused "a byte of a program changed" "$byte" "checksums are not those of the file in the archive"
refused "a component taken out of a bill of materials" "$component" "the program links \['libgcc'\]"
refused "an RPM unsigned" "$unsigned" "is not signed by the project's key"
refused "$shipping's program not $shipped's" "$another" "$shipping_tarball holds another program than"
refused "the $second ZIP holding the $first program" "$swapped" "compiler-rt"
refused "a Release file changed" "$release_file" "Release.gpg is not a good signature"
refused "a CycloneDX component of no type" "$cyclonedx_type" "$cyclonedx: not a valid CycloneDX document"
refused "a CycloneDX document's musl of another version" "$cyclonedx_version" \
    "$cyclonedx: its libraries are not the SPDX document's"
if [[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]]; then
    # Each refused by docs/release.md's lines themselves: sha256sum, diff, openssl.
    refused "a subject's digest changed in the provenance" "$provenance_digest" \
        "computed checksum did NOT match"
    refused "a subject taken out of the provenance" "$provenance_subject" "^< temperature-report"
    refused "a byte of the provenance's statement changed" "$provenance_byte" "Signature Verification Failure"
    # And the rest of the statement by provenance.py.
    refused "the provenance naming another commit" "$provenance_commit" "its source and command are not"
fi
for label in "${!renamed_set[@]}"; do
    refused "$label" "${renamed_set[$label]}" "${renamed_message[$label]}"
done
if [[ -n ${TEMPERATURE_REPORT_AUTHENTICODE_CERTS:-} ]]; then
    refused "the MSI unsigned" "$msi_unsigned" "$msi is not Authenticode-signed by the given certificate"
fi
if [[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]]; then
    refused "SHA256SUMS.minisig by another key" "$other_minisign" \
        "SHA256SUMS.minisig: not a good signature of SHA256SUMS by"
fi
exit $failed
