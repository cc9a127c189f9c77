"""The build of the stand-in asset pack (cmake/standin_pack.cmake with the build's pack writer), in
a small build of its own: a pack damaged or removed after the build wrote it is written again by
the next build, only what is wrong in it, whatever its files' times say, and whatever stands in the
place of its files and folders; a build with nothing wrong writes nothing; and a start refused on
that pack, or a damaged file of it that a reader names, names the command that writes it again,
which does."""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WRITER = os.environ.get("CV_PACK_WRITER", "")
CMAKE = os.environ.get("CV_CMAKE", "cmake")
GENERATOR = os.environ.get("CV_GENERATOR", "Ninja")
PROGRAM = os.environ.get("CV_PROGRAM", "")
LIBRARY = os.environ.get("CV_STANDIN_LIB", "")


def tree(root):
    """Every file below root, by its path there, with its bytes and its time."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as fh:
                files[os.path.relpath(path, root)] = (fh.read(), os.stat(path).st_mtime_ns)
    return files


def flip_keeping_time(path):
    """One byte changed, the size kept and the time set far into the past, before the stamp's."""
    with open(path, "r+b") as fh:
        fh.seek(100)
        byte = fh.read(1)
        fh.seek(100)
        fh.write(bytes([byte[0] ^ 0xFF]))
    os.utime(path, (978307200, 978307200))


