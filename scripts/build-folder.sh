# Sourced by the other scripts, so that each of them configures, builds and reads the same
# build folder in the same way. It moves to the repository's root.
#   PD_BUILD_DIR          the build folder; default: build (a relative one is taken from the
#                         repository's root)
#   PELLORY_FIXTURE_PORT  when set, the loopback port of the demo and test service (the CMake
#                         setting of that name); a build folder keeps its port until told another
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${PD_BUILD_DIR:-build}

# Configures the build folder, with any further CMake arguments given.
configure() {
  local args=(-S . -B "$build")
  # Ninja for a new folder; one that has a generator keeps it (CMake refuses a change).
  [ -f "$build/CMakeCache.txt" ] || args+=(-G Ninja)
  [ -z "${PELLORY_FIXTURE_PORT:-}" ] || args+=("-DPELLORY_FIXTURE_PORT=$PELLORY_FIXTURE_PORT")
  cmake "${args[@]}" "$@" >/dev/null
}

# The value of a CMake setting of the configured build folder.
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
