// The benchmark's input: synthetic key, button and pointer events sent to
// the X server through the XTEST extension from a thread of its own, on a
// connection of its own, at fixed times, so that every run sends the same
// events at the same pace whatever the main thread does meanwhile (as a
// user's hand does). Each sent event that the application should see as one
// event of its queue (a key press, a wheel notch, a drag step) is a probe;
// its sending time is kept for the latency.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zmbench {

struct InputAction {
    enum Kind { kKeyDown, kKeyUp, kButtonDown, kButtonUp, kMotion };
    Kind kind = kMotion;
    // Key: an X keysym name ("Page_Down", "Right", "Control_L"); button:
    // the button number (4 and 5 are the wheel).
    std::string key;
    int button = 0;
    // Motion: the screen point (y down).
    int x = 0;
    int y = 0;
    // Seconds after the start of the stream.
    double at = 0;
    // The event the application should see for it (EventKind), or -1 when
    // it is no probe.
    int probeKind = -1;
    // Sent even after a stop (releases of keys and buttons pressed before).
    bool always = false;
};

// What one stream sent.
struct SentProbe {
    double at = 0;
    int kind = 0;
    int x = 0;
    int y = 0;
};

class InputInjector {
public:
    InputInjector() = default;
    ~InputInjector();
    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    // Connects to $DISPLAY; false (with the reason) when there is no server
    // or it lacks XTEST.
    bool Open(std::string* why);

    // Starts sending the actions on the injector's thread. A stream must
    // have ended (Done) before the next starts.
    void Start(std::vector<InputAction> actions);
    // From now on only the actions marked `always` are sent.
    void Stop() { m_stop = true; }
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Joins the thread; the probes sent by the ended stream.
    std::vector<SentProbe> Finish();
    // Whether every action could be sent (a key without keycode cannot).
    bool Failed() const { return m_failed; }

private:
    void Run();

    void* m_display = nullptr;
    std::thread m_thread;
    std::vector<InputAction> m_actions;
    std::vector<SentProbe> m_sent;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
    bool m_failed = false;
};

} // namespace zmbench
