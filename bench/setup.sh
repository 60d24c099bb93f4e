#!/usr/bin/env bash
# Installs the benchmarks' peers and tools (Debian packages) on top of what the client needs.
exec "$(dirname "$0")/../scripts/setup.sh" surf chromium busybox python3-xlib curl
