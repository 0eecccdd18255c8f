#!/usr/bin/python3
# SPDX-FileCopyrightText: 2027 the temperature_report developers
# SPDX-License-Identifier: MIT

"""The MSI is the same however long its tools take, as on a busy machine:
made twice from the set's ZIP as the release makes it, the second time with
wixl and msibuild each two seconds slow, and the bytes compared. wixl
writes the clock's time into the MSI; only a clock that stands still keeps
the tools' own time out of it.

usage: packaging/test_msi_clock.py [SET]   (by default build/release-set)"""

import filecmp
import json
import os
import shlex
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release import check, declaration, make  # noqa: E402


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else declaration.SOURCE / "build/release-set"
    manifest = json.loads((folder / check.manifest_name(folder)).read_text(encoding="utf-8"))
    (processor,) = [processor for processor in declaration.WINDOWS if processor["msi_architecture"]]
    archive = folder / declaration.file_name("zip", manifest["version"], processor)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        slow = scratch / "slow"
        slow.mkdir()
        for tool in ("wixl", "msibuild"):
            (slow / tool).write_text(f'#!/bin/sh\nsleep 2\nexec {shlex.quote(shutil.which(tool))} "$@"\n')
            (slow / tool).chmod(0o755)
        made = []
        for path in (os.environ["PATH"], f"{slow}{os.pathsep}{os.environ['PATH']}"):
            os.environ["PATH"] = path
            made.append(scratch / f"{len(made)}.msi")
            make.make_msi(archive, made[-1], scratch / "files", manifest["version"], manifest["epoch"], processor,
                          manifest["homepage"], manifest["address"])
        if not filecmp.cmp(*made, shallow=False):
            print("FAIL the MSI made with its tools two seconds slow differs: the tools' time reaches it")
            return 1
    print("ok   the MSI made with its tools two seconds slow is the same")
    return 0


sys.exit(main())
