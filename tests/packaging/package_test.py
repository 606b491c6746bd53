#!/usr/bin/python3
"""`cpack` makes the Debian package and the tarball of the program: their
file lists hold the program, its whole resources folder, the .desktop entry,
the MIME type of saved orders and the icon, and nothing of the build; the
package's control fields name it, its version and architecture, and depend
on Debian packages that exist, among them those of every library the
program links and of the Qt plug-ins it loads; it carries its copyright,
changelog and manual page, and lintian finds no error in it.

  package_test.py BUILD_DIR SOURCE_DIR VERSION
"""

import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest

BUILD, SOURCE, VERSION = sys.argv[1:4]
NAME = "tessary-lumbrel-client"
LIB = f"lib/{NAME}"
RESOURCES = f"{LIB}/Tessary Lumbrel Client Resources"
TARBALL = f"TessaryLumbrelClient-{VERSION}-Linux64"


def run(*cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, text=True, check=True, timeout=600, **kwargs).stdout


def resource_files():
    root = os.path.join(SOURCE, "resources")
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="package-test-")
        out = cls.work.name
        run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out)
        arch = run("dpkg", "--print-architecture").strip()
        cls.deb = os.path.join(out, f"{NAME}_{VERSION}_{arch}.deb")
        cls.tgz = os.path.join(out, f"{TARBALL}.tar.gz")
        cls.arch = arch

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def deb_files(self):
        """path -> (mode letter, link target) of the package's files."""
        files = {}
        for line in run("dpkg-deb", "--contents", self.deb).splitlines():
            m = re.match(r"^(\S)\S+ \S+\s+\d+ \S+ \S+ \./(.*?)(?: -> (.*))?$", line)
            self.assertIsNotNone(m, line)
            files[m.group(2).rstrip("/")] = (m.group(1), m.group(3))
        return files

    def check_tree(self, files, prefix):
        """The installed tree below `prefix` ("usr/" or the tarball's folder)."""
        program = f"{prefix}{LIB}/{NAME}"
        self.assertEqual(files.get(program, ("?",))[0], "-", program)
        self.assertEqual(files.get(f"{prefix}bin/{NAME}"), ("l", f"../{LIB}/{NAME}"))
        for rel in resource_files():
            self.assertIn(f"{prefix}{RESOURCES}/{rel}", files)
        for path in (f"share/applications/{NAME}.desktop", f"share/mime/packages/{NAME}.xml",
                     f"share/icons/hicolor/scalable/apps/{NAME}.svg"):
            self.assertEqual(files.get(prefix + path, ("?",))[0], "-", prefix + path)
        strangers = [p for p in files if re.search(r"_test|_bench|_fuzz|gtest|CMakeFiles|\.a$|\.o$|\.h$", p)]
        self.assertEqual(strangers, [])

    def test_the_debian_package_holds_the_program_and_its_desktop_files(self):
        files = self.deb_files()
        self.check_tree(files, "usr/")
        self.assertTrue(all(p.startswith("usr") for p in files), sorted(files))
        with tempfile.TemporaryDirectory() as tree:
            run("dpkg-deb", "--extract", self.deb, tree)
            with open(os.path.join(tree, f"usr/share/applications/{NAME}.desktop")) as f:
                desktop = f.read()
            for line in (f"Exec={NAME} %F", f"Icon={NAME}", "MimeType=application/lumbrel;"):
                self.assertIn(line + "\n", desktop + "\n")
            with open(os.path.join(tree, f"usr/share/mime/packages/{NAME}.xml")) as f:
                mime = f.read()
            self.assertIn('<mime-type type="application/lumbrel">', mime)
            self.assertIn('<glob pattern="*.vedErera"', mime)
            # The program in the package is stripped and is the one built.
            program = os.path.join(tree, f"usr/{LIB}/{NAME}")
            self.assertNotIn("with debug_info", run("file", "-b", program))
            self.assertTrue(os.access(program, os.X_OK))

    def test_debian_finds_no_error_in_the_package(self):
        # What Debian asks of every package: its copyright, its changelog
        # and a manual page of the command, and lintian's verdict.
        files = self.deb_files()
        for path in (f"usr/share/doc/{NAME}/copyright", f"usr/share/doc/{NAME}/changelog.gz",
                     f"usr/share/man/man1/{NAME}.1.gz"):
            self.assertEqual(files.get(path, ("?",))[0], "-", path)
        result = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True, timeout=600)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual((result.returncode, errors), (0, []), result.stdout + result.stderr)

    def test_the_program_is_built_with_debians_hardening(self):
        # lintian tells of a program built without Debian's hardening flags
        # in tags of its own (some only as information): fortified
        # functions, relocations bound and read-only at start.
        result = subprocess.run(["lintian", "--display-info", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True, timeout=600)
        hardening = [line for line in result.stdout.splitlines() if "hardening-" in line]
        self.assertEqual(hardening, [], result.stdout + result.stderr)

    def test_the_control_fields(self):
        fields = {}
        for name in ("Package", "Version", "Architecture", "Maintainer", "Description",
                     "Section", "Priority", "Depends"):
            fields[name] = run("dpkg-deb", "--field", self.deb, name).strip()
        self.assertEqual(fields["Package"], NAME)
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], self.arch)
        self.assertEqual(fields["Section"], "graphics")
        self.assertRegex(fields["Maintainer"], r"^.+ <[^@\s]+@[^@\s]+>$")
        self.assertTrue(fields["Description"].startswith("Prepare photo print orders"))

        depends = [d.strip() for d in fields["Depends"].split(",")]
        names = [re.match(r"^([a-z0-9.+-]+)", d).group(1) for d in depends]
        self.assertEqual(len(names), len(set(names)), depends)
        # The libraries the program links, and the plug-ins it loads.
        for wanted in ("libqt6widgets6", "libqt6network6", "libqt6printsupport6", "libcurl4",
                       "libssl3", "libxslt1.1", "libxml2", "libplist3", "qt6-image-formats-plugins"):
            self.assertIn(wanted, names)
        # Hunspell, for the spell checking of the instruction fields, and a
        # dictionary for it.
        self.assertTrue(any(n.startswith("libhunspell-") for n in names), names)
        recommends = run("dpkg-deb", "--field", self.deb, "Recommends").strip()
        self.assertIn("hunspell-en-us", recommends)
        # Every one is a real Debian package (here: one this machine has).
        for name in names:
            status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name],
                                    capture_output=True, text=True)
            self.assertIn("installed", status.stdout, name)
        # Nothing the program only needs for building.
        for name in names:
            self.assertFalse(name.endswith("-dev"), name)

    def test_the_tarball_is_the_same_tree_in_a_folder_of_its_own(self):
        with tarfile.open(self.tgz) as tar:
            files = {}
            for m in tar.getmembers():
                kind = "l" if m.issym() else "d" if m.isdir() else "-"
                files[m.name.rstrip("/")] = (kind, m.linkname if m.issym() else None)
        self.assertTrue(all(p.split("/")[0] == TARBALL for p in files), sorted(files)[:5])
        self.check_tree(files, TARBALL + "/")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
