# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The release's steps after the compilers, one subcommand each; each
subcommand's --help says what it does.

usage: PYTHONPATH=packaging python3 -m release SUBCOMMAND [ARGUMENT]...
"""

import importlib
import sys

# Each subcommand, by the module that runs it; its main takes the arguments.
SUBCOMMANDS = {
    "declaration": "release.declaration",
    "readme": "release.readme",
    "pages": "release.site.page",
    "feed": "release.site.feed",
    "fixture": "release.site.fixture",
    "check": "release.check",
    "check-spdx": "release.check_spdx",
    "check-manifests": "release.check_manifests",
    "check-site": "release.check_site",
    "make": "release.make",
    "manifest": "release.manifest",
    "bom": "release.bom",
    "provenance": "release.provenance",
    "manifests": "release.manifests",
    "publish": "release.publish",
    "sign": "release.sign",
}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in SUBCOMMANDS:
        sys.exit(f"{__doc__.strip()}\n\nsubcommands: {', '.join(sorted(SUBCOMMANDS))}")
    sys.exit(importlib.import_module(SUBCOMMANDS[sys.argv[1]]).main(sys.argv[2:]))


main()
