#!/usr/bin/env python3
"""Checks of the named-ID generator on small resource trees of its own."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "res", "tools", "gen_named_ids.py")


class Tree:
    def __init__(self, layouts, names="", extra_rc=""):
        self.dir = tempfile.mkdtemp()
        rc = []
        for i, text in enumerate(layouts):
            path = f"layout{i}.xml"
            with open(os.path.join(self.dir, path), "w", encoding="utf-8") as f:
                f.write(text)
            rc.append(f'L{i} {"LAYOUT" if i % 2 == 0 else "LAYOUTGLOBAL"} "{path}"')
        with open(os.path.join(self.dir, "ui.rc"), "w", encoding="utf-8") as f:
            f.write("\n".join(rc) + "\n" + extra_rc)
        with open(os.path.join(self.dir, "names.txt"), "w", encoding="utf-8") as f:
            f.write(names)

    def run(self):
        out = os.path.join(self.dir, "out")
        proc = subprocess.run([sys.executable, GENERATOR, "--rc", os.path.join(self.dir, "ui.rc"), "--names",
                               os.path.join(self.dir, "names.txt"), "--out", out],
                              capture_output=True, text=True)
        rows = None
        if proc.returncode == 0:
            with open(os.path.join(out, "NamedIdTable.cpp"), encoding="utf-8") as f:
                rows = []
                for line in f:
                    line = line.strip()
                    if line.startswith('{L"'):
                        name, rid = line[3:].rstrip("},").split('", ')
                        rows.append((name, int(rid)))
        return proc, rows


class GeneratorTest(unittest.TestCase):
    def test_rows_are_sorted_with_the_start_row_and_ids_counting_up(self):
        proc, rows = Tree(['<SOUI><root><window name="zeta"/><text name="alpha"/><text name="img_b"/>'
                           '<text name="imgB"/></root></SOUI>',
                           '<SOUI><root><text name="alpha"/></root></SOUI>']).run()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(rows, [("_name_start", 65535), ("alpha", 65536), ("imgB", 65537), ("img_b", 65538),
                                ("zeta", 65539)])

    def test_explicit_ids_are_kept_and_skipped_by_the_counter(self):
        proc, rows = Tree(['<SOUI><root><window name="b" id="65536"/><window name="a"/><window name="c" id="0x10"/>'
                           '<window name="d" id="IDOK"/></root></SOUI>']).run()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(rows, [("_name_start", 65535), ("a", 65537), ("b", 65536), ("c", 16), ("d", 65538)])

    def test_class_skin_and_value_names_are_no_control_names(self):
        proc, rows = Tree(['<SOUI><style><class name="cls_x"/></style><skin><imglist name="skin_x"/></skin>'
                           '<themeStyle><style theme="default"><class name="gts_x"/></style></themeStyle>'
                           '<root><window name="wnd"><template><text name="in_template"/></template></window>'
                           '</root></SOUI>']).run()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual([r[0] for r in rows], ["_name_start", "in_template", "wnd"])

    def test_the_names_list_adds_names_and_fixes_ids(self):
        proc, rows = Tree(['<SOUI><root><window name="btn_a"/></root></SOUI>'],
                          names="# comment\nbtn_a = 10\nbtn_later\n").run()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(rows, [("_name_start", 65535), ("btn_a", 10), ("btn_later", 65536)])

    def test_included_scripts_bring_their_layouts(self):
        tree = Tree([], extra_rc='#include "more.rc"\n')
        with open(os.path.join(tree.dir, "more.rc"), "w") as f:
            f.write('X LAYOUT "x.xml"\n')
        with open(os.path.join(tree.dir, "x.xml"), "w") as f:
            f.write('<SOUI><root><window name="from_include"/></root></SOUI>')
        proc, rows = tree.run()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(("from_include", 65536), rows)

    def test_faults_stop_the_build(self):
        cases = {
            "two ids for one name": (['<SOUI><root><window name="a" id="1"/></root></SOUI>',
                                      '<SOUI><root><window name="a" id="2"/></root></SOUI>'], ""),
            "list and layout disagree": (['<SOUI><root><window name="a" id="3"/></root></SOUI>'], "a = 4\n"),
            "name too long": (['<SOUI><root><window name="%s"/></root></SOUI>' % ("n" * 52)], ""),
            "name before the start row": (['<SOUI><root><window name="Upper"/></root></SOUI>'], ""),
            "reserved name": (['<SOUI><root><window name="_name_start"/></root></SOUI>'], ""),
            "malformed layout": (['<SOUI><root>'], ""),
            "id in the list no number": ([], "a = x\n"),
        }
        for what, (layouts, names) in cases.items():
            with self.subTest(what):
                proc, _ = Tree(layouts, names).run()
                self.assertNotEqual(proc.returncode, 0)
                self.assertIn("gen_named_ids:", proc.stderr)


if __name__ == "__main__":
    unittest.main()
