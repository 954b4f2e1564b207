// Numbers shown in the garage's texts (balance, prices). Rewrites the text only when the number
// changes, so a balance refreshed every frame costs no allocation.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/ui.hpp"

namespace sky {

// Sets `text` to `prefix` followed by `value` in decimal digits ("-" for negatives).
inline void set_number_text(Text& text, int32_t value, std::string_view prefix = {}) {
    char buf[32];
    size_t n = prefix.copy(buf, 16);
    auto end = std::to_chars(buf + n, buf + sizeof buf, value).ptr;
    std::string_view shown(buf, static_cast<size_t>(end - buf));
    if (text.text != shown) text.text.assign(shown);
}

}  // namespace sky
