// Fuzzes reading the player's settings file, then a change and a second start, as a game start,
// a turn of the master volume and the next start do. Whatever the file held, the store writes
// settings that the next start reads back the same, with no error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/settings.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A folder of its own each time: the copies kept beside a bad file go too.
    const std::string path = (sky::fuzz::fresh_folder("settings_fuzz") / "settings.json").string();
    sky::fuzz::write_input(path, data, size);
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
