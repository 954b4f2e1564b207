// A threat in the air: a drone that hovers at its post until the hero (tagged "Player") comes
// within detectRange, then keeps keepAway units from it, hoverAbove over its feet (where the beam
// still meets it), and fires a shot at it every shotInterval game seconds. Each shot is told
// first: its light blinks fast and the red AimLight is on for aimTime; then the shot (one
// designer-set object, reused) flies at shotSpeed to where the hero was and hurts it on reaching
// it (shotDamage; a held "dodge" slips it, a held "block" takes the most of it). The laser's beam
// brings it down: only a DamageSource that hurts per second (the beam) lowers its Health; it
// falls, its light goes out and it leaves the map.
// Depends on the character package (Health, DamageSource), physics and the minimap.
#pragma once

#include <cstdint>

#include "platform/animation.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class Drone : public Component {
public:
    enum class State { Post, Chase, Aim, Down };

    float detectRange = 45.0f;  // units from the hero at which it takes off after it
    float speed = 9.0f;         // units per game second
    float keepAway = 7.0f;      // units it keeps from the hero while it chases
    float hoverAbove = 1.4f;    // units above the hero's feet it holds (its chest)
    float shotInterval = 2.5f;  // game seconds between shots
    float aimTime = 0.6f;       // game seconds the fast blinking tells a shot
    float shotSpeed = 16.0f;    // units per game second
    float shotDamage = 8.0f;    // to the hero's Health
    float blockShare = 0.1f;    // of shotDamage, on a hero that blocks
    Ref<SceneObject> Light;     // the blinking light, seen from afar
    Ref<SceneObject> AimLight;  // on while it aims: the red of a shot about to come
    Ref<SceneObject> Shot;      // the visible shot; off while none flies
    Ref<MinimapItem> Icon;      // its mark on the map, removed once it is down

    State state() const { return state_; }
    bool is_aiming() const { return state_ == State::Aim; }
    bool is_shot_flying() const { return shot_left_ > 0.0f; }
    uint32_t shots_fired() const { return shots_fired_; }
    uint32_t shots_landed() const { return shots_landed_; }

    void on_wake() override;
    void on_frame() override;
    void on_trigger_stay(Collider& other) override;  // the beam, per physics step

private:
    void chase(Vec3 hero, float dt);
    void fly_to(Vec3 wanted, float dt);  // at speed, stopping within 0.05 units
    void fire(Vec3 hero);
    void fly_shot(float dt);
    void go_down(float dt);
    State state_ = State::Post;
    Vec3 post_{};
    float until_shot_ = 0.0f;  // game seconds until it next aims
    float aim_left_ = 0.0f;
    float blink_ = 0.0f;      // game seconds into the light's blink
    float shot_left_ = 0.0f;  // game seconds the shot still flies
    Vec3 shot_velocity_{};
    Vec3 shot_at_{};
    float fall_speed_ = 0.0f;
    uint32_t shots_fired_ = 0, shots_landed_ = 0;
    Ref<Health> health_;
    Ref<SceneObject> hero_;
};

}  // namespace sky
