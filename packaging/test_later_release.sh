#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# A release and the next one, as users get them: the signed set that
# python3 -m release make made (build/release-set) published into a site
# (build/release-work/site), published again (nothing changes) and refused
# with other files of the same version; then a later version made from a
# clone of the commit, its version raised and its changelog's entry dated
# today, signed by the same key; check_repositories.sh adds the site as
# docs/install.md does and upgrades to it, Scoop's manifest is followed to
# it, check_msi.sh installs the MSI under Wine and upgrades it to the later
# one, and the site's pages of both versions are checked in a browser
# (packaging/site/check_page.sh, its screenshots kept in
# build/release-work/page-screenshots). The Debian system of apt's trial
# is kept in build/release-work/check-roots. The published schemas are read
# from TEMPERATURE_REPORT_SCHEMAS, by default ../shared/schemas.
#
# usage: TEMPERATURE_REPORT_SIGNING_KEY=<fingerprint> packaging/test_later_release.sh
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/.." && pwd)
: "${TEMPERATURE_REPORT_SIGNING_KEY:?the set to publish is a signed one: name its key}"
release=$source/build/release-set
schemas=${TEMPERATURE_REPORT_SCHEMAS:-$source/../shared/schemas}
# Debian's own Python, for its modules, whatever python3 is first on PATH.
python=/usr/bin/python3
roots=$source/build/release-work/check-roots
report=$source/src/report.txt
declared() { PYTHONPATH="$source/packaging" "$python" -m release declaration "$@"; }
version=$(declared version)
# The name of the set's file of a kind, as the release names it.
named() { # named KIND [ARCHITECTURE]
    declared name "$1" "$version" ${2:+--processor "$2"}
}
# The same of a Windows file.
windows_named() { # windows_named KIND ARCHITECTURE [VERSION]
    declared name "$1" "${3:-$version}" --windows "$2"
}
windows_architectures=()
msi_architecture=
while IFS=$'\t' read -r architecture msi_of; do
    windows_architectures+=("$architecture")
    [[ $msi_of == - ]] || msi_architecture=$architecture
done < <(declared windows-processors architecture msi_architecture)
msi=$(windows_named msi "$msi_architecture")
minisigned=false
[[ -n ${TEMPERATURE_REPORT_MINISIGN_KEY:-} ]] && minisigned=true
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" && rm -rf "$scratch"' EXIT
step() { echo "--- $*"; }
fail() {
    echo "FAIL $*" >&2
    exit 1
}
# SHA256SUMS and its signatures, as the release makes them, for what SET
# holds now.
sign_set() { # sign_set SET
    local minisign=()
    if $minisigned; then
        minisign=(--minisign-key "$TEMPERATURE_REPORT_MINISIGN_KEY")
        [[ -n ${TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE:-} ]] &&
            minisign+=(--password-file "$TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE")
    fi
    PYTHONPATH="$source/packaging" /usr/bin/python3 -m release sign "$1" \
        --gpg-key "$TEMPERATURE_REPORT_SIGNING_KEY" "${minisign[@]}"
}

step "the site, its repositories added as docs/install.md adds them, an upgrade and a downgrade"
# Published where its address points, and kept there.
site=$source/build/release-work/site
rm -rf "$site"
publish() { TEMPERATURE_REPORT_RELEASE_URL=file://$site bash "$source/packaging/publish.sh" "$@"; }
publish "$release" "$site"
# Published again, the same set changes nothing, and another set of the
# same version is refused.
publish "$release" "$site" | grep 'already, the same files' || fail "publish.sh did not see $version published"
cp -a "$release" "$scratch/other-set"
echo >>"$scratch/other-set/$(named source)"
PYTHONPATH="$source/packaging" "$python" -m release manifest refresh "$scratch/other-set" "$version"
sign_set "$scratch/other-set"
if publish "$scratch/other-set" "$site" 2>"$scratch/publish.log" ||
    ! grep 'already, with other files' "$scratch/publish.log"; then
    fail "publish.sh did not refuse $version again with other files: $(cat "$scratch/publish.log")"
fi
# A later version: the release made again, signed by the same key, from a
# clone of the commit with its version raised and its entry in the
# changelog, dated today.
IFS=. read -r major minor patch <<<"$version"
raised=$major.$minor.$((patch + 1))
later=$scratch/later-tree
git clone -q "$source" "$later"
sed -i -E "0,/^( *VERSION )$version$/s//\1$raised/" "$later/CMakeLists.txt"
sed -i "0,/^## \[/s//## [$raised] - $(date -u +%F)\n\n### Fixed\n\n- Nothing: a release to upgrade to.\n\n&/" \
    "$later/CHANGELOG.md"
git -C "$later" -c user.name="release check" -c user.email=check@temperature-report.example \
    commit -q -a -m "Release $raised"
PYTHONPATH="$later/packaging" python3 -m release make >/dev/null
later_set=$later/build/release-set
[[ -f $later_set/$(windows_named zip "$msi_architecture" "$raised") ]] ||
    fail "the clone with its version raised to $raised made no release of it"
TEMPERATURE_REPORT_DEBIAN_ROOT=${TEMPERATURE_REPORT_DEBIAN_ROOT:-$roots/apt.tar} \
    bash "$source/packaging/check_repositories.sh" "$source/docs/install.md" "$site" "$report" "$later"
# Each version's winget manifests in a folder of its own, Scoop's of the newest.
winget=$site/$(declared winget-folder)
[[ -d $winget/$version && -d $winget/$raised ]] ||
    fail "$winget does not keep the manifests of $version and of $raised"
# Scoop's of the newest, which a bucket's copy of it follows to the newest.
later_zips=()
for architecture in "${windows_architectures[@]}"; do
    later_zips+=("$later_set/$(windows_named zip "$architecture" "$raised")")
done
PYTHONPATH="$source/packaging" "$python" -m release check-manifests "$site" "$raised" \
    "${later_zips[@]}" --release-url "file://$site" \
    --schemas "$schemas" --follow || fail "the manifests of $raised in $site"
later_msi=$(windows_named msi "$msi_architecture" "$raised")
step "$msi and $later_msi under Wine: install, upgrade, downgrade refused, uninstall"
bash "$source/packaging/check_msi.sh" "$release/$msi" "$later_set/$later_msi" "$report"
step "the site's pages of both versions, in a browser"
bash "$source/packaging/site/check_page.sh" "$site" "$source/build/release-work/page-screenshots"
bash "$source/packaging/site/test_page.sh" "$site"
