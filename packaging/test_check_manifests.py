#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Proves that release check-manifests refuses winget manifests that winget's
community repository would refuse or a reviewer would send back: each case
is a copy of the site that the release made (build/release-repo) with one
fault in its winget manifests, checked against the set's ZIP and MSI; the
check must refuse it, and name the fault. The site itself must pass.

usage: test_check_manifests.py SCHEMAS"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from release import declaration as release  # noqa: E402

SOURCE = HERE.parent
VERSION = release.version()
SET = SOURCE / "build" / "release-set"
IDENTIFIER = "{publisher}.{package}".format(**release.DECLARATION["channels"]["winget"])


def edit(name, old, new):
    """A change of one manifest's text."""
    def change(folder):
        path = folder / name
        text = path.read_text(encoding="utf-8")
        if old not in text:
            sys.exit(f"{path}: no {old!r} to change")
        path.write_text(text.replace(old, new), encoding="utf-8")
    return change


def moved(folder):
    for path in folder.iterdir():
        path.write_text(path.read_text(encoding="utf-8").replace(IDENTIFIER, "Temperature.Report.Developers"),
                        encoding="utf-8")


INSTALLER = f"{IDENTIFIER}.installer.yaml"
LOCALE = f"{IDENTIFIER}.locale.en-US.yaml"
CASES = [
    ("an entry in Apps and Features that repeats the version",
     edit(INSTALLER, "- UpgradeCode:", f"- DisplayVersion: \"{VERSION}\"\n    UpgradeCode:"),
     "not the MSI's UpgradeCode alone"),
    ("an identifier whose folders are not the layout's", moved, "winget: the manifests are in manifests/t/"),
    ("the locale's file named for another locale",
     lambda folder: (folder / LOCALE).rename(folder / f"{IDENTIFIER}.locale.en-GB.yaml"),
     f"winget: files ['{IDENTIFIER}.installer.yaml', '{IDENTIFIER}.locale.en-GB.yaml'"),
    ("another file beside the manifests", lambda folder: (folder / "README.md").write_text("notes\n"),
     "winget README.md: not a manifest"),
    ("no comment naming the schema", edit(LOCALE, "# yaml-language-server: ", "# "),
     "its first line does not name the schema manifest.defaultLocale."),
    ("DefaultLocale not the locale's", edit(f"{IDENTIFIER}.yaml", 'DefaultLocale: "en-US"', 'DefaultLocale: "en-GB"'),
     "winget: DefaultLocale 'en-GB', the locale manifest's is 'en-US'"),
    ("an installer's address not HTTPS", edit(INSTALLER, 'InstallerUrl: "https://', 'InstallerUrl: "http://'),
     "is not HTTPS"),
    ("a licence shorter than the schema allows", edit(LOCALE, 'License: "MIT"', 'License: "M"'),
     "License: 'M' is too short"),
    ("the ARM64 ZIP's installer named for another processor",
     edit(INSTALLER, '- Architecture: "arm64"', '- Architecture: "x86"'), "winget: installers"),
]


# Each Windows processor's ZIP, and the MSI of the one that has it.
ZIPS = [str(SET / release.file_name("zip", VERSION, processor)) for processor in release.WINDOWS]
MSI = [str(SET / release.file_name("msi", VERSION, processor)) for processor in release.WINDOWS
       if processor["msi_architecture"]]


def check(site, schemas, environment=None):
    result = subprocess.run(
        [sys.executable, "-m", "release", "check-manifests", str(site), VERSION, *ZIPS, "--msi", *MSI,
         "--release-url", "https://temperature-report.example/releases", "--schemas", str(schemas)],
        capture_output=True, text=True, env={**(environment or os.environ), "PYTHONPATH": str(HERE)})
    return result.returncode, result.stdout + result.stderr


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[1])
    schemas = Path(sys.argv[1]).resolve()
    site = SOURCE / "build" / "release-repo"
    failed = False
    status, said = check(site, schemas)
    if status:
        print(f"FAIL the release's own site: refused: {said}")
        return 1
    with tempfile.TemporaryDirectory() as scratch:
        cases = CASES + [("no schemas under CI", None, "which CI must have")]
        for index, (name, change, message) in enumerate(cases):
            copy = Path(scratch) / str(index)
            shutil.copytree(site, copy)
            given, environment = schemas, None
            if change:
                change(copy / release.winget_folder(VERSION))
            else:
                given, environment = Path(scratch) / "none", {**os.environ, "CI": "true"}
            status, said = check(copy, given, environment)
            if status == 0:
                print(f"FAIL {name}: release check-manifests passed it")
                failed = True
            elif message in said:
                print(f"ok   {name}: {next(line for line in said.splitlines() if message in line)}")
            else:
                print(f"FAIL {name}: refused, but not for {message!r}: {said}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
