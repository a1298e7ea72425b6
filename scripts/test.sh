#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the tests again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600)
if [[ "${SKIP_SANITIZERS:-0}" != 1 ]]; then
  BUILD_DIR="$root/build-asan" BUILD_TYPE=Debug bash "$root/scripts/build.sh" -DKELVO_SANITIZE=ON -DKELVO_BENCH=OFF
  (cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900)
fi
