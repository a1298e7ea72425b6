#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/).
# BUILD_DIR and extra CMake arguments can be given: scripts/build.sh -DKELVO_SANITIZE=ON
# BUILD_TARGETS="runner gamewriter" builds only those targets (default: everything),
# one after another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
# ccache (when present) shares objects between clones at other paths.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Lets ccache cache the compiles that use the test programs' precompiled headers.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
