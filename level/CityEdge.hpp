// The edge of the playable city: the player object is held inside a square round the middle of
// the map, so a straight flight never leaves the town for the sea beyond; meeting the edge
// stops the move outwards and shows a short message.
#pragma once

#include <string>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class CityEdge : public Component {
public:
    Ref<SceneObject> target;  // the player object when none is tagged "Player"
    float halfSize = 165;     // metres from the middle, along x and z
    Ref<Text> message;        // shown while the target leans on the edge; may be empty
    std::string text = "The city ends here: turn back";

    void on_physics_step() override;
    void on_frame() override;

private:
    double shown_until_ = 0;  // real time
};

// Registers CityEdge with the component registry (called with the level's types).
void register_city_edge_type();

}  // namespace sky
