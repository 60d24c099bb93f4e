"""A start page that cannot be loaded, as a person meets it: one line on stderr with the reason,
the engine's error page in the main window, the splash window still above it (neither the failed
load nor the error page is a finished page load), the client alive until it is closed, and the
first page that does load later (the user reloads) freeing the splash."""
import http.server
import os
import ssl
import subprocess
import tempfile
import threading
import unittest

from harness import MAIN_TITLE, SPLASH_TITLE, ClientSession, content_box, holds_for, wait_until

ERROR_TEXT_AREA = (0, 30, 600, 60)  # x, y, w, h in the main window: the top lines of its web view
RELOAD_CLICK_AT = (100, 620)  # in the main window, below the splash window


class TlsServer:
    """An HTTPS server on a free loopback port with a certificate nobody trusts (self-signed)."""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="pd-e2e-tls-")
        cert, key = os.path.join(self.folder, "cert.pem"), os.path.join(self.folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True, timeout=60)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"https://127.0.0.1:{self.server.server_address[1]}/"
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        subprocess.run(["rm", "-rf", self.folder], check=False)


class StartPageFailureTest(unittest.TestCase):
    def wait_for_failure(self, s, main, failing_url, *words):
        """One line on stderr for the page that failed, holding the words of its reason, and the
        engine's error page (the reason, in words) at the top of the main window."""
        line = f"PelloryDadev: page {failing_url} not loaded: "
        wait_until(lambda: line in s.stderr_text(), 30, lambda: f"the failure on stderr; it holds {s.stderr_text()!r}")
        reports = [text for text in s.stderr_text().splitlines() if failing_url in text]
        self.assertEqual(len(reports), 1, reports)
        for word in words:
            self.assertIn(word.lower(), reports[0].lower())
        wait_until(lambda: content_box(s.screenshot(f"{s.name}-error-page", main), *ERROR_TEXT_AREA), 10,
                   "the error page in the main window")

    def start_url(self, s):
        return f"http://127.0.0.1:{s.port}/?p=mac&n=PelloryDadev"

    def test_refused_start_page_is_reported_and_shown_while_the_splash_stays_until_the_client_is_closed(self):
        with ClientSession("refused", service=False) as s:
            splash = s.wait_for_window(SPLASH_TITLE)
            main = s.wait_for_window(MAIN_TITLE)
            self.wait_for_failure(s, main, self.start_url(s), "refused")
            # Neither the failed load's end nor the error page's own load frees the splash.
            self.assertTrue(holds_for(lambda: s.window_mapped(splash), 5), "splash window went away")
            self.assertIsNone(s.exit_status(timeout=0), "the client ended")
            order = s.stacking_order()  # top-most first
            self.assertLess(order.index(splash), order.index(main), "splash window is not above the main window")
            s.screenshot("refused-splash-over-error-page")

            s.close_window(main)
            self.assertEqual(s.exit_status(timeout=15), 0, s.stderr_text()[-2000:])
            self.assertFalse(s.window_exists(splash))
            self.assertFalse(s.window_exists(main))

    def test_page_that_loads_after_a_refusal_frees_the_splash(self):
        with ClientSession("refused-then-reloaded", service=False) as s:
            splash = s.wait_for_window(SPLASH_TITLE)
            main = s.wait_for_window(MAIN_TITLE)
            self.wait_for_failure(s, main, self.start_url(s), "refused")
            # The service comes up; the user reloads from the web view's context menu (away from
            # the splash window), where Reload is the first item that can be chosen.
            s.start_service()
            s.focus(main)
            s.click(*RELOAD_CLICK_AT, window=main, button=3)
            s.key("Down")
            s.key("Return")
            self.assertEqual(s.wait_for_page_load()["query"], "p=mac&n=PelloryDadev")
            wait_until(lambda: not s.window_exists(splash), 10, "the splash window to go away")
            self.assertTrue(s.window_mapped(main))

    def test_the_reason_is_named_for_a_host_that_is_not_found_and_a_certificate_that_is_refused(self):
        with TlsServer() as tls:
            # (case, where the start page sends the client, words of the reason)
            cases = [("unknown-host", "http://no-such-host.invalid/", ["resolving", "no-such-host.invalid"]),
                     ("certificate", tls.url, ["TLS", "issuer not trusted"])]
            for name, target, words in cases:
                with self.subTest(name), ClientSession(name, service_env={"PD_FIXTURE_START_REDIRECT": target}) as s:
                    splash = s.wait_for_window(SPLASH_TITLE)
                    main = s.wait_for_window(MAIN_TITLE)
                    self.wait_for_failure(s, main, target + "?p=mac&n=PelloryDadev", *words)
                    self.assertTrue(holds_for(lambda: s.window_mapped(splash), 3), "splash window went away")


if __name__ == "__main__":
    unittest.main()
