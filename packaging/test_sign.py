#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Proves that release.sign sums and signs as its users check: SHA256SUMS
is what sha256sum writes of the same files, and `sha256sum -c` takes it;
each signature is a good one by a throwaway key, as gpgv, minisign and
rpmkeys check it, of the bytes signed and of no others; and a key that
cannot sign stops it, saying so.

usage: test_sign.py"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release import declaration, sign  # noqa: E402

RUN = {"check": True, "capture_output": True, "text": True}


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="test_sign-"))
        os.environ["GNUPGHOME"] = str(cls.scratch / "gnupg")
        (cls.scratch / "gnupg").mkdir(mode=0o700)
        subprocess.run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", "sign test <test@example.invalid>",
                        "ed25519", "sign", "never"], **RUN)
        listed = subprocess.run(["gpg", "--batch", "--with-colons", "--list-secret-keys"], **RUN).stdout
        cls.key = next(line.split(":")[9] for line in listed.splitlines() if line.startswith("fpr:"))
        cls.public = cls.scratch / "key.gpg"
        subprocess.run(["gpg", "--batch", "--export", "--output", str(cls.public), cls.key], **RUN)
        # minisign's key with a password, which it reads from a file.
        cls.password = cls.scratch / "password"
        cls.password.write_text("a password\n")
        cls.minisign_key, cls.minisign_public = cls.scratch / "minisign.key", cls.scratch / "minisign.pub"
        subprocess.run(["minisign", "-G", "-p", str(cls.minisign_public), "-s", str(cls.minisign_key)],
                       input="a password\na password\n", **RUN)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def setUp(self):
        self.set = Path(tempfile.mkdtemp(dir=self.scratch, prefix="a set "))

    def gpgv(self, *files):
        return subprocess.run(["gpgv", "--keyring", str(self.public), *map(str, files)],
                              capture_output=True, text=True).returncode

    def test_sums_are_sha256sums_of_every_file_but_the_sums_and_signatures(self):
        names = ["temperature-report-1.0.0.tar.gz", "b c", "a\\b", "a\nline", "Z", ".hidden"]
        for index, name in enumerate(names):
            (self.set / name).write_bytes(bytes([index]) * index)
        (self.set / "a folder").mkdir()
        # The sums and signatures of a signing before.
        for name in ("SHA256SUMS", *sign.SIGNATURES):
            (self.set / name).write_text("before\n")
        sign.sums(self.set)
        expected = subprocess.run(["sha256sum", "--", *sorted(names)], cwd=self.set, env={"LC_ALL": "C"},
                                  **RUN).stdout
        self.assertEqual((self.set / "SHA256SUMS").read_text(), expected)
        subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=self.set, **RUN)

    def test_signatures_are_good_of_the_sums_alone(self):
        (self.set / "a file").write_text("1.0.0\n")
        sign.sums(self.set)
        sign.sign(self.set, gpg_key=self.key, minisign_key=self.minisign_key, password_file=self.password,
                  version="9.8.7")
        sums = self.set / "SHA256SUMS"
        self.assertEqual(self.gpgv(self.set / "SHA256SUMS.asc", sums), 0)
        verified = subprocess.run(["minisign", "-V", "-p", str(self.minisign_public), "-m", str(sums)], **RUN)
        self.assertIn(f"Trusted comment: {declaration.PROGRAM} 9.8.7: SHA256SUMS\n", verified.stdout)
        sums.write_text(sums.read_text().replace("1", "2", 1))
        self.assertNotEqual(self.gpgv(self.set / "SHA256SUMS.asc", sums), 0)
        self.assertNotEqual(subprocess.run(["minisign", "-V", "-p", str(self.minisign_public), "-m", str(sums)],
                                           capture_output=True).returncode, 0)

    def test_the_command_sums_then_signs_as_the_tree_versions_it(self):
        (self.set / "a file").write_text("1.0.0\n")
        subprocess.run([sys.executable, "-m", "release", "sign", str(self.set), "--gpg-key", self.key,
                        "--minisign-key", str(self.minisign_key), "--password-file", str(self.password)],
                       env={**os.environ, "PYTHONPATH": str(declaration.PACKAGING)}, **RUN)
        subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=self.set, **RUN)
        self.assertEqual(self.gpgv(self.set / "SHA256SUMS.asc", self.set / "SHA256SUMS"), 0)
        verified = subprocess.run(["minisign", "-V", "-p", str(self.minisign_public), "-m",
                                   str(self.set / "SHA256SUMS")], **RUN)
        self.assertIn(f": {declaration.PROGRAM} {declaration.version()}: SHA256SUMS\n", verified.stdout)

    def test_an_index_signed_inside_and_beside(self):
        index = self.set / "Release"
        index.write_text("Suite: a suite\n")
        sign.clearsign(index, self.set / "InRelease", self.key)
        sign.detach(index, self.set / "Release.gpg", self.key)
        self.assertEqual(self.gpgv(self.set / "Release.gpg", index), 0)
        self.assertEqual(self.gpgv(self.set / "InRelease"), 0)
        self.assertIn("\nSuite: a suite\n", (self.set / "InRelease").read_text())
        index.write_text("Suite: another\n")
        self.assertNotEqual(self.gpgv(self.set / "Release.gpg", index), 0)

    def test_rpms_signed_in_place(self):
        top = self.scratch / "rpmbuild"
        rpmspec = self.scratch / "package.rpmspec"
        rpmspec.write_text("Name: signed\nVersion: 1\nRelease: 1\nSummary: a package\nLicense: MIT\nBuildArch: noarch\n"
                           "%description\nA package.\n%files\n")
        subprocess.run(["rpmbuild", "-bb", "--quiet", "--define", f"_topdir {top}", "--define",
                        f"_rpmdir {self.set}", "--define", "_build_name_fmt signed.rpm", str(rpmspec)], **RUN)
        rpms = [self.set / "signed.rpm", self.set / "copy.rpm"]
        shutil.copy(rpms[0], rpms[1])
        database = self.scratch / "rpmdb"
        public = self.scratch / "key.asc"
        subprocess.run(["gpg", "--batch", "--armor", "--export", "--output", str(public), self.key], **RUN)
        subprocess.run(["rpmkeys", "--dbpath", str(database), "--import", str(public)], **RUN)
        sign.rpmsign(rpms, self.key)
        for rpm in rpms:
            checked = subprocess.run(["rpmkeys", "--dbpath", str(database), "-Kv", str(rpm)], **RUN).stdout
            self.assertRegex(checked, r"(?i)signature, key id [0-9a-f]+: ok")

    def test_a_key_that_cannot_sign_stops_it(self):
        sign.sums(self.set)
        cases = [
            ("an OpenPGP key not in the keyring", {"gpg_key": "0" * 40}, "gpg failed"),
            ("minisign's key without its password", {"minisign_key": self.minisign_key, "version": "1.0.0"},
             "minisign failed"),
            ("minisign's key without a version", {"minisign_key": self.minisign_key}, "give the version"),
        ]
        for case, keys, said in cases:
            with self.subTest(case), self.assertRaises(SystemExit) as stopped:
                sign.sign(self.set, **keys)
            self.assertIn(said, str(stopped.exception))
            self.assertEqual(sorted(os.listdir(self.set)), ["SHA256SUMS"])


if __name__ == "__main__":
    unittest.main()
