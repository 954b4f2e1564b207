// A fire in the street that burns the hero: while the hero (tag "Player") stands or flies in
// its trigger volume it loses `damage` health at once and again every `interval` game seconds,
// through its Health (the bar and the hit sound follow). The hero's flinch in fire is
// FlyingControl's; this is what makes a fire worth going around.
#pragma once

#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class FireDamage : public Component {
public:
    float damage = 10.0f;   // health per burn
    float interval = 1.0f;  // game seconds between burns while the hero stays in the fire

    void on_trigger_stay(Collider& other) override;

private:
    double next_burn_ = 0;  // game time from which the next burn may come
};

}  // namespace sky
