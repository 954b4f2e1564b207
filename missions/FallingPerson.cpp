/*
 * Moves a person from Holding to Falling and then to either Caught or Landed, one physics step at
 * a time. The steps wear down the grip, then lower the figure; both trigger callbacks lead to
 * try_catch(). Each ending needs state_ to be Falling, so a catch and a landing exclude each
 * other.
 */
#include "missions/FallingPerson.hpp"

#include <algorithm>

#include "missions/MissionFail.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"

namespace sky {

float FallingPerson::grip_left() const {
    // Avoids dividing by zero. Otherwise 2 s held of 8 leave 0.75.
    if (gripSeconds <= 0) return 0;
    return std::clamp(1.0f - held_ / gripSeconds, 0.0f, 1.0f);
}

// Taken at wake: her first physics step may come before her start.
void FallingPerson::on_wake() {
    if (SceneObject* bar = GripBar.get()) bar_scale_ = bar->transform().local_scale();
}

void FallingPerson::on_physics_step() {
    const float dt = world().fixed_step;
    if (state_ == State::Holding) {
        held_ += dt;
        if (SceneObject* bar = GripBar.get())
            bar->transform().set_local_scale(
                {bar_scale_.x * grip_left(), bar_scale_.y, bar_scale_.z});
        if (held_ >= gripSeconds) {
            state_ = State::Falling;
            if (SceneObject* bar = GripBar.get()) bar->set_active(false);
        }
        return;
    }
    if (state_ != State::Falling) return;
    speed_ = std::min(speed_ + fallAcceleration * dt, fallSpeed);
    Vec3 at = transform().position();
    // Stops exactly at groundHeight, which the landing test below relies on.
    at.y = std::max(at.y - speed_ * dt, groundHeight);
    transform().set_position(at);
    if (at.y > groundHeight) return;
    state_ = State::Landed;
    if (auto* anim = object().get_component<Animator>()) anim->controller = "lying";
    LandingMark->set_active(false);
    start_routine(lost());
}

void FallingPerson::try_catch(const Collider& other) {
    // A hero already standing in the volume catches her through the stay callback once she lets
    // go.
    if (state_ != State::Falling || !other.object().has_tag("Player")) return;
    state_ = State::Caught;
    Carried->set_active(true);
    PickIcon->remove();
    DropCube->set_active(true);
    LandingMark->set_active(false);
    object().set_active(false);  // last: her figure and its catch volume go with it
}

Routine FallingPerson::lost() {
    co_await game_seconds(missDelay);
    fail_mission(failPenal, failReason, missText);
}

}  // namespace sky
