#!/usr/bin/env python3
"""The application as a desktop sees it after `cmake --install`.

Installs the build into a fresh temporary prefix (with a space in its path,
as a user's folder may have), then checks what the install left there: the
bundle with its program and resources, the freedesktop entry (accepted by
desktop-file-validate, with the name, categories and types a file manager
reads, and the icon it names), the application's icon in every size of the
hicolor theme and as a scalable drawing, the shared-mime-info file (the raw
types known by their extensions
in either letter case once the prefix's MIME database is built, and the
entry registered for them), and finally opens a JPEG through the entry's
Exec line on a private X server and waits for its window.

Runs inside tools/isolated-env.sh (a private home). Usage:
    check_install.py BUILD_DIR
Prints one line per check and ends with "N passed, N failed"; the exit
status is 1 when a check failed.
"""

import configparser
import os
import plistlib
import struct
import xml.etree.ElementTree as ElementTree
import select
import shlex
import shutil
import subprocess
import sys
import tempfile

# How long one wait may take before the check gives up on it.
GUARD_SECONDS = 60

BUNDLE = "lib/GNUstep/Applications/Tervalon.app"
RAW_TYPES = {"wjx": "image/x-voxa-wjx", "wj2": "image/x-voxa-wj2"}
# The sizes of the icon theme's applications icons the install provides.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_NAME = "tervalon"


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
            print(f"ok: {what}")
        else:
            self.failed += 1
            print(f"FAILED: {what}" + (f" ({detail})" if detail else ""))
        return ok


def run(argv, env=None, timeout=GUARD_SECONDS):
    """Runs a program to its end; answers (status, output). A program that
    is missing or overruns the guard counts as status -1."""
    try:
        done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=timeout)
        return done.returncode, done.stdout
    except (OSError, subprocess.TimeoutExpired) as error:
        return -1, str(error)


def read_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"] if parser.has_section("Desktop Entry") else {}


def exec_argv(exec_line, files):
    """The argument vector the Exec line gives for these files: quoted
    arguments as the desktop entry rules say (the same rules as a POSIX
    shell's double quotes), %F replaced by the files, %% by %."""
    argv = []
    for word in shlex.split(exec_line, posix=True):
        if word == "%F":
            argv.extend(files)
        else:
            argv.append(word.replace("%%", "%"))
    return argv


class PrivateXServer:
    """Xvfb on a display number it picks itself (-displayfd), so runs in
    parallel never meet."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.display = None
        number = b""
        ready, _, _ = select.select([read_end], [], [], GUARD_SECONDS)
        while ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
            if number.endswith(b"\n"):
                self.display = ":" + number.decode().strip()
                break
            ready, _, _ = select.select([read_end], [], [], GUARD_SECONDS)
        os.close(read_end)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def check_files(checks, prefix):
    bundle = os.path.join(prefix, BUNDLE)
    program = os.path.join(bundle, "Tervalon")
    checks.check(os.access(program, os.X_OK), "the program is installed in the bundle", program)
    for name in ("Info-gnustep.plist", "MainMenu.layout", "Strings.xml", "Voxa_sRGB.icc",
                 "Voxa_AdobeRGB_1998.icc"):
        path = os.path.join(bundle, "Resources", name)
        checks.check(os.path.isfile(path), f"the bundle's resources hold {name}", path)
    checks.check(not os.path.exists(os.path.join(prefix, "share", "Tervalon")),
                 "nothing of the bundle is installed outside it")
    # The kit takes the application's image (alert panels, title bars) from
    # the bundle resource that the information list's NSIcon names.
    try:
        with open(os.path.join(bundle, "Resources", "Info-gnustep.plist"), "rb") as info:
            named = plistlib.load(info).get("NSIcon", "")
    except (OSError, plistlib.InvalidFileException, ValueError) as error:
        named = ""
        print(f"  (Info-gnustep.plist: {error})")
    size = png_size(os.path.join(bundle, "Resources", named + ".png")) if named else None
    checks.check(size is not None and size[0] == size[1] and size[0] >= 32,
                 "the bundle holds the icon its NSIcon names", f"NSIcon {named!r}, image {size}")


def png_size(path):
    """(width, height) of a PNG file, None when it is not one."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_icons(checks, prefix):
    theme = os.path.join(prefix, "share", "icons", "hicolor")
    for n in ICON_SIZES:
        path = os.path.join(theme, f"{n}x{n}", "apps", ICON_NAME + ".png")
        size = png_size(path)
        checks.check(size == (n, n), f"the {n} px icon is installed in the hicolor theme", f"{path}: {size}")
    path = os.path.join(theme, "scalable", "apps", ICON_NAME + ".svg")
    try:
        root = ElementTree.parse(path).getroot()
        drawing = root.tag == "{http://www.w3.org/2000/svg}svg" and len(list(root.iter())) > 3
        detail = root.tag
    except (OSError, ElementTree.ParseError) as error:
        drawing, detail = False, str(error)
    checks.check(drawing, "the scalable icon is installed in the hicolor theme", f"{path}: {detail}")


