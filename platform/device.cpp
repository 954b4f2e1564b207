/*
 * Holds the process's one Device, a set of settings that other code reads back, and the path by
 * which an address gets opened. open_url checks the address, records it and hands it to the
 * installed opener. The desktop opener starts xdg-open and waits for it on a separate thread, so a
 * late failure comes back to the Device through the main-thread queue.
 */
#include "platform/device.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/time.hpp"

extern char** environ;

namespace sky {

namespace {
constexpr size_t kMaxAddress = 2048;
constexpr size_t kOpenedKept = 64;

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The slot numbers follow the enum's order, because shown_orientation() casts a slot straight back
// to a ScreenOrientation.
int orientation_slot(ScreenOrientation o) {
    switch (o) {
        case ScreenOrientation::LandscapeLeft: return 0;
        case ScreenOrientation::LandscapeRight: return 1;
        case ScreenOrientation::Portrait: return 2;
        case ScreenOrientation::PortraitUpsideDown: return 3;
        case ScreenOrientation::AutoRotation: return -1;
    }
    return -1;
}
}  // namespace

std::string address_problem(std::string_view a) {
    if (a.empty()) return "the address is empty";
    if (a.size() > kMaxAddress) return "the address is longer than 2048 bytes";
    for (unsigned char c : a)
        if (c <= 0x20 || c >= 0x7f)
            return "the address holds a space, a control or a non-ASCII byte (percent-encode it)";
    static constexpr std::string_view schemes[] = {"https://", "http://", "market://"};
    for (auto s : schemes)
        if (starts_with_nocase(a, s)) {
            if (a.size() == s.size()) return "the address has nothing after " + std::string(s);
            return {};
        }
    return "only http, https and market addresses are opened";
}

bool open_with_desktop_opener(const std::string& address) {
    // An argument vector: the address reaches the opener as one argument, never through a shell.
    // posix_spawnp, not fork: safe with the game's other threads running.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // waitpid blocks until the opener exits, so it runs off the calling thread; address is copied
    // because the caller's string may be gone by then.
    std::thread([pid, address] {  // reaps the opener so it leaves no zombie behind
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return;
        // An exit status exists only after a normal exit, so WIFEXITED is tested first; death by a
        // signal counts as failure.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        // xdg-open found nothing to take the address: the screen shows it instead.
        main_thread().post([address] { device().set_unopened_address(address); });
    })
        .detach();
    return true;
}

Device& device() {
    static auto* instance = new Device();
    return *instance;
}

ScreenOrientation Device::shown_orientation() const {
    if (orientation_ != ScreenOrientation::AutoRotation) return orientation_;
    // With the default permissions slot 0 gives LandscapeLeft; with only slot 2 set, Portrait. If
    // none is set the fallback below applies, so AutoRotation itself is never returned.
    for (int i = 0; i < 4; ++i)
        if (autorotate_[i]) return static_cast<ScreenOrientation>(i);
    return ScreenOrientation::LandscapeLeft;
}

bool Device::is_portrait() const {
    ScreenOrientation o = shown_orientation();
    return o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
}

bool Device::can_autorotate_to(ScreenOrientation o) const {
    int slot = orientation_slot(o);
    return slot >= 0 && autorotate_[slot];
}

void Device::set_autorotate_to(ScreenOrientation o, bool is_allowed) {
    int slot = orientation_slot(o);
    if (slot >= 0) autorotate_[slot] = is_allowed;
}

bool Device::open_url(std::string_view address) {
    std::string problem = address_problem(address);
    if (!problem.empty()) {
        std::string shown(address.substr(0, 120));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        log().error("open address '" + shown + "': " + problem + "; nothing opened");
        return false;
    }
    // Dropping the oldest first keeps the list at 64 or fewer. Recording comes before the opener
    // runs, so an address whose opener fails stays listed.
    if (opened_.size() >= kOpenedKept) opened_.erase(opened_.begin());
    opened_.emplace_back(address);
    if (!opener_) return true;
    if (!opener_(opened_.back())) {
        log().error("open address '" + opened_.back() +
                    "': the desktop's opener (xdg-open) could not be started");
        // Set directly, since set_unopened_address() would log a second error line for the same
        // failure.
        unopened_ = opened_.back();
        return false;
    }
    return true;
}

void Device::set_unopened_address(std::string address) {
    log().error("open address '" + address +
                "': no browser or store app opened it; the address is shown to copy");
    unopened_ = std::move(address);
}

const std::string& Device::operating_system() const {
    if (operating_system_.empty()) {
        utsname u{};
        if (uname(&u) == 0)
            operating_system_ = std::string(u.sysname) + " " + u.release;
        else
            operating_system_ = "Linux";
    }
    return operating_system_;
}

OsFamily Device::os_family() const {
    const std::string& os = operating_system();
    // Prefixes are compared without case: "iPadOS 17" gives Ios, while "Linux 6.1.0" from uname
    // gives Desktop.
    if (starts_with_nocase(os, "android")) return OsFamily::Android;
    if (starts_with_nocase(os, "ios") || starts_with_nocase(os, "ipados")) return OsFamily::Ios;
    return OsFamily::Desktop;
}

int64_t Device::utc_seconds() const { return time().utc_seconds(); }

// Assigning over the object keeps its address, so references from device() stay valid; the cached
// system name is cleared too.
void Device::reset() { *this = Device(); }

}  // namespace sky
