// Fuzzes reading the player's settings file, then a change and a second start, as a game start,
// a turn of the master volume and the next start do. Whatever the file held, the store writes
// settings that the next start reads back the same, with no error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log.hpp"
#include "platform/settings.hpp"

namespace {

std::filesystem::path folder;

void start() {
    sky::log().set_echo(false);
    const char* tmp = std::getenv("TMPDIR");
    folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
             ("settings_fuzz." + std::to_string(::getpid()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);  // the copies kept beside it go too
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / "settings.json").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    sky::SettingsStore& store = sky::settings();
    store.open(path);
    sky::Settings s = store.get();
    s.master_volume = s.master_volume > 0.5f ? 0.25f : 0.75f;
    store.set(s);
    const sky::Settings written = store.get();
    if (!store.close()) std::abort();
    sky::LogCapture log;
    store.open(path);
    if (!(store.get() == written) || !log.lines().empty()) std::abort();
    store.open_in_memory();
    return 0;
}