def check_entry(checks, prefix):
    path = os.path.join(prefix, "share", "applications", "tervalon.desktop")
    if not checks.check(os.path.isfile(path), "tervalon.desktop is installed", path):
        return None
    status, output = run(["desktop-file-validate", path])
    checks.check(status == 0 and output.strip() == "", "desktop-file-validate accepts the entry", output.strip())
    entry = read_entry(path)
    checks.check(entry.get("Type") == "Application", "the entry is an application")
    checks.check(entry.get("Name") == "Tervalon", "the entry is named Tervalon", entry.get("Name"))
    checks.check(entry.get("Categories") == "Graphics;Photography;", "the entry's categories",
                 entry.get("Categories"))
    checks.check(entry.get("Icon") == ICON_NAME, "the entry names the installed icon", entry.get("Icon"))
    types = set(filter(None, entry.get("MimeType", "").split(";")))
    expected = {"image/jpeg", "image/tiff"} | set(RAW_TYPES.values())
    checks.check(types == expected, "the entry opens JPEG, TIFF and the two raw types", sorted(types))
    exec_line = entry.get("Exec", "")
    argv = exec_argv(exec_line, ["IMAGE"])
    checks.check(argv == [os.path.join(prefix, BUNDLE, "Tervalon"), "IMAGE"],
                 "the Exec line runs the installed program with the files (%F)", exec_line)
    return exec_line


def check_mime(checks, prefix, scratch):
    share = os.path.join(prefix, "share")
    checks.check(os.path.isfile(os.path.join(share, "mime", "packages", "tervalon.xml")),
                 "the shared-mime-info file is installed")
    checks.check(os.path.isfile(os.path.join(share, "mime", "mime.cache")),
                 "the install built the prefix's MIME database")
    # The prefix's data folder first, as a user's XDG_DATA_DIRS would list it.
    env = dict(os.environ, XDG_DATA_DIRS=share + ":/usr/share", XDG_DATA_HOME=os.path.join(scratch, "data"))
    for name in ("a.wjx", "b.WJX", "c.wj2", "d.WJ2", "e.Wjx"):
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(b"\0" * 64)
        status, output = run(["gio", "info", "-a", "standard::content-type", path], env=env)
        expected = RAW_TYPES[name.rsplit(".", 1)[1].lower()]
        checks.check(status == 0 and f"standard::content-type: {expected}" in output,
                     f"{name} is known as {expected}", output.strip())
    for mime_type in sorted(RAW_TYPES.values()) + ["image/jpeg"]:
        status, output = run(["gio", "mime", mime_type], env=env)
        checks.check(status == 0 and "tervalon.desktop" in output,
                     f"the application is offered for {mime_type}", output.strip())


def check_open(checks, prefix, exec_line, build):
    fixture = os.path.join(build, "imaging", "image_fixture")
    jpeg = os.path.join(os.environ.get("TMPDIR", tempfile.gettempdir()), "Holiday shot.jpg")
    status, output = run([fixture, jpeg, "--size", "160", "120"])
    if not checks.check(status == 0, "image_fixture writes the JPEG", output.strip()):
        return
    # The private X server has no window manager: GNUstep draws no frames,
    # and the first-open hint about JPEG files is answered already (a
    # user's choice in the private home).
    for domain, key, value in (("NSGlobalDomain", "GSX11HandlesWindowDecorations", "NO"),
                               ("Tervalon", "CheckFlags OpenJPEGFileAtFirst", "YES")):
        status, output = run(["defaults", "write", domain, key, value])
        if not checks.check(status == 0, f"defaults write {domain} {key}", output.strip()):
            return
    server = PrivateXServer()
    if not checks.check(server.display is not None, "the private X server starts"):
        server.stop()
        return
    env = dict(os.environ, DISPLAY=server.display)
    app = subprocess.Popen(exec_argv(exec_line, [jpeg]), env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
    try:
        # The image window carries the file's name as its title.
        status, output = run(["xdotool", "search", "--sync", "--name", r"Holiday shot\.jpg"], env=env)
        checks.check(status == 0 and output.strip() != "", "the Exec line opens the JPEG in its window",
                     output.strip())
        checks.check(app.poll() is None, "the application runs on")
    finally:
        app.terminate()
        try:
            log, _ = app.communicate(timeout=GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            app.kill()
            log, _ = app.communicate()
        if checks.failed:
            print("application output:\n" + log)
        server.stop()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    checks = Checks()
    scratch = tempfile.mkdtemp(prefix="install-check.")
    try:
        prefix = os.path.join(scratch, "my prefix")
        status, output = run(["cmake", "--install", build, "--prefix", prefix], timeout=300)
        if checks.check(status == 0, "cmake --install into a new prefix", output.strip()):
            check_files(checks, prefix)
            check_icons(checks, prefix)
            exec_line = check_entry(checks, prefix)
            check_mime(checks, prefix, scratch)
            if exec_line:
                check_open(checks, prefix, exec_line, build)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
