/*
 * Turns the time the hero stands in front of a vehicle into a loss of its speed. Each physics step
 * first looks for the path's end, then updates the held time, the speed and the bar, and at a full
 * share pauses the follower and claims the completion, which the award routine grants after the
 * delay. The state leaves Rolling once, for Stopped or Crashed, and later steps return at once.
 */
#include "missions/RunawayVehicle.hpp"

#include <algorithm>
#include <cmath>

#include "missions/MissionFail.hpp"
#include "platform/packages/character.hpp"

namespace sky {

float RunawayVehicle::held_share() const {
    if (state_ == State::Stopped) return 1;
    // Zero or negative holdSeconds counts as fully held, which also avoids the division.
    return holdSeconds > 0 ? std::clamp(held_ / holdSeconds, 0.0f, 1.0f) : 1;
}

bool RunawayVehicle::is_hero_in_way() const {
    static const TagLookup player("Player");
    const SceneObject* hero = player.find();
    if (!hero) return false;
    // A flying hero passes over it; only one standing on the road holds it.
    if (const auto* flying = hero->get_component<FlyingBehaviour>(); flying && flying->isFlying)
        return false;
    const Transform& t = transform();
    const Vec3 d = hero->transform().position() - t.position();
    Vec3 ahead = t.forward();
    ahead.y = 0;
    if (length(ahead) < 1e-4f) return false;
    ahead = normalized(ahead);
    const Vec3 side = cross(Vec3::up(), ahead);
    // Measured from the front: with the defaults the strip runs from 2.5 to 9.5 units ahead of the
    // middle.
    const float along = dot(d, ahead) - frontOffset;
    return along >= 0 && along <= holdLength && std::abs(dot(d, side)) <= holdWidth * 0.5f &&
           std::abs(d.y) < 2.0f;
}

// At wake, before the first physics step (which may come before the start): it stands at
// first, its hold bar empty.
void RunawayVehicle::on_wake() {
    follower_.reset(object().get_component<PathFollower>(), "the vehicle's PathFollower");
    if (SceneObject* bar = HoldBar.get()) {
        bar_scale_ = bar->transform().local_scale();
        bar->transform().set_local_scale({0, bar_scale_.y, bar_scale_.z});
    }
    follower_->speed = speed_;
}

void RunawayVehicle::on_physics_step() {
    if (state_ != State::Rolling) return;
    const float dt = world().fixed_step;
    PathFollower& follower = *follower_;
    if (follower.is_finished()) {
        state_ = State::Crashed;
        follower.speed = speed_ = 0;
        fail_mission(failPenal, failReason, crashText);
        return;
    }
    held_ = is_hero_in_way() ? held_ + dt : std::max(0.0f, held_ - dt);
    const float share = held_share();
    // Held 0.75 of 1.5 s, the share is 0.5 and the speed drops at once to at most 4.5 of 9; let
    // go, it rises by acceleration only.
    speed_ = std::min(speed_ + acceleration * dt, cruiseSpeed * (1 - share));
    follower.speed = speed_;
    if (SceneObject* bar = HoldBar.get())
        bar->transform().set_local_scale({bar_scale_.x * share, bar_scale_.y, bar_scale_.z});
    if (share < 1) return;
    // Set before the claim, so the vehicle stands even when the claim is refused.
    state_ = State::Stopped;
    follower.speed = speed_ = 0;
    follower.pause(0);  // it stands; nothing drives it on
    if (SceneObject* lights = Hazard.get()) lights->set_active(true);
    if (kStopped.claim(*this)) {
        start_routine(award());
        kStopped.unlock_at_trigger();
    }
}

Routine RunawayVehicle::award() {
    co_await game_seconds(kStopped.delay);
    kStopped.award(*this, Complete_Penal);
}

}  // namespace sky
