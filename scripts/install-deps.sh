#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; with
# --benchmarks also those only the benchmark command uses, with --stress
# the load the stress tool (tools/stress.py --load) puts on the machine.
# Idempotent: apt is asked only for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake g++ gobjc++ libgtest-dev libgmock-dev libbenchmark-dev
  # build-time generators and the strings-key check
  python3
  # the merge-marker check reads the tracked files through git
  git
  # compiler cache and a faster linker (each used by the build when present)
  ccache mold
  # GNUstep: Foundation, AppKit and the X11 back end
  gnustep-devel libgnustep-base-dev libgnustep-gui-dev gnustep-back0.29
  # GNUstep's defaults tool (registry tests read the defaults in a second process)
  gnustep-base-runtime
  # field libraries
  libjpeg62-turbo-dev liblcms2-dev libx11-dev
  # Unicode character properties (decimal digits of every script)
  libicu-dev
  # reference tools used by tests and benchmarks
  liblcms2-utils libtiff-tools imagemagick libjpeg-turbo-progs jpeginfo
  libimage-exiftool-perl libvips-tools
  # running the application headless, the input GUI tests send it
  # (double clicks through XTEST, whose headers libxtst-dev has), and the
  # window manager of the tests that run on a desktop like a user's
  xvfb xdotool libxtst-dev openbox
  # the pointer's cursor as the X server shows it (cursor tests)
  libxfixes-dev
  # printing in the tests: a private print scheduler whose one printer turns
  # jobs into PDF files (Ghostscript), the print client's headers, and the
  # tools that read the pages back (pdfinfo, pdftoppm)
  cups-daemon libcups2-dev ghostscript poppler-utils
  # the thread stacks a stalled soak of the browser driver prints
  gdb
  # opening files with the user's default application (the help page)
  xdg-utils
  # the installed desktop entry and MIME types: validated, the MIME database
  # built, and the types and offered applications looked up (install test)
  desktop-file-utils shared-mime-info libglib2.0-bin
  # fuzz targets: clang, its sanitizer and libFuzzer runtimes, llvm-symbolizer
  clang libclang-rt-14-dev llvm
)
if [ "${1:-}" = "--benchmarks" ]; then
  # raw developers timed beside the Renderer benchmark (not linked)
  PACKAGES+=(libraw-bin dcraw)
fi
if [ "${1:-}" = "--stress" ]; then
  PACKAGES+=(stress-ng)
fi

# One query for all of them (the build scripts run this before every build);
# dpkg-query fails when a package is unknown to it, which only means missing.
installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true; } |
              sed -n 's/^\([^:]*\):install ok installed$/\1/p' | tr '\n' ' ') "
missing=()
for p in "${PACKAGES[@]}"; do
  case $installed in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
