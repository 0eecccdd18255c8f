# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The release's steps after the compilers, one subcommand each; each
subcommand's --help says what it does.

usage: PYTHONPATH=packaging python3 -m release SUBCOMMAND [ARGUMENT]...
"""

import importlib
import sys

# A rebuild from an unpacked source archive packs that tree: byte-code
# written into it would enter what it packs.
sys.dont_write_bytecode = True

# Each subcommand, by the module that runs it; its main takes the arguments.
SUBCOMMANDS = {
    "declaration": "release.declaration",
    "manifests": "release.manifests",
    "publish": "release.publish",
    "sign": "release.sign",
}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in SUBCOMMANDS:
        sys.exit(f"{__doc__.strip()}\n\nsubcommands: {', '.join(sorted(SUBCOMMANDS))}")
    sys.exit(importlib.import_module(SUBCOMMANDS[sys.argv[1]]).main(sys.argv[2:]))


main()
