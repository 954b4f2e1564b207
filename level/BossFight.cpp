#include "level/BossFight.hpp"

#include <algorithm>

#include "missions/LevelOutcome.hpp"
#include "platform/animation.hpp"
#include "platform/physics.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {
constexpr float kGravity = 9.8f;
constexpr float kChest = 1.2f;
constexpr float kRushReach = 1.6f;   // units from the hero a rush runs into it
constexpr float kThrowReach = 1.2f;  // units from the hero's chest a thrown object hits
constexpr float kHand = 2.0f;        // it throws from this high
}  // namespace

void BossFight::on_wake() {
    health_.reset(object().get_component<Health>(), "the boss's Health");
    ai_.reset(object().get_component<EnemyAI>(), "the boss's EnemyAI");
    until_move_ = moveInterval;
    if (SceneObject* t = Thrown.get()) t->set_active(false);
}

BossFight::Phase BossFight::phase_for_health() const {
    const float share = health_->maxHealth > 0 ? health_->health / health_->maxHealth : 0.0f;
    if (share > 2.0f / 3.0f) return Phase::Charge;
    if (share > 1.0f / 3.0f) return Phase::Throw;
    return Phase::Call;
}

void BossFight::on_frame() {
    if (phase_ == Phase::Down) return;
    Health& hp = health_.checked();
    if (hp.is_dead()) {
        end_move();
        phase_ = Phase::Down;
        ai_->set_enabled(true);  // it reports its own defeat, then stops
        Bar->set_active(false);
        start_routine(victory());
        return;
    }
    if (!hero_ || !hero_->active_in_hierarchy()) hero_.reset(world().find_with_tag("Player"));
    SceneObject* hero = hero_.get();
    const bool is_on = LevelOutcome::state() == LevelOutcome::State::Playing;
    const bool near = hero && is_on &&
                      distance(hero->transform().position(), transform().position()) <= fightRange;
    if (Bar->active_self() != near) Bar->set_active(near);
    if (!near) {
        end_move();
        until_move_ = moveInterval;
        return;
    }
    const Phase now = phase_for_health();
    if (now == Phase::Call && !has_called_) {
        // Its last stand: the help it calls comes at once.
        has_called_ = true;
        for (size_t i = 0; i < Helpers.size(); ++i)
            Helpers.at(static_cast<long long>(i))->set_active(true);
    }
    phase_ = now;
    const float dt = time().delta();
    const Vec3 at = hero->transform().position();
    switch (move_) {
        case Move::None:
            until_move_ -= dt;
            if (until_move_ <= 0.0f && !ai_->is_winding_up()) begin_move(at);
            return;
        case Move::Tell:
            move_left_ -= dt;
            if (move_left_ > 0.0f) return;
            if (phase_ == Phase::Throw) {
                // The throw: an arc from its hand to where the hero stood when it was told.
                SceneObject& thrown = Thrown.checked();
                const Vec3 from = transform().position() + Vec3::up() * kHand;
                const Vec3 mark = aim_ + Vec3::up() * kChest;
                Vec3 flat_to = mark - from;
                flat_to.y = 0;
                const float t = std::max(length(flat_to) / throwSpeed, 0.2f);
                velocity_ = flat_to * (1.0f / t);
                velocity_.y = (mark.y - from.y + 0.5f * kGravity * t * t) / t;
                thrown.transform().set_position(from);
                thrown.set_active(true);
                move_ = Move::Throw;
                move_left_ = t + 0.3f;
            } else {
                Vec3 d = aim_ - transform().position();
                d.y = 0;
                velocity_ = length(d) > 1e-3f ? normalized(d) * chargeSpeed : Vec3{};
                move_ = Move::Rush;
                move_left_ = chargeTime;
            }
            has_hit_ = false;
            return;
        case Move::Rush: {
            move_left_ -= dt;
            if (RigidBody* b = object().get_component<RigidBody>(); b && !b->is_kinematic())
                b->set_velocity({velocity_.x, b->velocity().y, velocity_.z});
            else
                transform().set_position(transform().position() + velocity_ * dt);
            if (!has_hit_ && distance(transform().position(), at) < kRushReach) {
                has_hit_ = true;
                strike_hero(*hero, chargeDamage, blockShare);
            }
            if (move_left_ <= 0.0f || has_hit_) end_move();
            return;
        }
        case Move::Throw: {
            move_left_ -= dt;
            SceneObject& thrown = Thrown.checked();
            velocity_.y -= kGravity * dt;
            const Vec3 p = thrown.transform().position() + velocity_ * dt;
            thrown.transform().set_position(p);
            if (!has_hit_ && distance(p, at + Vec3::up() * kChest) < kThrowReach) {
                has_hit_ = true;
                strike_hero(*hero, throwDamage, blockShare);
            }
            if (move_left_ <= 0.0f || has_hit_ || p.y < 0.0f) end_move();
            return;
        }
    }
}

void BossFight::begin_move(Vec3 hero) {
    // The move is told where the hero can see it: the boss stands, fist back, flash on.
    ai_->set_enabled(false);
    if (RigidBody* b = object().get_component<RigidBody>(); b && !b->is_kinematic())
        b->set_velocity({0, b->velocity().y, 0});
    Vec3 d = hero - transform().position();
    d.y = 0;
    if (length(d) > 1e-3f) transform().set_rotation(look_rotation(normalized(d)));
    aim_ = hero;
    move_ = Move::Tell;
    move_left_ = tellTime;
    if (SceneObject* t = Tell.get()) t->set_active(true);
    if (auto* a = object().get_component<Animator>()) a->set_bool_if_declared("windUp", true);
}

void BossFight::end_move() {
    if (move_ == Move::None) return;
    if (move_ == Move::Throw)
        if (SceneObject* t = Thrown.get()) t->set_active(false);
    if (move_ == Move::Rush)
        if (RigidBody* b = object().get_component<RigidBody>(); b && !b->is_kinematic())
            b->set_velocity({0, b->velocity().y, 0});
    if (SceneObject* t = Tell.get()) t->set_active(false);
    if (auto* a = object().get_component<Animator>()) a->set_bool_if_declared("windUp", false);
    move_ = Move::None;
    until_move_ = moveInterval;
    if (phase_ != Phase::Down) ai_->set_enabled(true);
}

Routine BossFight::victory() {
    // His men scatter once he is down: the fight is over.
    for (size_t i = 0; i < Helpers.size(); ++i)
        Helpers.at(static_cast<long long>(i))->set_active(false);
    Victory->set_active(true);
    co_await game_seconds(victoryTime);
    Victory->set_active(false);
    for (size_t i = 0; i < Opens.size(); ++i) Opens.at(static_cast<long long>(i))->set_active(true);
    is_won_ = true;
}

}  // namespace sky
