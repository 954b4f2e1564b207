// A traffic car's trigger volume: while the hero ("Player") is inside, the car stops on its
// path and honks once on entry; when the hero leaves it drives on. Other bodies are ignored.
#pragma once

#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class avoidtrafic : public Component {
public:
    Ref<SceneObject> horn;  // the first object named "horn", looked up on each hero entry
    Ref<SceneObject> car;   // the car that carries the path follower
    bool walk = true;       // the car may drive; false while the hero is inside

    void on_start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;

    void stop1();  // hold the car until resumed
    void play1();  // drive on
};

}  // namespace sky
