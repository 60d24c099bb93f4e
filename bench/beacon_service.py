#!/usr/bin/env python3
"""The fixture web service, with a clock on the start page's load beacon.

    beacon_service.py --port N   (and the rest of service.py's options)

Serves exactly what tests/fixture/service.py serves (same routes, same pages) and, the moment
a request arrives, prints on stdout "REQUEST <CLOCK_MONOTONIC ns>" for the start page (GET /,
whatever the query) and "LOADED <CLOCK_MONOTONIC ns>" for the page's load beacon (GET /__loaded). The clock is the
system-wide monotonic one, so the benchmark that started the browser can subtract its own
reading taken just before exec.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "fixture"))
import service  # noqa: E402


class BeaconHandler(service.Handler):
    def do_GET(self):
        # Read the clock before anything else, and print before answering: the reading is the
        # arrival of the request, not the end of our own work.
        now = time.monotonic_ns()
        if self.path.startswith("/__loaded"):
            print(f"LOADED {now}", flush=True)
        elif self.path == "/" or self.path.startswith("/?"):
            print(f"REQUEST {now}", flush=True)
        super().do_GET()


def main():
    # The service's own start-up (arguments, port report, serving), with this handler in its place.
    service.Handler = BeaconHandler
    service.main()


if __name__ == "__main__":
    main()
