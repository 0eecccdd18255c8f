#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 the temperature_report developers
# SPDX-License-Identifier: MIT

# Installs the npm packages that the release's checks run on Node.js, at the
# versions of package-lock.json, by npm ci into build/site-check, once for
# each lock, and prints the folder of their node_modules, for NODE_PATH.
#
# usage: packaging/site/install_modules.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
modules=$(cd "$here/../.." && pwd)/build/site-check
# The lock that node_modules was installed from is kept beside it: a new
# lock installs anew, and an install that failed halfway is never taken.
if ! cmp -s "$here/package-lock.json" "$modules/installed-lock.json"; then
    rm -rf "$modules"
    mkdir -p "$modules"
    cp "$here/package.json" "$here/package-lock.json" "$modules/"
    (cd "$modules" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >&2
    cp "$here/package-lock.json" "$modules/installed-lock.json"
fi
echo "$modules/node_modules"
