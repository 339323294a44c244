// A private X server (Xvfb, -noreset, no key repeat) for tests: DISPLAY points at it while
// the object lives and is restored afterwards. -noreset keeps root-window
// properties after the last client disconnects. On request a window manager
// (openbox) runs on it, as on a user's desktop.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace xptest {

class PrivateXServer {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 1024;
    static constexpr int kDefaultDepth = 24;

    // Starts Xvfb with one screen of the given size and depth and points
    // DISPLAY at it. Running() says whether that worked. Xvfb is ended when
    // the object is destroyed, and also when the thread that created it ends
    // (create it on the main thread).
    explicit PrivateXServer(int width = kDefaultWidth, int height = kDefaultHeight, int depth = kDefaultDepth);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // One server of the default size for all tests of a program: started by
    // the first call, ended when the program exits. Each call points DISPLAY
    // at it again (a test before may have changed DISPLAY). Root-window
    // properties set by one test stay for the next.
    static PrivateXServer& Shared();
    // The size the shared server starts at, for a program (or a suite in a
    // process of its own) that needs a screen of another size than the
    // default: called before the first Shared(). False when the shared
    // server runs already at another size.
    static bool UseSharedSize(int width, int height);

    // False when Xvfb could not be started.
    bool Running() const { return !m_display.empty(); }
    // The display name (":N"), empty when not running.
    const std::string& DisplayName() const { return m_display; }

    // Sets a CARDINAL property of the given format (8, 16 or 32 bits per
    // item) on the default root window.
    bool SetRootProperty(const char* name, const std::vector<unsigned char>& bytes, int format = 8);

    // Moves the pointer to the screen point (x, y) of the display DISPLAY
    // names and presses and releases `button` `clicks` times there, through
    // the XTEST extension in one batch of requests: the server stamps the
    // presses alike however loaded the machine is, so that two of them are
    // one double click (clicks sent one at a time, as xdotool sends them,
    // can reach a loaded server further apart than the double-click time).
    // False when no server answers or it lacks the extension.
    static bool SendClicks(int x, int y, int button, int clicks);

    // Starts a window manager (openbox) on this server the first time it is
    // called and waits until it manages the screen (it reports so once it has
    // set itself up); later calls answer whether it still runs. Its
    // configuration is the openbox package's own (/etc/xdg/openbox/rc.xml,
    // click to focus, with its key bindings and its Alt mouse bindings),
    // copied to a private folder under TMPDIR that also holds what it writes
    // itself. It ends before the server does, and also when the thread that
    // started it ends; the folder goes with it. False when the server does
    // not run, openbox or its configuration is not installed, or it did not
    // take over.
    bool StartWindowManager();
    // Whether the window manager started here runs.
    bool WindowManagerRunning() const;
    // Its process (-1 when none) and its private folder (empty when none).
    pid_t WindowManagerProcess() const { return m_wmPid; }
    const std::string& WindowManagerFolder() const { return m_wmFolder; }

private:
    void EndWindowManager();

    pid_t m_pid = -1;
    std::string m_display;
    bool m_hadDisplay = false;
    std::string m_oldDisplay;
    pid_t m_wmPid = -1;
    std::string m_wmFolder;
};

// The window manager's frame around the X window `window` of the Xlib
// connection `display` (a Display*): the top-level window that holds it;
// the window itself when no window manager framed it, 0 when it is gone (X
// errors of a window that went meanwhile are no fault).
unsigned long TopLevelFrameOf(void* display, unsigned long window);

// The items of the 32-bit property `property` of the X window `window` of
// the Xlib connection `display` (a Display*), all of them, one long each as
// Xlib hands them (atoms, windows and cardinals alike), when the property
// is of type `type` (an Atom; 0, AnyPropertyType, for any type). Empty when
// the window has no such property, it is of another type or format, or the
// request fails. The caller keeps the connection; X errors (a window that
// went meanwhile) go to the error handler in place.
std::vector<long> PropertyItems32(void* display, unsigned long window, const char* property, unsigned long type);

// The names of the atoms of the window's atom-list property (type ATOM), in
// its order; empty as PropertyItems32 is.
std::vector<std::string> AtomNamesOf(void* display, unsigned long window, const char* property);

// The window's 8-bit property of any type (a name: WM_NAME, _NET_WM_NAME)
// as text; empty as PropertyItems32 is.
std::string PropertyText(void* display, unsigned long window, const char* property);

} // namespace xptest
