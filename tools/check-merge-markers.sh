#!/usr/bin/env bash
# Fails when a tracked file of the repository holds a line that begins with
# an unresolved merge marker: "<<<<<<<", "|||||||" or ">>>>>>>" followed by a
# space or the line's end, or a line of exactly "=======". Binary files are
# passed over. Each such line is printed as file:line:text.
# Usage: tools/check-merge-markers.sh [repository folder] (default: this one)
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if ! git -C "$root" rev-parse --git-dir > /dev/null 2>&1; then
  echo "check-merge-markers: $root is not a git work tree" >&2
  exit 2
fi
# git grep: 0 when a line matched, 1 when none did, more on an error.
git -C "$root" grep -n -I -E '^(<<<<<<<|>>>>>>>|\|\|\|\|\|\|\|)( |$)|^=======$'
case $? in
  0) echo "check-merge-markers: unresolved merge markers in the lines above" >&2; exit 1 ;;
  1) exit 0 ;;
  *) echo "check-merge-markers: git grep failed in $root" >&2; exit 2 ;;
esac
