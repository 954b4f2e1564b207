// The boss: a tougher thug (on the same object as its EnemyAI and Health) whose fight has three
// phases a player learns, by the share of health left: above two thirds it charges (told by its
// raised fist and flash for tellTime, then a rush at where the hero stood), down to one third it
// throws (told the same way, then the Thrown object flies at the hero), below that it calls its
// Helpers once and charges again. Between moves its EnemyAI fights as any thug does. The HUD's
// Bar shows while the hero is within fightRange and the boss stands. When it falls, its helpers
// leave (switched off), the Victory message shows for victoryTime game seconds, then every object
// of Opens is switched on (the rescue it guarded). A held "dodge" slips a charge or a throw; a held
// "block" takes the most of it. Depends on the character package and the level outcome.
#pragma once

#include <cstdint>

#include "platform/packages/character.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class BossFight : public Component {
public:
    enum class Phase { Charge, Throw, Call, Down };
    enum class Move { None, Tell, Rush, Throw };

    float fightRange = 22.0f;    // units from the hero within which the fight (and its bar) is on
    float moveInterval = 3.5f;   // game seconds of plain fighting between two moves
    float tellTime = 0.7f;       // game seconds a move is told before it comes
    float chargeSpeed = 15.0f;   // units per game second of the rush
    float chargeTime = 0.7f;     // game seconds the rush lasts at most
    float chargeDamage = 20.0f;  // to a hero it runs into
    float throwSpeed = 14.0f;    // units per game second of the thrown object
    float throwDamage = 12.0f;   // to a hero it reaches
    float blockShare = 0.25f;    // of a move's damage, on a hero that blocks
    float victoryTime = 2.5f;    // game seconds the victory shows before the level goes on
    Ref<SceneObject> Bar;        // the boss's health bar on the HUD
    Ref<SceneObject> Tell;       // shown while a move is told (may be the EnemyAI's flash)
    Ref<SceneObject> Thrown;     // what it throws; off while nothing flies
    List<Ref<SceneObject>> Helpers;  // the thugs it calls in its last phase
    Ref<SceneObject> Victory;        // the victory message
    List<Ref<SceneObject>> Opens;    // switched on once the victory has shown

    Phase phase() const { return phase_; }
    Move move() const { return move_; }
    bool is_telling() const { return move_ == Move::Tell; }
    bool has_called() const { return has_called_; }
    bool is_won() const { return is_won_; }  // the victory has shown and Opens are on

    void on_wake() override;
    void on_frame() override;

private:
    Phase phase_for_health() const;
    void begin_move(Vec3 hero);
    void end_move();
    Routine victory();
    Phase phase_ = Phase::Charge;
    Move move_ = Move::None;
    float until_move_ = 0.0f;
    float move_left_ = 0.0f;
    Vec3 aim_{};       // where the move is aimed: the hero's place when it was told
    Vec3 velocity_{};  // of the rush or the thrown object
    bool has_hit_ = false;
    bool has_called_ = false;
    bool is_won_ = false;
    Ref<Health> health_;
    Ref<EnemyAI> ai_;
    Ref<SceneObject> hero_;
};

}  // namespace sky
