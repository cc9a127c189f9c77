"""The table generator: what counts as a definition or a reference, the entries it makes for
functions and imports that are not written yet, and the mistakes it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "gen_tables.py")


class GenTables(unittest.TestCase):
    def run_gen(self, files, imports=("free", "malloc", "__errno"), users=()):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        for rel, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as fh:
                fh.write(text)
        with open(os.path.join(root, "imports.txt"), "w") as fh:
            fh.write("\n".join(imports) + "\n")
        out = os.path.join(root, "gen")
        p = subprocess.run([sys.executable, GEN, "--root", root, "--out", out, "--imports",
                            os.path.join(root, "imports.txt")]
                           + [arg for u in users for arg in ("--users", u)] + ["runtime", "game"],
                           capture_output=True, text=True)
        self.out = out
        return p

    def read(self, name):
        with open(os.path.join(self.out, name)) as fh:
            return fh.read()

    def test_tables_and_scaffolding(self):
        p = self.run_gen({
            "game/a/a.cpp": "GUEST_FN(f_00100004) { return f_00100000(0,0,0,0,0); }\n"
                            "// f_00200000 only in a comment\n"
                            'const char* s = "f_00300000 in a string counts";\n',
            "runtime/imp.cpp": "IMPORT_FN(malloc) { return 0; }\n",
        })
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("1 translated functions, 2 untranslated entries remain; 1/3 imports", p.stdout)
        fntab = self.read("fntab.cpp")
        self.assertIn('GUEST_FN(f_00100000) { unlifted_called(0x00100000u, "f_00100000"); }',
                      fntab)
        self.assertNotIn("f_00200000", fntab)
        rows = [l.strip() for l in fntab.splitlines() if l.strip().startswith("{0x")]
        self.assertEqual(rows, ["{0x00100000u, f_00100000},", "{0x00100004u, f_00100004},",
                                "{0x00300000u, f_00300000},"])
        self.assertIn("const uint32_t FNTAB_UNTRANSLATED_N = 2;", fntab)
        imptab = self.read("imptab.cpp")
        self.assertIn('IMPORT_FN(free) { return unimplemented_import("free"); }', imptab)
        self.assertNotIn("IMPORT_FN(malloc)", imptab)
        # byte order: "__errno" before the lower-case names
        self.assertLess(imptab.index('{"__errno"'), imptab.index('{"free"'))
        self.assertIn("uint64_t imp_malloc(", self.read("protos.h"))

    def test_refusals(self):
        cases = [
            ({"game/a.cpp": "GUEST_FN(f_00100000) {}\n", "game/b.cpp": "GUEST_FN(f_00100000) {}\n"},
             "defined twice"),
            ({"runtime/a.cpp": "IMPORT_FN(dlopen) {}\n"}, "outside the import table"),
            ({"game/a.cpp": "GUEST_FN(f_00100002) {}\n"}, "not at a 4-byte aligned address"),
        ]
        for files, message in cases:
            p = self.run_gen(files)
            self.assertNotEqual(p.returncode, 0)
            self.assertIn(message, p.stderr)

    def test_each_file_declares_only_what_it_names(self):
        files = {
            "game/a/a.cpp": "GUEST_FN(f_00100000) { return f_00100004(0,0,0,0,0); }\n",
            "game/a/b.cpp": "GUEST_FN(f_00100004) { return 0; }\n",
            "game/a/a.h": "inline uint64_t g() { return f_00100008(0,0,0,0,0); }\n",
            "tests/a_test.cpp": "auto p = f_00100000; auto q = f_00900000;  // unknown to the game\n",
        }
        p = self.run_gen(files, users=("tests",))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("2 translated functions, 1 untranslated entries", p.stdout,
                      "names used only by tests add no entries")
        protos = self.read("protos.h")
        self.assertIn("uint64_t imp_free(", protos)
        self.assertNotIn("f_001", protos)
        self.assertIn("#include CV_PROTOS_FILE", protos)
        a = self.read("protos/game__a__a.cpp.h")
        self.assertIn("f_00100000(", a)
        self.assertIn("f_00100004(", a)
        self.assertNotIn("f_00100008", a, "names used in headers are in the shared list")
        self.assertNotIn("f_00100000", self.read("protos/game__a__b.cpp.h"))
        self.assertIn("f_00100008(", self.read("protos_shared.h"))
        t = self.read("protos/tests__a_test.cpp.h")
        self.assertIn("f_00100000(", t)
        self.assertNotIn("f_00900000", t)
        every = self.read("protos_all.h")
        for x in ("00100000", "00100004", "00100008"):
            self.assertIn(f"f_{x}(", every)

        # a new function changes the lists of the files that name it, and no other
        lists = ["protos.h", "protos_shared.h", "protos/game__a__b.cpp.h", "protos/tests__a_test.cpp.h"]
        before = {n: os.stat(os.path.join(self.out, n)).st_mtime_ns for n in lists}
        with open(os.path.join(self.tmp.name, "game/a/a.cpp"), "a") as fh:
            fh.write("GUEST_FN(f_0010000c) { return f_00100010(0,0,0,0,0); }\n")
        subprocess.run([sys.executable, GEN, "--root", self.tmp.name, "--out", self.out, "--imports",
                        os.path.join(self.tmp.name, "imports.txt"), "--users", "tests", "runtime", "game"],
                       check=True, capture_output=True)
        for n in lists:
            self.assertEqual(os.stat(os.path.join(self.out, n)).st_mtime_ns, before[n], n)
        self.assertIn("f_00100010(", self.read("protos/game__a__a.cpp.h"))

    def test_unchanged_output_is_not_rewritten(self):
        files = {"game/a.cpp": "GUEST_FN(f_00100000) {}\n"}
        self.run_gen(files)
        path = os.path.join(self.out, "fntab.cpp")
        before = os.stat(path).st_mtime_ns
        subprocess.run([sys.executable, GEN, "--root", self.tmp.name, "--out", self.out, "--imports",
                        os.path.join(self.tmp.name, "imports.txt"), "runtime", "game"], check=True,
                       capture_output=True)
        self.assertEqual(os.stat(path).st_mtime_ns, before)


if __name__ == "__main__":
    unittest.main()
