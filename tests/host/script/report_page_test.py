#!/usr/bin/python3
"""--test --report's page, opened from the disk in headless Chromium: every
file of a suite that breaks every way listed with its result, each failure
with its line, the failed picture's expected, actual and difference loaded,
the flip and slide controls changing what the compare view shows, and
nothing asked of the network.

usage: report_page_test.py PATH/TO/panelhost FIXTURE_DIR"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import breaking_suite  # noqa: E402
import host_process  # noqa: E402
from live_browser import browser  # noqa: E402

WRAPPER, FIXTURES = None, None


class ReportPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.names = breaking_suite.make(cls.tmp, FIXTURES)
        # A picture whose name a link must escape, of a file whose name the page must.
        shutil.copy(os.path.join(cls.tmp, "grey.png"), os.path.join(cls.tmp, "grey #1 100%.png"))
        odd = "i odd & #2.scenario"
        with open(os.path.join(cls.tmp, odd), "w") as f:
            f.write('module %s\nexpect-png "grey #1 100%%.png"\n' % os.path.join(FIXTURES, "frame_fixture.gau"))
        cls.names.append(odd)
        cls.suite = host_process.run([WRAPPER, "--test", *cls.names, "--watchdog", "1", "--report",
                                    "--output", "out"], text=True, cwd=cls.tmp)
        cls.page = os.path.join(cls.tmp, "out", "index.html")
        cls.driver = browser(os.path.join(cls.tmp, "profile"))
        cls.driver.get("file://" + cls.page)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def test_every_file_is_listed_with_its_result_and_time_and_each_failure_with_its_line(self):
        self.assertEqual(self.suite.returncode, 1, self.suite.stderr)
        self.assertEqual(self.suite.stdout.splitlines()[-2:], ["report: out/index.html", "2 passed, 7 failed"])
        files = self.js("""return [...document.querySelectorAll('section.file')].map(s => [
            s.querySelector('.name').textContent, s.querySelector('.result').textContent,
            s.querySelector('.time').textContent,
            [...s.querySelectorAll('li')].map(l => [l.className, l.textContent])])""")
        self.assertEqual([f[0] for f in files], self.names)
        self.assertEqual([f[1] for f in files],
                         ["passed", "error", "error", "error", "error", "failed", "error", "passed", "failed"])
        for name, _, time, _ in files:
            self.assertRegex(time, r"^\d+\.\d\d s$", name)
        lines = {f[0]: f[3] for f in files}
        self.assertEqual(lines["a_passes.scenario"], [])
        self.assertTrue(lines["b_faults.scenario"][0][1].startswith("error: b_faults.scenario:2: exception 0xC0000005"))
        self.assertIn("exit status 5", lines["c_hangs.scenario"][0][1])
        self.assertEqual(lines["e_no_parse.scenario"],
                         [["error", 'error: e_no_parse.scenario:2: unknown step "clik"; did you mean "click"?']])
        self.assertEqual([c for c, _ in lines["g_fails_then_errs.scenario"]], ["failure", "error"])
        self.assertTrue(lines["f_picture.scenario"][0][1].startswith(
            'f_picture.scenario:3: expected picture grey.png of gauge "Frame Fixture": 352 pixels differ'))
        self.assertIn("2 passed", self.js("return document.querySelector('.summary').textContent"))

    def test_the_failed_pictures_load_side_by_side(self):
        pictures = self.js("""return [...document.querySelectorAll('figure.picture img')].map(i =>
            [i.className, i.getAttribute('src'), i.complete, i.naturalWidth, i.naturalHeight])""")
        odd = "i%20odd%20%26%20%232/grey%20%231%20100%25"
        self.assertEqual([(c, s) for c, s, *_ in pictures], [
            ("expected", "f_picture/grey.expected.png"), ("actual", "f_picture/grey.actual.png"),
            ("diff", "f_picture/grey.diff.png"), ("under", "f_picture/grey.expected.png"),
            ("over", "f_picture/grey.actual.png"),
            ("expected", odd + ".expected.png"), ("actual", odd + ".actual.png"), ("diff", odd + ".diff.png"),
            ("under", odd + ".expected.png"), ("over", odd + ".actual.png")])
        for c, s, complete, w, h in pictures:
            self.assertEqual((complete, w, h), (True, 64, 48), s)
        # The pictures each shown at one zoom, the gauge's pixels as squares.
        widths = self.js("return [...document.querySelectorAll('.side img')].map(i => i.getBoundingClientRect().width)")
        self.assertEqual(len(widths), 6)
        self.assertEqual(len(set(widths)), 1)
        self.assertGreater(widths[0], 64)

    def test_flip_and_slide_change_what_the_compare_view_shows(self):
        state = "const s = document.querySelector('.stage'); return [s.dataset.showing, s.querySelector('.over').style.width]"
        self.assertEqual(self.js(state), ["both", "50%"])
        button = self.driver.find_element("css selector", "button.flip")
        button.click()
        self.assertEqual(self.js(state), ["actual", "100%"])
        button.click()
        self.assertEqual(self.js(state), ["expected", "0%"])
        self.js("const r = document.querySelector('input.slide'); r.value = 30; r.dispatchEvent(new Event('input'))")
        self.assertEqual(self.js(state), ["both", "30%"])
        self.assertIn("30%", self.js("return document.querySelector('.showing').textContent"))

    def test_it_loads_nothing_but_its_own_pictures_from_the_disk(self):
        loaded = self.js("return [...document.querySelectorAll('[src], [href]')].map(e => e.src || e.href)")
        self.assertEqual(len(loaded), 10)
        base = "file://" + os.path.dirname(self.page) + "/"
        self.assertEqual([u for u in loaded if not u.startswith(base)], [])
        self.assertEqual(self.js("return document.querySelectorAll('link, iframe, object, embed').length"), 0)
        with open(self.page, encoding="utf-8") as f:
            self.assertNotIn("http", f.read())

    def test_failed_only_hides_the_files_that_passed(self):
        shown = "return [...document.querySelectorAll('section.file')].filter(s => s.offsetParent).length"
        self.driver.find_element("id", "failed-only").click()
        self.assertEqual(self.js(shown), 7)
        self.driver.find_element("id", "failed-only").click()
        self.assertEqual(self.js(shown), 9)


if __name__ == "__main__":
    WRAPPER, FIXTURES = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
