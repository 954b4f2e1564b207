// Fuzzes the script parser, with the ad verbs the headless game adds, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/script.hpp"

namespace sky {
void register_ad_script_verbs();  // app/ad_script.cpp
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (sky::register_ad_script_verbs(), true);
    (void)started;
    sky::Script script;
    std::string error;
    sky::parse_script("fuzz.script", std::string(reinterpret_cast<const char*>(data), size), script,
                      error);
    return 0;
}
