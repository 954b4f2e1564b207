/*
 * Finds the game's content folder and works out the paths of its config and state folders from the
 * environment, the account entry and the running binary's place. Nothing here creates a folder.
 */
#include "app/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace sky {

namespace {

std::string xdg_dir(const char* variable, const char* fallback_below_home) {
    std::filesystem::path base;
    const char* value = std::getenv(variable);
    // Only a value that starts with / counts: with HOME=/home/a and XDG_CONFIG_HOME=conf the
    // result is still /home/a/.config/skyrescue.
    if (value && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user && user->pw_dir ? user->pw_dir : ".";
        }
        base = std::filesystem::path(home) / fallback_below_home;
    }
    return (base / "skyrescue").string();
}

}  // namespace

std::string find_content_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> places;
    if (!ec) {
        places.push_back(exe.parent_path() / "content");
        places.push_back(exe.parent_path().parent_path() / "share" / "skyrescue" / "content");
    }
#ifdef SKY_CONTENT_DIR
    places.emplace_back(SKY_CONTENT_DIR);
#endif
    // The order of places decides: the first with a build.json wins. The error code keeps an
    // unreadable place from throwing, so the search goes on.
    for (const auto& p : places)
        if (fs::is_regular_file(p / "build.json", ec)) return p.string();
    return {};
}

std::string default_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string default_state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

}  // namespace sky
