// How the level now being played stands: playing, completing (a completion claimed, its delay
// running), won or failed. A level ends once: the first completing trigger claims the level's
// one completion, the award makes it won, and a fail ends it unless it is won already. The
// state belongs to the loaded scene: a scene load (restart, next, home) starts a level afresh.
// Header-only so that the level manager can consult it.
#pragma once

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
        if (state() != State::Playing) return false;
        decide(State::Completing);
        claimant_ = who.handle();
        return true;
    }
    // Whether the completion of `who` still stands (no fail came during its delay).
    static bool is_claimed_by(const Component& who) {
        return state() == State::Completing && claimant_ == who.handle();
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
