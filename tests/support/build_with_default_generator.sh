#!/usr/bin/env bash
# Builds the whole project afresh in FOLDER the way the plain CMake commands do, with CMake's
# default generator (Unix Makefiles here) where the everyday build uses Ninja: Ninja makes the
# folders of a rule's outputs by itself, Make does not, so a rule that relies on that only
# fails here.
#   build_with_default_generator.sh SOURCE FOLDER [configure arguments...]
set -euo pipefail
source=$1 folder=$2
shift 2
rm -rf "${folder:?}"
# A generator chosen through the environment would not be the default one.
unset CMAKE_GENERATOR
cmake -S "$source" -B "$folder" "$@" >/dev/null
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --build "$folder"
# Only a failed build is worth keeping to look at.
rm -rf "${folder:?}"
