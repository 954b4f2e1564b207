// What a level asks of the player, in a few words ("single rescue", "fight", ...): set on each
// level's layout by its designer, read by the transcripts and tools that report on levels.
#pragma once

#include <string>

#include "platform/scene.hpp"

namespace sky {

class LevelKind : public Component {
public:
    std::string kind;       // a short name of the level's mission, e.g. "falling person"
    std::string reachText;  // the objective line on the way to a goal; "" keeps the HUD's own
};

// The kind set on a layout, or "" when it has none.
inline const std::string& kind_of(const SceneObject& layout) {
    static const std::string none;
    const LevelKind* k = layout.get_component<LevelKind>();
    return k ? k->kind : none;
}

}  // namespace sky
