// Sending the benchmark's input through XTEST (see ZmInputInjector.h).
#include "ZmInputInjector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <ctime>

namespace zmbench {

namespace {

double MonotonicNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Sleeps until the monotonic time `when` (seconds); an interruption sleeps
// again, any other error ends the wait.
void SleepUntil(double when) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(when);
    // The fraction left after the whole seconds, as nanoseconds: 12.25 gives tv_sec 12 and tv_nsec
    // 250000000.
    ts.tv_nsec = static_cast<long>((when - double(ts.tv_sec)) * 1e9);
    int error;
    // The deadline is absolute, so sleeping again after a signal adds no delay, and a time already
    // past returns at once: a late action does not shift the ones after it.
    while ((error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr)) == EINTR) {
    }
}

} // namespace

InputInjector::~InputInjector() {
    // Run uses the display, so the thread is joined before the connection closes; a sleep under
    // way still runs to its end.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    if (m_display != nullptr) XCloseDisplay(static_cast<Display*>(m_display));
}

bool InputInjector::Open(std::string* why) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *why = "no X server answers at $DISPLAY";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        *why = "the X server lacks the XTEST extension";
        return false;
    }
    m_display = display;
    return true;
}

void InputInjector::Start(std::vector<InputAction> actions) {
    // A thread that has finished but was not joined is still joinable, and assigning over it would
    // terminate the process.
    if (m_thread.joinable()) m_thread.join();
    m_actions = std::move(actions);
    m_sent.clear();
    m_stop = false;
    m_done.store(false, std::memory_order_release);
    m_thread = std::thread([this] { Run(); });
}

// Waits for the stream to run out without stopping it; after the join nothing else writes m_sent.
std::vector<SentProbe> InputInjector::Finish() {
    if (m_thread.joinable()) m_thread.join();
    return m_sent;
}

void InputInjector::Run() {
    Display* display = static_cast<Display*>(m_display);
    const double start = MonotonicNow();
    for (const InputAction& a : m_actions) {
        if (m_stop && !a.always) continue;
        SleepUntil(start + a.at);
        // Checked again because Stop may come during the sleep; the check before it spares skipped
        // actions their wait.
        if (m_stop && !a.always) continue;
        // Taken before the request is made, so the measured latency includes the sending.
        const double now = MonotonicNow();
        bool sent = false;
        switch (a.kind) {
        case InputAction::kKeyDown:
        case InputAction::kKeyUp: {
            const KeySym sym = XStringToKeysym(a.key.c_str());
            const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(display, sym) : 0;
            sent = code != 0 && XTestFakeKeyEvent(display, code, a.kind == InputAction::kKeyDown, CurrentTime);
            break;
        }
        case InputAction::kButtonDown:
        case InputAction::kButtonUp:
            sent = XTestFakeButtonEvent(display, static_cast<unsigned>(a.button), a.kind == InputAction::kButtonDown,
                                        CurrentTime);
            break;
        case InputAction::kMotion:
            sent = XTestFakeMotionEvent(display, -1, a.x, a.y, CurrentTime);
            break;
        }
        // Without the flush the event could wait in Xlib's buffer through the next sleep.
        XFlush(display);
        if (!sent) m_failed = true;
        if (sent && a.probeKind >= 0) m_sent.push_back({now, a.probeKind, a.x, a.y});
    }
    // Returns once the server has processed every request, so Done turns true only after that.
    XSync(display, False);
    m_done.store(true, std::memory_order_release);
}

} // namespace zmbench
