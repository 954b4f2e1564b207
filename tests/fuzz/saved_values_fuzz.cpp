// Fuzzes opening a saved-values file and the write-ahead log beside it: the input holds both (a
// 4-byte little-endian length, that many bytes of file, the rest the log; no log when the rest is
// empty), then open, read, write, commit and close, as a game start, a frame and a game end do.
// A damaged file is moved aside and a mended one copied, so each run starts from a clean folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/saved_values.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        (sky::fuzz::fresh_folder("saved_values_fuzz") / "saved-values.db").string();
    std::size_t file_size = size;
    if (size >= 4) {
        const uint32_t n = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                           static_cast<uint32_t>(data[2]) << 16 |
                           static_cast<uint32_t>(data[3]) << 24;
        data += 4;
        size -= 4;
        file_size = n < size ? n : size;
    }
    sky::fuzz::write_input(path, data, file_size);
    if (size > file_size) sky::fuzz::write_input(path + "-wal", data + file_size, size - file_size);
    sky::SavedValues store;
    store.open(path);
    const int32_t score = store.get("Secore");
    const int32_t want = static_cast<int32_t>(static_cast<uint32_t>(score) + 300u);
    store.set("Secore", want);
    store.set("UnlockStatus", 1);
    store.add("check", 1);
    const bool saved = store.is_persistent() && store.commit();
    store.close();
    // A store that took the write must give it back on the next start.
    if (saved) {
        sky::SavedValues again;
        if (!again.open(path) || again.get("Secore") != want || again.get("UnlockStatus") != 1)
            std::abort();
    }
    return 0;
}
