#!/usr/bin/env bash
# Installs the packages, builds the libraries and the application bundle
# (no tests, no benchmarks) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DXP_BUILD_TESTS=OFF -DXP_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}"
exec "$build/app/Tervalon.app/Tervalon" "$@"
