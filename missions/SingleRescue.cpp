// The hero-entry scripts of the single-rescue levels.
#include "missions/CompleteFinish.hpp"
#include "missions/Level1Complete.hpp"
#include "missions/Level9Ist.hpp"
#include "missions/Level_Complete9.hpp"
#include "missions/level2Complete.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/physics.hpp"

namespace sky {

namespace {
// The gate each entry script below passes first, so a collider without the hero's tag changes
// nothing.
bool is_hero(const Collider& other) { return other.object().has_tag("Player"); }
}  // namespace

// Only swaps figures and goals; it claims nothing, so the level's outcome is untouched here.
void Level9Ist::on_trigger_enter(Collider& other) {
    if (!is_hero(other)) return;
    DaiyingMan->set_active(false);
    DropPoint->set_active(true);
    PlayerPickMan->set_active(true);
    Icon->remove();
}

void Level_Complete9::on_trigger_enter(Collider& other) {
    if (!is_hero(other)) return;
    PlayerDaiyingMan->set_active(false);
    DropDaiyingMan->set_active(true);
    // The figures are swapped before the claim, so the drop shows even when the claim is refused;
    // the delayed award and the unlock depend on it.
    const bool is_claimed = kDrop.claim(*this);
    if (is_claimed) call_later("wait", kDrop.delay);  // a delayed call: it outlives DropTrigger
    DropTrigger->set_active(false);
    if (is_claimed) kDrop.unlock_at_trigger();
}

// Reached by name: call_later looks for "wait", the op registered in missions/types.cpp, 2 s after
// the drop.
void Level_Complete9::wait() { kDrop.award(*this, Complete_Penal); }

void level2Complete::on_trigger_enter(Collider& other) {
    if (!is_hero(other)) return;
    RescueeGirl->set_active(false);
    MagicRing->set_active(true);
    PlayerRescueGirls->set_active(true);
    CompleteBlock->set_active(true);
}

void CompleteFinish::on_trigger_enter(Collider& other) {
    if (!is_hero(other)) return;
    PlayerRescueGirls->set_active(false);
    RescueeGirl->set_active(true);
    MobileControl->set_active(false);
    PlayerCam->set_active(false);
    CompleteCam->set_active(true);
    // The controls and cameras have changed by now whether or not the claim succeeds. Unlike the
    // other two completions here, no unlock_at_trigger follows.
    if (kDrop.claim(*this)) start_routine(Wait());
}

Routine CompleteFinish::Wait() {
    co_await game_seconds(kDrop.delay);
    kDrop.award(*this, Complete_Penal);
}

void Level1Complete::on_trigger_enter(Collider& other) {
    if (!is_hero(other)) return;
    MobileControl->set_active(false);
    PlayerCam->set_active(false);
    // Held on its path; nothing resumes it.
    ZigCar->require_component<PathFollower>("ZigCar").pause(0);
    ZigCarCharacter->set_active(true);
    CarCamera->set_active(true);
    // A repeated entry finds the claim taken, so it starts no second routine and no second award.
    if (kStop.claim(*this)) {
        start_routine(wait());
        kStop.unlock_at_trigger();
    }
}

Routine Level1Complete::wait() {
    co_await game_seconds(kStop.delay);
    kStop.award(*this, Complete_Penal);
}

}  // namespace sky
