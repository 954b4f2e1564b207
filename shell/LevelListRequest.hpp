// The request a level leaves for the menu: open on the level list of the mode just played. A
// level's Home (or Next after the last level) raises it as Game_Play.N; the menu's start reads
// and clears it. It lives here so that the menu reaches it without including the hero's folder.
#pragma once

#include <cstdint>

#include "platform/shared.hpp"

namespace sky {

struct LevelListRequest {
    // 1: the menu opens level selection (with Main_Menu.C == 1). Kept across scene loads.
    static inline Shared<int32_t> N{"Game_Play.N", 0};
};

}  // namespace sky
