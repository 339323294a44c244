#!/usr/bin/env bash
# Runs one command in a private home so that tests never touch the real user's
# settings, Trash, caches or GNUstep defaults. GNUstep ignores HOME for its
# defaults folder, so a generated GNUstep.conf names one inside the private home.
# Any GNUstep daemon started under this home is ended afterwards.
#
# Every test program starts through here, so the wrapper starts as few
# programs as it can (each costs tens of milliseconds on a loaded machine):
# the configuration, the process list and the daemons' environments are read
# by the shell itself.
set -u

home=$(mktemp -d "${TMPDIR:-/tmp}/xp-test-home.XXXXXX") || exit 1
# Passable (not listable) for the unprivileged child of RunAsUnprivileged,
# which works in folders below $TMPDIR.
chmod 711 "$home"
mkdir -p "$home/tmp" "$home/.config" "$home/.local/share" "$home/.cache" "$home/GNUstep/Defaults"

conf="$home/GNUstep.conf"
{
  if [ -f /etc/GNUstep/GNUstep.conf ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      case $line in GNUSTEP_USER_DEFAULTS_DIR=*) ;; *) printf '%s\n' "$line" ;; esac
    done < /etc/GNUstep/GNUstep.conf
  fi
  echo "GNUSTEP_USER_DEFAULTS_DIR=$home/GNUstep/Defaults"
  echo "GNUSTEP_USER_DIR=$home/GNUstep"
} > "$conf"

# Sanitizer defaults for every run of a test program, CTest's discovery run at
# build time included: the first report ends the program (a failure with the
# report in its output), leaks are checked, and only the project's
# suppression files apply. A variable set by the caller replaces its default.
# Allocation stacks are taken by the fast (frame-pointer) unwinder: the slow
# one cost about half of the address build's test time. GNUstep and the
# system libraries have no frame pointers, so a stack may end at the first
# frame inside them; ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
# gives a report's whole stack when it is not enough.
case $0 in
  */*) tools=${0%/*} ;;
  *) tools=. ;;
esac
case $tools in /*) ;; *) tools=$PWD/$tools ;; esac
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$tools/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$tools/tsan.supp second_deadlock_stack=1 halt_on_error=1}

export HOME="$home"
export TEMP="$home/tmp" TMPDIR="$home/tmp"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export GNUSTEP_CONFIG_FILE="$conf"
export XP_TEST_HOME="$home"

"$@"
rc=$?

# End daemons (gdnc, gpbs) that inherited this private home. A process may
# end while it is looked at: its files are then gone and it is passed over.
for dir in /proc/[0-9]*; do
  { IFS= read -r name < "$dir/comm"; } 2>/dev/null || continue
  case $name in gdnc|gpbs) ;; *) continue ;; esac
  while IFS= read -r -d '' var; do
    if [ "$var" = "XP_TEST_HOME=$home" ]; then
      kill "${dir#/proc/}" 2>/dev/null
      break
    fi
  done 2>/dev/null < "$dir/environ"
done
rm -rf "$home"
exit $rc