@unittest.skipUnless(WRITER and PROGRAM and LIBRARY, "run by ctest, which names the build's programs")
class StandinPackBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.src = os.path.join(cls.tmp.name, "src")
        cls.build = os.path.join(cls.tmp.name, "build")
        cls.pack = os.path.join(cls.build, "assets")
        os.makedirs(cls.src)
        with open(os.path.join(cls.src, "CMakeLists.txt"), "w") as fh:
            fh.write("cmake_minimum_required(VERSION 3.20)\n"
                     "project(pack_build NONE)\n"
                     f"include({SOURCE}/cmake/standin_pack.cmake)\n"
                     f"cv_standin_pack(standin_assets {WRITER} ${{CMAKE_BINARY_DIR}}/assets "
                     f"{SOURCE}/standin/assets/fonts)\n")
        p = subprocess.run([CMAKE, "-S", cls.src, "-B", cls.build, "-G", GENERATOR],
                           capture_output=True, text=True)
        assert p.returncode == 0, p.stdout + p.stderr
        p = cls.run_build()
        assert p.returncode == 0, p.stdout + p.stderr
        cls.written = tree(cls.pack)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def run_build(cls):
        return subprocess.run([CMAKE, "--build", cls.build], capture_output=True, text=True)

    def assert_pack_as_written(self):
        now = tree(self.pack)
        self.assertEqual(sorted(now), sorted(self.written))
        for name, (data, _) in now.items():
            self.assertEqual(data, self.written[name][0], name)

    def test_a_build_writes_again_what_is_missing_or_changed_and_only_that(self):
        levels = os.path.join(self.pack, "data", "levels.doc")
        text_fr = os.path.join(self.pack, "text_fr")
        outside = os.path.join(self.tmp.name, "outside")

        def copied_outside(path):
            """A copy of what is at path outside the pack, the same bytes, for a link to it."""
            shutil.rmtree(outside, ignore_errors=True)
            os.makedirs(outside)
            copy = os.path.join(outside, os.path.basename(path))
            (shutil.copytree if os.path.isdir(path) else shutil.copy)(path, copy)
            return copy

        def linked(path):
            copy = copied_outside(path)
            (shutil.rmtree if os.path.isdir(path) else os.remove)(path)
            os.symlink(copy, path)

        def made_file(path):
            (shutil.rmtree if os.path.isdir(path) else os.remove)(path)
            with open(path, "wb") as fh:
                fh.write(b"x")

        cases = [
            ("the level registry emptied", lambda: open(levels, "wb").close(),
             ["data/levels.doc (0 bytes, not"]),
            ("a byte of the text table changed, the file's time kept old",
             lambda: flip_keeping_time(os.path.join(self.pack, "text_en", "strings.doc")),
             ["text_en/strings.doc (changed)"]),
            ("the sound bank removed", lambda: os.remove(os.path.join(self.pack, "sounds.bank")),
             ["sounds.bank (missing)"]),
            ("a folder of the pack removed", lambda: shutil.rmtree(text_fr), ["text_fr/strings.doc (missing)"]),
            # What stands in the place of a file or a folder of the pack is replaced: the build
            # owns the pack's folder.
            ("the level registry a folder, holding a file",
             lambda: (os.remove(levels), os.makedirs(os.path.join(levels, "inner"))),
             ["data/levels.doc (a folder, not a file)"]),
            ("the level registry a link to a copy of it", lambda: linked(levels),
             ["data/levels.doc (a link, not a file)"]),
            ("a text folder a file", lambda: made_file(text_fr), ["text_fr/strings.doc (text_fr is not a folder)"]),
            ("a text folder a link to a copy of it", lambda: linked(text_fr),
             ["text_fr/strings.doc (text_fr is a link)"]),
            ("the pack a file", lambda: made_file(self.pack), ["data/aim_beam (missing)"]),
            ("the pack removed", lambda: shutil.rmtree(self.pack), ["data/aim_beam (missing)"]),
        ]
        for label, damage, named in cases:
            with self.subTest(label):
                before = tree(self.pack)
                damage()
                untouched = {}
                if os.path.isdir(self.pack):
                    untouched = {n: v for n, v in tree(self.pack).items() if before.get(n) == v}
                outside_before = tree(outside) if os.path.isdir(outside) else {}
                p = self.run_build()
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                for text in named:
                    self.assertIn(text, p.stdout)
                self.assertFalse(os.path.islink(self.pack))
                for folder, dirs, files in os.walk(self.pack):
                    links = [n for n in dirs + files if os.path.islink(os.path.join(folder, n))]
                    self.assertEqual(links, [], folder)
                self.assert_pack_as_written()
                # What a link led to is left as it was: the pack is written in its own folder.
                if outside_before:
                    self.assertEqual(tree(outside), outside_before)
                # The files the damage left alone are left as they were, their times too.
                after = tree(self.pack)
                self.assertEqual([n for n in untouched if after[n] != untouched[n]], [],
                                 "written again though whole")
                # And the build after it finds nothing to write.
                p = self.run_build()
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                self.assertNotIn("written", p.stdout)
                self.assertEqual(tree(self.pack), after)
                shutil.rmtree(outside, ignore_errors=True)

    def test_a_stamp_that_lists_a_file_no_longer_written_has_the_pack_and_the_stamp_written_again(self):
        stamp = self.pack + ".stamp"
        with open(stamp, "a") as fh:
            fh.write("file 3 0000000000000000 data/gone.doc\n")
        p = self.run_build()
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn("data/gone.doc (missing)", p.stdout)
        self.assertIn(f"{len(self.written)} files written", p.stdout)
        self.assert_pack_as_written()
        with open(stamp) as fh:
            self.assertNotIn("data/gone.doc", fh.read())
        p = self.run_build()
        self.assertNotIn("written", p.stdout)

    def start(self, frames=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("CV_")}
        env.update({"CV_STEPS": "create,surface,frame", "CV_ASSETS": self.pack, "CV_GLLOG": "0",
                    "CV_QUIET_JAVA": "1", "CV_DATA": os.path.join(self.tmp.name, "saves"),
                    "SDL_AUDIODRIVER": "dummy"})
        if frames:
            env["CV_FRAMES"] = str(frames)
        return subprocess.run([PROGRAM, LIBRARY], env=env, capture_output=True, text=True, timeout=120)

    def write_again(self, command):
        p = subprocess.run([CMAKE] + command.split()[1:], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assert_pack_as_written()

    def test_a_start_refused_on_the_pack_names_the_command_that_writes_it_again(self):
        levels = os.path.join(self.pack, "data", "levels.doc")
        open(levels, "wb").close()
        p = self.start()
        self.assertEqual(p.returncode, 2, p.stderr)
        last = p.stderr.splitlines()[-1]
        command = f"cmake --build {self.build} --target standin_assets"
        self.assertEqual(last, f"!! asset folder (CV_ASSETS) {self.pack}: its level registry data/levels.doc "
                               f"holds no level to start; it is the stand-in pack of the build in "
                               f"{self.build}: run {command} to write it again")
        self.write_again(command)

    def test_a_damaged_file_of_the_pack_that_a_reader_names_names_the_command_that_writes_it_again(self):
        flip_keeping_time(os.path.join(self.pack, "text_en", "strings.doc"))
        p = self.start(frames=30)
        self.assertEqual(p.returncode, 0, p.stderr)
        command = f"cmake --build {self.build} --target standin_assets"
        lines = [l for l in p.stderr.splitlines() if l.startswith("[RESOURCE] damaged_file=")]
        self.assertEqual(lines, ["[RESOURCE] damaged_file=text_en/strings.doc reason=chunk-hash-mismatch; it is "
                                 f"the stand-in pack of the build in {self.build}: run {command} to write it "
                                 "again"])
        self.write_again(command)


if __name__ == "__main__":
    unittest.main()
