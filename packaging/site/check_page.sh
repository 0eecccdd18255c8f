#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Checks the pages of a published site (python3 -m release pages writes
# them) in a real browser: Debian's chromium, headless, driven by
# playwright-core, the site served on 127.0.0.1 as a static host serves
# it, with no folder listed. On every page that the front page leads to:
# tidy finds no error or warning; no script; the feed linked; every link
# answers 200; every heading has a link of its own; each SHA-256 and size
# shown is the file's; at 375 px nothing but code is wider than the
# screen. The front page links every version's page, the newest first, and
# each lists every file of its version; the first screen, at 375 x 812 and
# 1280 x 800, shows the newest version, its date and the choice of a
# system; no request leaves the site; axe-core finds no serious or critical
# violation, light and dark at both widths on the front page, light on the
# others. The feed is checked as a feed reader reads it (the subcommand
# feed). The screenshots, at 1280 and 375 px, light and dark, the first
# screen at each width, and with the stylesheet off, are kept in OUTDIR, if
# it is given.
#
# The npm packages, at the versions of package-lock.json, are installed by
# install_modules.sh. TEMPERATURE_REPORT_CHROMIUM names the browser, by
# default chromium from PATH.
#
# usage: packaging/site/check_page.sh SITE [OUTDIR]
set -euo pipefail
if (($# < 1 || $# > 2)); then
    echo "usage: $0 SITE [OUTDIR]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
site=$1
outdir=${2:-}
chromium=${TEMPERATURE_REPORT_CHROMIUM:-$(command -v chromium)} || {
    echo "no chromium on PATH: install Debian's chromium, or name one in TEMPERATURE_REPORT_CHROMIUM" >&2
    exit 1
}

modules=$(bash "$here/install_modules.sh")
status=0
release() { PYTHONPATH="$here/.." /usr/bin/python3 -m release "$@"; }
NODE_PATH=$modules node "$here/check_page.js" "$chromium" "$site" "$outdir" "$(release declaration get program)" ||
    status=$?
release feed "$site" || status=$?
exit "$status"
