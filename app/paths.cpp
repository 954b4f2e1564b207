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

std::string default_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string default_state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

}  // namespace sky
