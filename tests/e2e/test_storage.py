"""Browser storage survives closing the window and starting again."""

import unittest

from k5e2e import AppTestCase


class Storage(AppTestCase):
    def test_local_storage_survives_close_and_restart(self):
        app = self.start_app()
        app.js("""
            localStorage.setItem("theme", "dark");
            // What the page writes while it unloads is kept too (the workspace snapshot does this).
            addEventListener("pagehide", () => localStorage.setItem("snapshot", JSON.stringify({ at: "unload" })));
            sessionStorage.setItem("page-only", "1");
        """)
        app = self.restart_app()
        self.assertEqual(app.js("return [localStorage.getItem('theme'), localStorage.getItem('snapshot'), "
                                "sessionStorage.getItem('page-only')]"),
                         ["dark", '{"at":"unload"}', None])
        self.assertEqual(app.invoke("check_setup_needed"), True)

    def test_ending_the_driver_session_closes_the_app_the_same_way(self):
        app = self.start_app()
        app.js("localStorage.setItem('zoomLevel', '1.25')")
        app.quit()
        app = self.start_app()
        self.assertEqual(app.js("return localStorage.getItem('zoomLevel')"), "1.25")


if __name__ == "__main__":
    unittest.main()
