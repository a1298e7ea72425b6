#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs (the runner, the game
# writer and kelvo_core.so), writes the demo game and plays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The runner's own test for a display: no window shows with SDL's offscreen
# or dummy video driver, or with no driver named and no display either.
case "${SDL_VIDEODRIVER:-}" in
  offscreen | dummy) windowless=1 ;;
  "") [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && windowless=0 || windowless=1 ;;
  *) windowless=0 ;;
esac
if ((windowless)) && ! [[ "${KELVO_STEP_LIMIT:-}" =~ ^[0-9]+$ && 10#${KELVO_STEP_LIMIT} -gt 0 ]]; then
  echo "play: no display, so the demo runs without a window; Ctrl-C ends it, and" \
    "KELVO_STEP_LIMIT=N ends it after N steps" >&2
fi
bash "$root/scripts/setup.sh"
BUILD_TARGETS=play_programs bash "$root/scripts/build.sh"
"$root/build/bin/gamewriter" "$root/examples/demo" "$root/build/demo.game"
exec "$root/build/bin/runner" "$root/build/demo.game" "$@"
