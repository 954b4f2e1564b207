#include "app/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
    if (ec) return {};
    const fs::path bin = exe.parent_path();
    const fs::path prefix = bin.parent_path();
    // The build folder links "content" to the source tree's; a package puts it under the
    // prefix's share folder, as the Debian layout for games (/usr/games, /usr/share/games) or
    // as a plain prefix (BIN/../share/skyrescue) does.
    const fs::path places[] = {bin / "content",
                               prefix / "share" / "games" / "skyrescue" / "content",
                               prefix / "share" / "skyrescue" / "content"};
    for (const auto& p : places) {
        if (!fs::is_regular_file(p / "build.json", ec)) continue;
        const fs::path real = fs::canonical(p, ec);
        return (ec ? p : real).string();
    }
    return {};
}

std::string default_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string default_state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

}  // namespace sky
