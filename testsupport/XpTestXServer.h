// A private X server (Xvfb, -noreset) for one test: DISPLAY points at it while
// the object lives and is restored afterwards. -noreset keeps root-window
// properties after the last client disconnects.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace xptest {

class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when Xvfb could not be started.
    bool Running() const { return !m_display.empty(); }

    // Sets a CARDINAL property of the given format (8, 16 or 32 bits per
    // item) on the default root window.
    bool SetRootProperty(const char* name, const std::vector<unsigned char>& bytes, int format = 8);

private:
    pid_t m_pid = -1;
    std::string m_display;
    bool m_hadDisplay = false;
    std::string m_oldDisplay;
};

} // namespace xptest
