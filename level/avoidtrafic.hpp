// A traffic car's trigger volume: while the hero ("Player") is inside, the car stops on its
// path and honks once on entry; when the hero leaves it drives on. Other bodies are ignored.
// An ambulance's siren behind it makes it give way: it pulls aside and holds until the siren
// has passed (no longer asks for a moment) and nothing tagged "Player" is inside the volume.
#pragma once

#include <vector>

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

    static constexpr float kAsideDistance = 2.5f;  // units the car moves toward the kerb
    static constexpr float kAsideSpeed = 4.0f;     // units per game second while it does
    static constexpr float kAsideHold = 1.0f;      // game seconds it waits after the last ask

    // A siren behind the car asks it to move toward `side` (a unit vector on the ground).
    void give_way(Vec3 side);
    bool is_aside() const { return is_aside_; }
    Vec3 car_position() const;
    // The enabled traffic volumes, in enable order: the siren asks them without a scene scan.
    static const std::vector<avoidtrafic*>& live() { return live_; }

    ~avoidtrafic() override { std::erase(live_, this); }
    void on_enable() override;
    void on_disable() override;
    void on_frame() override;

private:
    static inline std::vector<avoidtrafic*> live_;
    int players_inside_ = 0;
    bool is_aside_ = false;
    Vec3 aside_dir_{};
    float aside_moved_ = 0.0f;
    double aside_until_ = 0.0;
};

}  // namespace sky
