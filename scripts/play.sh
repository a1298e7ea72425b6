#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo game and plays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
"$root/build/bin/gamewriter" "$root/examples/demo" "$root/build/demo.game"
exec "$root/build/bin/runner" "$root/build/demo.game" "$@"
