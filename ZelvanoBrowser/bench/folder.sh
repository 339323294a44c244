#!/usr/bin/env bash
# The browser core on a camera folder (500 JPEGs of 2560 x 1920, 50 raw
# files, 20 other files, 5 sub-folders), timed against vipsthumbnail,
# ImageMagick and a direct loop over the image readers in the same run (see
# bench/driver/ZbBrowserDriver.mm for the runs and the ratios). The fixtures
# are written once into a temporary folder; the driver runs inside a private
# home, so its defaults, Trash and disk cache are its own. Prints the table
# and the JSON line; exit status 1 when a ratio is missed, 2 when a run
# fails. Run by tools/run-benchmarks.sh with BUILD_DIR set; extra arguments
# go to the benchmark (for example --rounds 1 or --warm-only).
set -euo pipefail
program="${BUILD_DIR:?}/ZelvanoBrowser/zb_browser_driver"
[ -x "$program" ] || { echo "folder: $program not built" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zb-folder-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/tools/isolated-env.sh" "$program" --make-fixtures "$work/folder"
"$root/tools/isolated-env.sh" "$program" --bench "$work/folder" "$@"
