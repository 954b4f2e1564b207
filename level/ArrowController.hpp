// The guide arrow: every frame it turns to face the active object tagged "Arrow" (the goal
// markers that the mission content switches on and off), the nearest one when several are on
// (the enemies of a quota); with none it keeps its orientation. It also keeps the screen awake
// while a level is played.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class ArrowController : public Component {
public:
    void on_start() override;
    void on_frame() override;

    // The nearest active object tagged "Arrow", or null when there is none.
    Transform* GetActiveCheckPoint() const;
};

}  // namespace sky
