// The mark of an enemy the level asks the hero to defeat: a child of that enemy carrying the
// tag "Arrow" (so the guide arrow can point at it) and its minimap icon. It switches itself off
// once the enemy's health is gone, so the arrow and the map move on to the enemies still
// standing.
#pragma once

#include "platform/packages/character.hpp"
#include "platform/scene.hpp"

namespace sky {

class EnemyMarker : public Component {
public:
    void on_wake() override;
    void on_frame() override;

private:
    Ref<Health> enemy_;  // the health of the enemy it marks (its parent)
};

}  // namespace sky
