// What the file-reading fuzz targets share: a quiet log and a folder of their own per process,
// emptied before each input, and the input written there as the file under test.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log.hpp"

namespace sky::fuzz {

// $TMPDIR/NAME.PID, made empty: each run starts from a clean folder (copies kept beside a
// damaged file go with it). The first call also quiets the log.
inline std::filesystem::path fresh_folder(const char* name) {
    static const bool quiet = (log().set_echo(false), true);
    (void)quiet;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                         (std::string(name) + "." + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// The bytes as the whole of the file at path.
inline void write_input(const std::string& path, const uint8_t* data, std::size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace sky::fuzz
