"""A program the client starts (the system opener) gets the environment the client was given:
on a machine without a GPU the client keeps the toolkit and the engine from probing GL while they
start, and what it sets for that is its own business, gone before any program is started."""
import json
import os
import sys
import unittest

from download_support import DownloadSession

# An opener that records its arguments like the harness's and, beside them, its environment.
RECORDING_OPENER = """#!{python}
import json, os, sys
with open({log!r}, "a", encoding="utf-8") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
with open({env_log!r}, "w", encoding="utf-8") as f:
    json.dump(dict(os.environ), f)
"""


def read_environ(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = [e.decode("utf-8", "replace") for e in f.read().split(b"\0") if e]
    return dict(e.split("=", 1) for e in entries if "=" in e)


class ChildEnvironmentTest(unittest.TestCase):
    def test_opener_gets_exactly_the_environment_the_client_was_given(self):
        env_log = {}

        def recording_opener(s):
            env_log["path"] = os.path.join(s.tmp, "opener-environment.json")
            with open(os.path.join(s.tmp, "bin", "xdg-open"), "w") as f:
                f.write(RECORDING_OPENER.format(python=sys.executable, log=s.opener_log, env_log=env_log["path"]))

        with DownloadSession("child-environment", "autostart.html", before_start=recording_opener) as s:
            self.assertEqual(s.wait_opened(1, timeout=30), [[s.startup_path("listado.csv")]])
            # As it was handed to the client at exec (later changes do not show there).
            given = read_environ(s.client.pid)
            with open(env_log["path"], encoding="utf-8") as f:
                seen = json.load(f)
        self.assertEqual(sorted(set(seen) - set(given)), [], "variables the client added")
        self.assertEqual(sorted(set(given) - set(seen)), [], "variables the client removed")
        self.assertEqual({k: v for k, v in seen.items() if given[k] != v}, {}, "variables the client changed")


if __name__ == "__main__":
    unittest.main()
