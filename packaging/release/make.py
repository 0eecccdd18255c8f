# SPDX-FileCopyrightText: 2027 the temperature_report developers
# SPDX-License-Identifier: MIT

"""Makes the release set in build/release-set, recording each file as it
makes it: for each Linux processor of release.json one static program,
packed as a tarball, a Debian package and, where Fedora ships the
processor, an RPM; for each Windows processor a ZIP and, where the
declaration names its MSI architecture, an MSI; beside each tarball, ZIP and
MSI its bills of materials (SPDX and CycloneDX); the source archive; the
manifest of the set's facts and of the files recorded; the provenance; and
SHA256SUMS for `sha256sum -c`. Then, in build/release-repo, the site of
this release alone as publish.sh makes it. The version must have its entry
in CHANGELOG.md, whose notes and date every package carries. Each program
comes from a build of its own, without the tests, in
build/release-work/<triplet>, of the commit's files, which keep its time: a
second run of the same commit rebuilds nothing. It needs no network.

When TEMPERATURE_REPORT_SIGNING_KEY names an OpenPGP key (its fingerprint)
in the keyring of GNUPGHOME, every RPM is signed, SHA256SUMS gets its
detached signature SHA256SUMS.asc, and both repositories are signed. A
signature carries the time it was made: only the unsigned set is the same
on every run. When TEMPERATURE_REPORT_MINISIGN_KEY names a minisign secret
key (its password, if any, in the file
TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE), SHA256SUMS gets
SHA256SUMS.minisig too, and the provenance its signature, the same on every
run. With a certificate, the Windows program is Authenticode-signed
(authenticode.cmake).

A release is of committed work: in a git checkout, a tracked file that
differs from the commit stops it before anything is built. To try the
release of uncommitted work, give --trial: the set then holds
NOT-A-RELEASE, which publish.sh refuses, its source archive holds the
tracked files as they are, and nothing is published into build/release-repo.
The source archive lists its own files in SOURCE-FILES; made again from the
unpacked archive, where git is not, the release builds and packs exactly
those, and names the commit that --commit gives.

usage: python3 -m release make [--trial] [--commit HASH]"""

import argparse
import datetime
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import uuid
import zipfile
from pathlib import Path

from release import bom, declaration, manifest, provenance, sign

SOURCE = declaration.SOURCE
PACKAGING = declaration.PACKAGING
RELEASE = SOURCE / "build/release-set"
WORK = SOURCE / "build/release-work"
REPOSITORIES = SOURCE / "build/release-repo"
# The source archive's list of its files, itself among them.
SOURCE_FILES = "SOURCE-FILES"


def fail(message):
    sys.exit(f"release: {message}")


def status(message):
    print(f"-- release: {message}", flush=True)


def notice(message):
    print(f"release: {message}", file=sys.stderr, flush=True)


