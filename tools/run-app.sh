#!/usr/bin/env bash
# Installs the packages, builds the libraries and the application bundle
# (no tests, no benchmarks) and starts it on the display named by $DISPLAY
# (its arguments go to the application). It builds in a folder of its own,
# build-app, so that a developer's build folder keeps its tests switched on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The application's windows need an X display (GNUstep's X11 back end).
if [ -z "${DISPLAY:-}" ]; then
  echo "run-app.sh: no display: set DISPLAY to an X server (for example one started with Xvfb) and try again" >&2
  exit 1
fi
"$root/scripts/install-deps.sh"
build="$root/build-app"
cmake -S "$root" -B "$build" -DXP_BUILD_TESTS=OFF -DXP_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}"
exec "$build/app/Tervalon.app/Tervalon" "$@"
