// The stars of a won level, on the complete panel: worked out the moment the panel comes up from
// the share of the level's clock used, three within `threeStars`, two within `twoStars`, one
// otherwise. The best stars of each level are kept (shell/SavedKeys.hpp, stars_key); a worse
// win never lowers them.
#pragma once

#include <cstdint>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class TimeController;

class LevelStars : public Component {
public:
    Ref<TimeController> timer;  // the level's clock
    Ref<Text> starsText;        // the stars line on the complete panel
    float threeStars = 0.55f;   // share of the clock used at or below which a win earns three
    float twoStars = 0.8f;      // and two; above it one
    int32_t stars = 0;          // earned by the win shown, 0 before

    // The stars a share of the clock earns with these thresholds.
    static int32_t stars_for(float share, float three, float two);
    void on_enable() override;  // the complete panel came up
};

// Registers LevelStars with the component registry (called with the level's types).
void register_stars_type();

}  // namespace sky
