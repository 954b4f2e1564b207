// Xvfb for the window tests: a server of its own per test, on a display it picks itself.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sky::test {

inline std::string find_xvfb() {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir =
            p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = dir + "/Xvfb";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Starts Xvfb with one screen of `screen` ("1920x1080x24"); its display (":N") and pid, or an
// empty display. Xvfb picks a free display itself and tells its number on a pipe, so parallel
// tests never start servers on the same number (and never kill each other's).
inline std::string start_xvfb(const char* screen, pid_t& server) {
    server = 0;
    std::string xvfb = find_xvfb();
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        freopen("/dev/null", "w", stderr);
        std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid > 0 && !number.empty()) {
        server = pid;
        return ":" + number;
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return {};
}

inline void stop_xvfb(pid_t& server) {
    if (server <= 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    server = 0;
}

// A server of a test's own for as long as the test runs: stopped however the test ends.
class XvfbServer {
public:
    explicit XvfbServer(const char* screen) : display_(start_xvfb(screen, server_)) {}
    ~XvfbServer() { stop_xvfb(server_); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& display() const { return display_; }  // ":N", empty if none started

private:
    pid_t server_ = 0;
    std::string display_;
};

}  // namespace sky::test