def quiet(command, **options):
    """COMMAND, with nothing on standard output unless it fails, which
    stops the release with what it said on either stream."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)
    if done.returncode != 0:
        fail(f"{command[0]} failed (status {done.returncode}):\n{done.stdout}")
    return done.stdout


def make_msi(zip_path, msi, files, version, epoch, processor, homepage, help_link):
    """MSI, unsigned, of the files of the ZIP at ZIP_PATH, unpacked into the
    folder FILES, for PROCESSOR (a declared Windows one). wixl writes the
    clock's time into it and the files' times into its cabinet, and draws
    its revision code at random: it runs under the release's date, on files
    dated by it, and msibuild sets the revision code, derived as the
    ProductCode is from the UpgradeCode, which every version shares: another
    processor's MSI would need its own. msibuild adds too what wixl lacks:
    the Environment table, which puts the program's folder on the system's
    PATH, and the actions that write it and take it out again; and the
    action that sets the install location that Apps and Features shows (wixl
    would sequence it after the product is registered, too late)."""
    architecture = processor["msi_architecture"]
    upgrade_code = uuid.UUID(processor["msi_upgrade_code"])
    product_code = str(uuid.uuid5(upgrade_code, f"ProductCode {version}")).upper()
    package_code = str(uuid.uuid5(upgrade_code, f"PackageCode {version}")).upper()
    shutil.rmtree(files, ignore_errors=True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(files)
    for folder, folders, names in os.walk(files):
        for name in [*folders, *names]:
            os.utime(Path(folder) / name, (epoch, epoch))
    os.utime(files, (epoch, epoch))
    # The MSI records when it was created and last saved: a clock that
    # stands still at the release's date, so that the tools' own time,
    # longer on a busy machine, never reaches it. faketime's @ form, or a
    # plain date, starts a clock that ticks from there; an absolute time
    # in its -f form stands still, read in the process's time zone,
    # which is made UTC for it. faketime under another's clock
    # (reprotest's) would shift that one: it starts afresh. It would
    # shift the files' times as well, by the distance from now to the
    # release's date, which Debian 13's wixl then writes: the files keep
    # the times they have.
    moment = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
    frozen = ["env", "-u", "LD_PRELOAD", "-u", "FAKETIME", "NO_FAKE_STAT=1", "TZ=UTC", "faketime", "-f", moment]
    vendor = declaration.copyright()[1]
    # It finds the files by paths relative to where it runs, and no other.
    quiet([*frozen, "wixl", "-a", architecture, "-o", str(msi), "-D", f"Program={declaration.PROGRAM}",
           "-D", f"Version={version}",
           "-D", f"UpgradeCode={str(upgrade_code).upper()}", "-D", f"ProductCode={product_code}",
           "-D", f"Manufacturer={vendor}", "-D", f"Homepage={homepage}",
           "-D", f"HelpLink={help_link}",
           "-D", f"Files={Path(zip_path).name.removesuffix('.zip')}", str(PACKAGING / "windows/temperature_report.wxs")],
          cwd=files)
    # (It takes -s alone, or queries.)
    quiet([*frozen, "msibuild", str(msi), "-s", f"{declaration.PROGRAM} {version}", vendor,
           f"{architecture};1033", f"{{{package_code}}}"])
    # A later wixl than Debian 12's makes the Environment table itself, empty.
    tables = quiet(["msiinfo", "tables", str(msi)]).splitlines()
    create = [] if "Environment" in tables else [
        "-q", "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL "
              "LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY "
              "`Environment`)"]
    quiet([*frozen, "msibuild", str(msi), *create,
           # On the system's PATH (*) at the install (=), taken out at the
           # uninstall (-); [~] is the value that it had.
           "-q", "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
                 "VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Program')",
           "-q", "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
                 "VALUES ('RemoveEnvironmentStrings', 3300)",
           "-q", "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
                 "VALUES ('WriteEnvironmentStrings', 5200)",
           # A property set from a formatted text (51), once the folders
           # are resolved (CostFinalize, 1000) and before the product is
           # registered.
           "-q", "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                 "VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')",
           "-q", "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
                 "VALUES ('SetInstallLocation', 1001)"])


class Release:
    """One run of the release: where it builds from, and each file it has
    made so far, recorded for the manifest as it is made."""

    def __init__(self, trial, commit):
        self.trial = trial
        self.commit = commit
        self.recorded = []
        self.builds = []
        self.options = {}

    # -- what is built: the commit, or the source archive's own files

    def choose_tree(self):
        git = shutil.which("git")
        self.checkout = False
        if git:
            toplevel = subprocess.run([git, "rev-parse", "--show-toplevel"], cwd=SOURCE, capture_output=True,
                                      text=True).stdout.strip()
            self.checkout = toplevel == os.path.realpath(SOURCE)
        if self.checkout:
            changed = quiet([git, "status", "--porcelain", "--untracked-files=no"], cwd=SOURCE)
            if changed and not self.trial:
                fail("these tracked files differ from the commit, and a release is made of committed work "
                     "only: commit them, or try it with --trial, which makes a set that is not a release:\n"
                     + changed)
            self.commit = quiet([git, "rev-parse", "HEAD"], cwd=SOURCE).strip()
        if self.trial:
            print("release: a TRIAL, not a release: the set holds NOT-A-RELEASE, and is never published",
                  file=sys.stderr)
        if not self.checkout:
            # An unpacked source archive, where a rebuilder has no git: the
            # files it lists, and nothing that a run wrote beside them.
            self.tree = SOURCE
            self.files = listed(SOURCE)
            if not self.commit:
                notice("the provenance names no commit: name the one the source archive is of with "
                       "--commit HASH, as the published provenance names it")
            return
        # In a checkout, the commit's files, exported from git, so that no
        # edit git is told not to see (skip-worktree, assume-unchanged) can
        # enter; a trial's, the tracked files as they are.
        self.tree = WORK / "commit"
        shutil.rmtree(self.tree, ignore_errors=True)
        self.tree.mkdir(parents=True)
        if self.trial:
            names = quiet([git, "ls-files", "-z"], cwd=SOURCE).split("\0")[:-1]
            for name in names:
                if (SOURCE / name).is_file():
                    (self.tree / name).parent.mkdir(parents=True, exist_ok=True)
                    shutil.copy2(SOURCE / name, self.tree / name)
            self.files = sorted(name for name in names if (SOURCE / name).is_file())
        else:
            archive = subprocess.run([git, "archive", "--format=tar", "HEAD"], cwd=SOURCE, capture_output=True,
                                     check=True).stdout
            with tarfile.open(fileobj=io.BytesIO(archive)) as members:
                self.files = sorted(member.name for member in members if member.isfile())
            if subprocess.run(["tar", "-x", "-C", str(self.tree)], input=archive).returncode != 0:
                fail(f"{self.tree}: the commit's files could not be unpacked")
        self.files = sorted({*self.files, SOURCE_FILES})
        (self.tree / SOURCE_FILES).write_text("".join(f"{name}\n" for name in self.files), encoding="utf-8")

    # -- the version, its date and notes, read once

    def read_facts(self):
        self.version = declaration.version(self.tree)
        entries = declaration.changelog(self.tree / "CHANGELOG.md")
        versions = list(entries)
        date, lines = entries.get(self.version, (None, []))
        if not date or not "\n".join(lines).strip():
            fail(f"CHANGELOG.md has no entry for version {self.version}: add its notes under a heading "
                 f"\"## [{self.version}] - YYYY-MM-DD\", the release's date")
        below = [entries[other][0] for other in versions[versions.index(self.version) + 1:] if entries[other][0]]
        # Dated neither before the entry below it (apt keeps an index it
        # holds that is newer) nor after today (apt calls an index from the
        # future not yet valid).
        if below and date < below[0]:
            fail(f"CHANGELOG.md: {self.version} is dated {date}, before the entry below it ({below[0]}): "
                 "a release is never dated before the one it follows")
        today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
        if date > today:
            fail(f"CHANGELOG.md: {self.version} is dated {date}, after today ({today}): "
                 "date it the day it is released")
        self.epoch = declaration.epoch(date)
        given = os.environ.get("SOURCE_DATE_EPOCH")
        if given and given != str(self.epoch):
            notice(f"dated by CHANGELOG.md's entry ({date}), not by SOURCE_DATE_EPOCH ({given})")
        # Every build and tool of the release dates its files by it.
        os.environ["SOURCE_DATE_EPOCH"] = str(self.epoch)

    # -- the builds

    def configure(self, folder, *options):
        status(folder)
        build = WORK / folder
        # A build of another tree (an unpacked archive's) starts afresh.
        cache = build / "CMakeCache.txt"
        if cache.is_file() and f"CMAKE_HOME_DIRECTORY:INTERNAL={self.tree}\n" not in \
                cache.read_text(encoding="utf-8"):
            shutil.rmtree(build)
        # A release does not fail because a new compiler warns. The warnings
        # do not change the code: CI compares these programs with the ones
        # its tests ran.
        quiet(["cmake", "-G", "Ninja", "-S", str(self.tree), "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
               "-DTEMPERATURE_REPORT_STRICT_WARNINGS=OFF", *options, "-B", str(build)])
        return build

    def build(self, folder, *options):
        build = self.configure(folder, *options)
        quiet(["cmake", "--build", str(build)])
        self.builds.append(build)
        self.options[folder] = cpack_settings(build)
        return build

    def pack(self, folder, generator, destination, *settings):
        """CPack's package of a build. CPack gives the members of a .deb's
        ar archive the modes of the files it wrote them from, which follow
        the umask: it packs under a fixed one."""
        quiet(["cpack", "-B", str(destination), "-G", generator, *settings], cwd=WORK / folder, umask=0o022)

    def record(self, kind, processor=None, of=None):
        """A file just made: it must be there, under the name that the
        declaration gives it."""
        entry = manifest.described(self.version, kind, processor, of)
        if not (RELEASE / entry["name"]).is_file():
            fail(f"{RELEASE / entry['name']}: not made, where the declaration names a file of kind {kind}")
        self.recorded.append(entry)
        return entry["name"]

    def bills_of_materials(self, folder, archive, kind, program, processor):
        """Beside an archive of a program, its bills of materials: what the
        linker's map says the program holds, with the program as the
        archive ships it."""
        settings = self.options[folder]
        bom.write(map_path=str(WORK / folder / f"{program}.map"), archive=str(RELEASE / archive), version=self.version,
                  epoch=self.epoch, release_url=settings["CPACK_TEMPERATURE_REPORT_RELEASE_URL"],
                  homepage=settings["CPACK_PACKAGE_HOMEPAGE_URL"],
                  notices=settings.get("CPACK_TEMPERATURE_REPORT_NOTICES") or None,
                  output=str(RELEASE / declaration.file_name("bom", self.version, processor, kind)),
                  cyclonedx_output=str(RELEASE / declaration.file_name("cyclonedx", self.version, processor, kind)))
        self.record("bom", processor, kind)
        self.record("cyclonedx", processor, kind)

    # -- the set

    def windows(self):
        """The Windows programs, each a ZIP (CPack signs the program in the
        ZIP's staging tree: staging.cmake), and the one MSI."""
        with_msi = [processor for processor in declaration.WINDOWS if processor["msi_architecture"]]
        if len(with_msi) != 1:
            fail(f"release.json names an MSI architecture for {len(with_msi)} Windows processors, not one")
        for processor in declaration.WINDOWS:
            triplet = processor["triplet"]
            self.build(triplet, "--toolchain", str(self.tree / "toolchains/windows.cmake"),
                       f"-DTEMPERATURE_REPORT_TRIPLET={triplet}")
            self.pack(triplet, "ZIP", RELEASE)
            zip_name = self.record("zip", processor)
            self.bills_of_materials(triplet, zip_name, "zip", "temperature_report.exe", processor)
        self.msi(with_msi[0])

    def msi(self, processor):
        """The MSI, of the ZIP's files and so of its signed program, signed
        as the program is (make_msi says how it is made)."""
        triplet = processor["triplet"]
        settings = self.options[triplet]
        msi = RELEASE / declaration.file_name("msi", self.version, processor)
        make_msi(RELEASE / declaration.file_name("zip", self.version, processor), msi, WORK / "msi", self.version,
                 self.epoch, processor, settings["CPACK_PACKAGE_HOMEPAGE_URL"],
                 settings["CPACK_TEMPERATURE_REPORT_RELEASE_URL"])
        # Signed as the program is, by authenticode.cmake.
        quiet(["cmake", f"-DFILE={msi}", f"-DEPOCH={self.epoch}", f"-DDESCRIPTION={declaration.PACKAGE}",
               f"-DHOMEPAGE={settings['CPACK_PACKAGE_HOMEPAGE_URL']}", "-P", str(PACKAGING / "authenticode.cmake")])
        self.record("msi", processor)
        self.bills_of_materials(triplet, msi.name, "msi", "temperature_report.exe", processor)

    def linux(self):
        """A processor that ships the program of another (program_of: armhf,
        armel's) has no build of its own: that build is packed again under
        its names."""
        build_of = {}
        for processor in declaration.PROCESSORS:
            if processor["program_of"] is None:
                self.build(processor["triplet"], "--toolchain", str(self.tree / "toolchains/linux.cmake"),
                           f"-DTEMPERATURE_REPORT_TRIPLET={processor['triplet']}",
                           "-DTEMPERATURE_REPORT_C_LIBRARY=musl")
                build_of[processor["debian"]] = processor["triplet"]
        for processor in declaration.PROCESSORS:
            folder, names = processor["triplet"], []
            tarball = declaration.file_name("tarball", self.version, processor)
            if processor["program_of"] is not None:
                folder = build_of.get(processor["program_of"])
                if folder is None:
                    fail(f"release.json: {processor['debian']} ships the program of {processor['program_of']}, "
                         "which has no build of its own")
                if processor["rpm"] is not None:
                    fail(f"release.json: {processor['debian']} ships another's program, which the release "
                         "packs again as a tarball and a .deb only, not as an RPM")
                names = ["-D", f"CPACK_SYSTEM_NAME={processor['musl']}",
                         "-D", f"CPACK_PACKAGE_FILE_NAME={tarball.removesuffix('.tar.gz')}",
                         "-D", f"CPACK_DEBIAN_PACKAGE_ARCHITECTURE={processor['debian']}",
                         "-D", f"CPACK_DEBIAN_FILE_NAME={declaration.file_name('deb', self.version, processor)}"]
            self.pack(folder, "TGZ", RELEASE, *names)
            self.record("tarball", processor)
            self.bills_of_materials(folder, tarball, "tarball", "temperature_report", processor)
            self.pack(folder, "DEB", RELEASE, *names)
            self.record("deb", processor)
            if processor["rpm"] is not None:
                # CPack's RPM generator refuses a folder whose path has a space in it.
                with tempfile.TemporaryDirectory(prefix="temperature-report-rpm-", dir="/tmp") as packed:
                    self.pack(folder, "RPM", packed)
                    name = declaration.file_name("rpm", self.version, processor)
                    made = sorted(path.name for path in Path(packed).glob("*.rpm"))
                    if made != [name]:
                        fail(f"CPack made the RPMs {made} of {processor['triplet']}, not {name}")
                    shutil.copy(Path(packed) / name, RELEASE / name)
                self.record("rpm", processor)
        shutil.rmtree(RELEASE / "_CPack_Packages", ignore_errors=True)

    def source_archive(self):
        """The source archive, of the files that were built, packed by the
        same rule wherever it is made: dated by the release and with the
        modes that a checkout gives, so that the archive made from itself is
        the archive it was made from."""
        name = declaration.file_name("source", self.version)
        top = name.removesuffix(".tar.gz")
        listing = WORK / "source-files"
        listing.write_text("".join(f"{file}\n" for file in self.files), encoding="utf-8")
        with open(RELEASE / name, "wb") as output:
            tar = subprocess.Popen(["tar", "--create", "--format=gnu", "--no-recursion", f"--mtime=@{self.epoch}",
                                    "--owner=0", "--group=0", "--numeric-owner", "--mode=u+rw,go=rX,a-st",
                                    f"--transform=s|^|{top}/|", "-C", str(self.tree), "--files-from", str(listing)],
                                   stdout=subprocess.PIPE)
            gzip = subprocess.run(["gzip", "-9n"], stdin=tar.stdout, stdout=output)
            tar.stdout.close()
            if tar.wait() != 0 or gzip.returncode != 0:
                fail(f"{RELEASE / name}: tar or gzip failed")
        self.record("source")

    def make(self):
        self.choose_tree()
        self.read_facts()
        # The set is the project's own build of each program, the same for
        # every rebuilder: the flags of the machine that makes it do not
        # enter it. (They are a distribution's, meant for its own processor
        # and linker, and it builds its own package from the source archive
        # with them.)
        for variable in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CMAKE_BUILD_TYPE", "DESTDIR"):
            os.environ.pop(variable, None)
        # The published set is made on this Debian release (docs/release.md
        # says why). Made on another, its programs differ from it: other
        # compilers, and another musl.
        host = re.search(r"^VERSION_CODENAME=(.*)$", Path("/etc/os-release").read_text(encoding="utf-8"), re.M)
        host = host[1] if host else ""
        if host != declaration.DECLARATION["made_on"]:
            notice(f"made on Debian {host}, not {declaration.DECLARATION['made_on']}: its programs' bytes differ "
                   "from the published set's, as the compilers and musl differ")
        authenticode = {variable: os.environ.get(f"TEMPERATURE_REPORT_AUTHENTICODE_{variable}", "")
                        for variable in ("SIGNATURES", "CERTS", "KEY")}
        if not authenticode["SIGNATURES"] and not authenticode["CERTS"]:
            notice("the Windows program is not Authenticode-signed: no TEMPERATURE_REPORT_AUTHENTICODE_CERTS")
        elif not authenticode["SIGNATURES"] and not authenticode["KEY"]:
            fail("TEMPERATURE_REPORT_AUTHENTICODE_CERTS without TEMPERATURE_REPORT_AUTHENTICODE_KEY")

        shutil.rmtree(RELEASE, ignore_errors=True)
        RELEASE.mkdir(parents=True)
        self.windows()
        self.linux()
        self.source_archive()
        key = os.environ.get("TEMPERATURE_REPORT_SIGNING_KEY", "")
        # Signing rewrites an RPM: the sums come after it.
        if key:
            sign.rpmsign([RELEASE / entry["name"] for entry in self.recorded if entry["kind"] == "rpm"], key)
        if self.trial:
            (RELEASE / declaration.file_name("trial", self.version)).write_text(
                "A trial of uncommitted work, made with --trial: "
                f"not a release of {self.version}, and never published.\n", encoding="utf-8")
            self.record("trial")
        # The set's facts, which the steps after the release read of it and
        # of nothing else; then how and from what they were made, signed
        # with the minisign key, which the sums list.
        settings = self.options[declaration.WINDOWS[0]["triplet"]]
        manifest.write(RELEASE, self.version, self.epoch, settings["CPACK_TEMPERATURE_REPORT_RELEASE_URL"],
                       settings["CPACK_PACKAGE_HOMEPAGE_URL"], settings["CPACK_PACKAGE_DESCRIPTION_SUMMARY"],
                       settings["CPACK_PACKAGE_DESCRIPTION"], self.recorded)
        minisign_key = os.environ.get("TEMPERATURE_REPORT_MINISIGN_KEY") or None
        password = os.environ.get("TEMPERATURE_REPORT_MINISIGN_PASSWORD_FILE") or None
        provenance.make(RELEASE, self.version, self.builds, self.commit, self.trial,
                        Path(minisign_key) if minisign_key else None, Path(password) if password else None)
        sign.sums(RELEASE)
        sign.sign(RELEASE, gpg_key=key or None, minisign_key=minisign_key, password_file=password, version=self.version)
        status(RELEASE)

        shutil.rmtree(REPOSITORIES, ignore_errors=True)
        if self.trial:
            print(f"release: a TRIAL, not a release: {RELEASE} is not published into {REPOSITORIES}",
                  file=sys.stderr)
            return
        quiet(["bash", str(PACKAGING / "publish.sh"), str(RELEASE), str(REPOSITORIES)])
        status(REPOSITORIES)


def listed(tree):
    """The files that an unpacked source archive lists, each a regular file
    of the tree: the list is read as any file that comes from outside."""
    path = tree / SOURCE_FILES
    if not path.is_file() or path.is_symlink():
        fail(f"{tree}: neither a git checkout nor an unpacked source archive: it has no {SOURCE_FILES}")
    names = path.read_text(encoding="utf-8").splitlines()
    for name in names:
        parts = name.split("/")
        if not name or name.startswith("/") or ".." in parts or "" in parts \
                or not (tree / name).is_file() or (tree / name).is_symlink():
            fail(f"{path}: {name[:200]!r} is not a file of the archive")
    if SOURCE_FILES not in names or names != sorted(set(names)):
        fail(f"{path}: not the sorted list of the archive's files, itself among them")
    return names


def cpack_settings(build):
    """The CPack settings of a build that the steps after it name: the
    home page and release address that its configure chose, its summary
    and description, and its notices."""
    text = (build / "CPackConfig.cmake").read_text(encoding="utf-8")
    return {name: re.sub(r"\\(.)", r"\1", value, flags=re.S)
            for name, value in re.findall(r'^set\((CPACK_[A-Z0-9_]+) "((?:[^"\\]|\\.)*)"\)$', text, re.M | re.S)}


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m release make", description=__doc__.split("\n\n")[0])
    parser.add_argument("--trial", action="store_true", help="a trial of uncommitted work, never published")
    parser.add_argument("--commit", default="", help="the commit that an unpacked source archive is of")
    arguments = parser.parse_args(argv)
    if arguments.commit and not re.fullmatch(r"[0-9a-f]{40}", arguments.commit):
        fail(f"not a commit's hash: {arguments.commit!r}")
    Release(arguments.trial, arguments.commit).make()
