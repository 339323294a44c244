#!/usr/bin/env bash
# Installs the packages, builds everything and starts the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build"
cmake --build "$build" -j "${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ -x "$build/app/Tervalon" ]; then
  exec "$build/app/Tervalon" "$@"
fi
echo "Built the libraries; the application itself is not built yet."
