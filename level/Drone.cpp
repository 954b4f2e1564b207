#include "level/Drone.hpp"

#include <algorithm>
#include <cmath>

#include "missions/LevelOutcome.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {
constexpr float kBlinkSlow = 0.5f;      // game seconds a blink lasts at its post or chasing
constexpr float kBlinkFast = 0.1f;      // while it aims
constexpr float kShotReach = 1.0f;      // units from the hero's chest a shot hurts within
constexpr float kShotOvershoot = 0.3f;  // game seconds a shot flies on past its mark
constexpr float kGravity = 9.8f;
constexpr float kChest = 1.2f;
}  // namespace

void Drone::on_wake() {
    post_ = transform().position();
    health_.reset(object().get_component<Health>(), "the drone's Health");
    until_shot_ = shotInterval;
    if (SceneObject* s = Shot.get()) s->set_active(false);
    if (SceneObject* a = AimLight.get()) a->set_active(false);
}

void Drone::on_frame() {
    const float dt = time().delta();
    if (state_ == State::Down) return go_down(dt);
    if (health_->is_dead()) {
        state_ = State::Down;
        if (SceneObject* l = Light.get()) l->set_active(false);
        if (SceneObject* a = AimLight.get()) a->set_active(false);
        if (MinimapItem* icon = Icon.get()) icon->remove();
        return;
    }
    if (is_shot_flying()) fly_shot(dt);
    // The light blinks, slow at its post, fast while a shot is told.
    blink_ += dt;
    const float period = state_ == State::Aim ? kBlinkFast : kBlinkSlow;
    if (blink_ >= period) {
        blink_ = 0.0f;
        if (SceneObject* l = Light.get()) l->set_active(!l->active_self());
    }

    if (!hero_ || !hero_->active_in_hierarchy()) hero_.reset(world().find_with_tag("Player"));
    SceneObject* hero = hero_.get();
    const bool is_on = LevelOutcome::state() == LevelOutcome::State::Playing;
    if (!hero || !is_on || distance(hero->transform().position(), post_) > detectRange * 1.5f ||
        distance(hero->transform().position(), transform().position()) > detectRange) {
        // Back to its post, where it waits.
        if (state_ == State::Aim)
            if (SceneObject* a = AimLight.get()) a->set_active(false);
        state_ = State::Post;
        fly_to(post_, dt);
        until_shot_ = shotInterval;
        return;
    }
    const Vec3 at = hero->transform().position();
    chase(at, dt);
    if (state_ == State::Aim) {
        aim_left_ -= dt;
        if (aim_left_ <= 0.0f) {
            state_ = State::Chase;
            if (SceneObject* a = AimLight.get()) a->set_active(false);
            fire(at);
        }
        return;
    }
    state_ = State::Chase;
    until_shot_ -= dt;
    if (until_shot_ <= 0.0f && !is_shot_flying()) {
        state_ = State::Aim;
        aim_left_ = aimTime;
        until_shot_ = shotInterval;
        if (SceneObject* a = AimLight.get()) a->set_active(true);
    }
}

void Drone::chase(Vec3 hero, float dt) {
    // It keeps its distance on the line from the hero, at the hero's chest.
    const Vec3 here = transform().position();
    Vec3 away = here - hero;
    away.y = 0;
    away = length(away) > 1e-3f ? normalized(away) : Vec3::forward();
    const Vec3 wanted = hero + away * keepAway + Vec3::up() * hoverAbove;
    fly_to(wanted, dt);
    Vec3 look = hero - transform().position();
    look.y = 0;
    if (length(look) > 1e-3f) transform().set_rotation(look_rotation(normalized(look)));
}

void Drone::fly_to(Vec3 wanted, float dt) {
    const Vec3 here = transform().position();
    const Vec3 to = wanted - here;
    const float d = length(to);
    if (d > 0.05f) transform().set_position(here + to * (std::min(d, speed * dt) / d));
}

void Drone::fire(Vec3 hero) {
    SceneObject& shot = Shot.checked();
    const Vec3 from = transform().position();
    const Vec3 mark = hero + Vec3::up() * kChest;
    const Vec3 to = mark - from;
    const float d = std::max(length(to), 0.1f);
    shot_velocity_ = to * (shotSpeed / d);
    shot_left_ = d / shotSpeed + kShotOvershoot;
    shot_at_ = from;
    shot.transform().set_position(from);
    shot.set_active(true);
    ++shots_fired_;
}

void Drone::fly_shot(float dt) {
    SceneObject& shot = Shot.checked();
    // Its own way through the air, whatever the drone it left does (it may hang under it).
    shot_at_ = shot_at_ + shot_velocity_ * dt;
    shot.transform().set_position(shot_at_);
    shot_left_ -= dt;
    SceneObject* hero = hero_.get();
    bool ends = shot_left_ <= 0.0f;
    if (hero && !ends &&
        distance(shot_at_, hero->transform().position() + Vec3::up() * kChest) < kShotReach) {
        ends = true;
        if (strike_hero(*hero, shotDamage, blockShare)) ++shots_landed_;
    }
    if (ends) {
        shot_left_ = 0.0f;
        shot.set_active(false);
    }
}

void Drone::go_down(float dt) {
    if (is_shot_flying()) fly_shot(dt);
    // It drops to the street, then is gone.
    fall_speed_ += kGravity * dt;
    Vec3 p = transform().position();
    p.y -= fall_speed_ * dt;
    if (p.y <= 0.3f) {
        if (SceneObject* s = Shot.get()) s->set_active(false);
        object().set_active(false);
        return;
    }
    transform().set_position(p);
}

void Drone::on_trigger_stay(Collider& other) {
    if (state_ == State::Down) return;
    // Only the beam reaches it: the blast's spark and a kick cannot climb to it.
    if (auto* src = other.object().get_component<DamageSource>(); src && src->isPerSecond)
        health_->take_damage(src->damage * world().fixed_step);
}

}  // namespace sky
