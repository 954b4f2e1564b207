// How the level now being played stands: playing, completing (a completion claimed, its delay
// running), won or failed. A level ends once: the first completing trigger claims the level's
// one completion, the award makes it won, and a fail ends it unless it is won already. The
// state belongs to the loaded scene: a scene load (restart, next, home) starts a level afresh.
// A knocked-out hero wins nothing: no claim while the hero is down, and a claim whose hero goes
// down before its award is not awarded (the fail follows from the knock-out). Header-only so
// that the level manager can consult it.
#pragma once

#include "platform/packages/character.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"

namespace sky {

class LevelOutcome {
public:
    enum class State { Playing, Completing, Won, Failed };

    static State state() {
        refresh();
        return state_;
    }
    // At a completing trigger: true when `who` now holds the level's one completion; false when
    // another completion holds it, or the level has ended.
    static bool claim(const Component& who) {
        if (state() != State::Playing || is_hero_down()) return false;
        decide(State::Completing);
        claimant_ = who.handle();
        return true;
    }
    // Whether the completion of `who` still stands (no fail came during its delay and the hero
    // is on their feet). A goal met and a knock-out in one frame, in either order, end as the
    // knock-out: the player saw the hero fall, and a panel saying "complete" over a hero lying
    // on the street reads as a lie; the same answer whichever came first keeps it predictable.
    static bool is_claimed_by(const Component& who) {
        return state() == State::Completing && claimant_ == who.handle() && !is_hero_down();
    }
    // A failed level plays on (ten more seconds after a time-out): a completion may claim it
    // again.
    static void resume() {
        if (state() == State::Failed) state_ = State::Playing;
    }
    // The level's end is settled: its goal met, won, failed, or its hero down.
    static bool is_decided() { return state() != State::Playing || is_hero_down(); }
    // The hero (tagged "Player") is at zero health or below; false without a hero or health.
    static bool is_hero_down() {
        const SceneObject* hero = world().find_with_tag("Player");
        const Health* health = hero ? hero->get_component<Health>() : nullptr;
        return health && health->is_dead();
    }
    // The claimed completion gave its award.
    static void win() { decide(State::Won); }
    // A fail: true when the fail panel may show; false once the level is won. A pending
    // completion is dropped. A second fail may show again (the ten more seconds allow it).
    static bool fail() {
        if (state() == State::Won) return false;
        decide(State::Failed);
        return true;
    }

private:
    // The first root of the scene that was loaded when the outcome was decided: gone with it.
    static void decide(State s) {
        state_ = s;
        const auto& roots = world().roots();
        scene_.reset(roots.empty() ? nullptr : roots.front());
    }
    static void refresh() {
        if (state_ != State::Playing && !scene_.is_valid()) state_ = State::Playing;
    }
    static inline Shared<State> state_{"LevelOutcome.state", State::Playing,
                                       SharedReset::OnSceneLoad};
    static inline Ref<SceneObject> scene_;
    static inline Shared<Handle> claimant_{"LevelOutcome.claimant", {}, SharedReset::OnSceneLoad};
};

}  // namespace sky
