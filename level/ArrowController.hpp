// The guide arrow: every frame it turns to face the first active object tagged "Arrow" (the
// goal markers that the mission content switches on and off); with none it keeps its
// orientation. It also keeps the screen awake while a level is played.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class ArrowController : public Component {
public:
    void on_start() override;
    void on_frame() override;

    // The first active object tagged "Arrow", or null when there is none.
    Transform* GetActiveCheckPoint() const;
};

}  // namespace sky
