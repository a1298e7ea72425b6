#!/usr/bin/env bash
# Builds again what scripts/build.sh has just built, with the same BUILD_DIR,
# BUILD_TYPE and arguments, and fails when that compiles or links anything:
# with nothing changed, configuring and building must leave every file alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(bash "$root/scripts/build.sh" "$@" 2>&1)
if redone=$(grep -E '(Building|Linking) ' <<<"$out"); then
  echo "check_no_op_build: a build with nothing changed did work again:" >&2
  echo "$redone" >&2
  exit 1
fi
echo "check_no_op_build: nothing was compiled or linked again"
