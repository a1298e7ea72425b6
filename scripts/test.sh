#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the tests again built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Each build is run a second time to show that with nothing changed it does nothing.
# The normal build's tests include one short run of every benchmark (label bench_smoke).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
# Every target, whatever the caller's environment names.
unset BUILD_TARGETS
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
bash "$root/scripts/check_no_op_build.sh"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600)
if [[ "${SKIP_SANITIZERS:-0}" != 1 ]]; then
  asan=(-DKELVO_SANITIZE=ON -DKELVO_BENCH=OFF)
  BUILD_DIR="$root/build-asan" BUILD_TYPE=Debug bash "$root/scripts/build.sh" "${asan[@]}"
  BUILD_DIR="$root/build-asan" BUILD_TYPE=Debug bash "$root/scripts/check_no_op_build.sh" "${asan[@]}"
  (cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900)
fi
