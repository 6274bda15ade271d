"""The window keeps every other origin out: navigation, new windows, foreign content and the bridge."""

import unittest

from k5e2e import ENTRY_URL, SharedAppTestCase, wait_until


class SafeHost(SharedAppTestCase):
    def assert_still_home(self):
        self.assertEqual(self.app.js("return location.href"), ENTRY_URL)
        self.assertEqual(self.app.js("return document.documentElement.dataset.k5Ready"), "1")

    def test_navigation_and_new_windows_to_other_origins_are_refused(self):
        for target in ["https://example.com/", "file:///etc/hostname", "data:text/html,<p>x</p>", "k5://other/index.html"]:
            with self.subTest(target=target):
                self.app.js("location.href = arguments[0]", target)
                self.app.js_async("setTimeout(done, 300)")
                self.assert_still_home()
        self.assertIsNone(self.app.js("return window.open('https://example.com/')"))
        self.assertIsNone(self.app.js("return window.open('/index.html')"))
        self.assertEqual(self.workspace.opened_urls(), [], "nothing a script did left the app")

    def test_clicked_links_to_the_desktop_go_to_the_opener(self):
        self.app.js("""
            for (const [id, href, target] of [["ext", "https://example.com/page", "_blank"],
                                              ["mail", "mailto:ops@example.com", "_blank"],
                                              ["same", "https://example.org/", ""],
                                              ["file", "file:///etc/passwd", "_blank"]]) {
              const a = document.createElement("a");
              Object.assign(a, { id, href, target, textContent: id });
              a.style.display = "block";
              document.body.prepend(a);
            }
        """)
        for link in ["ext", "mail", "same", "file"]:
            self.app.driver.find_element("id", link).click()
        wait_until(lambda: len(self.workspace.opened_urls()) == 3, what="the opener")
        self.app.js_async("setTimeout(done, 300)")
        self.assertEqual(self.workspace.opened_urls(),
                         ["https://example.com/page", "mailto:ops@example.com", "https://example.org/"])
        self.assert_still_home()

    def test_the_policy_blocks_foreign_content_and_fonts_are_local(self):
        result = self.app.js_async("""
            (async () => {
              const violations = [];
              document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
              const img = document.createElement("img");
              img.src = "https://example.com/pixel.png";
              document.body.append(img);
              let evalError = null;
              try { eval("1"); } catch (e) { evalError = e.name; }
              const fetched = await fetch("https://example.com/").then(() => "loaded", () => "blocked");
              const fonts = await document.fonts.load('16px "Geist Variable"');
              setTimeout(() => done({ violations, evalError, fetched, fonts: fonts.length }), 200);
            })();
        """)
        self.assertEqual(result["evalError"], "EvalError")
        self.assertEqual(result["fetched"], "blocked")
        self.assertIn("img-src", result["violations"])
        self.assertIn("connect-src", result["violations"])
        self.assertGreater(result["fonts"], 0, "Geist comes from the app itself")

    def test_assets_are_served_with_their_types(self):
        paths = self.app.js("""
            return [...document.querySelectorAll("script[src], link[href]")].map((e) => e.getAttribute("src") || e.getAttribute("href"));
        """)
        script = next(p for p in paths if p.endswith(".js"))
        style = next(p for p in paths if p.endswith(".css"))
        cases = {
            "/index.html": (200, "text/html"),
            script: (200, "text/javascript"),
            style: (200, "text/css"),
            "/favicon.svg": (200, "image/svg+xml"),
            "/BRANDING.md": (200, "text/markdown"),
            "/missing.js": (404, "text/plain"),
            "/": (404, "text/plain"),
        }
        answers = self.app.js_async("""
            Promise.all(arguments[0].map((p) => fetch(p).then(async (r) =>
                [p, r.status, r.headers.get("content-type"), r.headers.get("content-security-policy") !== null,
                 (await r.text()).length])))
              .then(done);
        """, list(cases))
        for path, status, content_type, has_policy, length in answers:
            with self.subTest(path=path):
                self.assertEqual((status, content_type), cases[path])
                self.assertTrue(has_policy)
                if status == 200:
                    self.assertGreater(length, 0)
        self.assertIn("Unified Developer Workspace", self.app.js_async(
            "fetch('/BRANDING.md').then((r) => r.text()).then(done)"))

    def test_the_bridge_answers_only_the_app_page(self):
        self.app.driver.get("about:blank")
        self.assertEqual(self.app.refused("check_setup_needed"), "The bridge answers only the app's own pages")


if __name__ == "__main__":
    unittest.main()
