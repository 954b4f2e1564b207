/*
 * Turns each contact of the hero into a step chosen by the touched body's tag. A step swaps
 * waiting, carried and placed figures, removes its minimap mark and switches on the volume for the
 * next step, so a rescue's order lies in which objects are active, not in a stored counter. The
 * last drop of a rescue claims the level on contact and collects the award after a delay. The
 * failure step makes no claim and reports to LevelOutcome directly.
 */
#include "missions/Level5Complete.hpp"

#include "ads/AdsManager.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/physics.hpp"

namespace sky {

void Level5Complete::on_trigger_enter(Collider& other) {
    const SceneObject& body = other.object();
    // Each tag stands alone: a body carries one tag.
    if (body.has_tag("Player1")) {
        // The first pick-up shows at once; only the exchange of volumes waits for wait1. The later
        // pick-ups do everything after the delay.
        Player1Rescue->set_active(true);
        FPickGril->set_active(false);
        PickGirl1Map->remove();
        start_routine(wait1());
    }
    if (body.has_tag("Player2")) start_routine(wait2());
    if (body.has_tag("Player3")) start_routine(wait3());
    if (body.has_tag("Player4")) start_routine(wait4());
    if (body.has_tag("Player5")) start_routine(wait5());
    if (body.has_tag("Player6")) start_routine(wait6());
    if (body.has_tag("Player7")) start_routine(wait7());
    if (body.has_tag("Player8")) {
        // The last drop is also immediate, so the 3 second wait that follows is purely the time
        // before the award.
        Player4Rescue->set_active(false);
        LDropGirl->set_active(true);
        LDropCube->set_active(false);
        DropGirl4Map->remove();
        // A refused claim leaves the drop visible but starts no award and writes no unlock.
        if (kFourth.claim(*this)) {
            kFourth.unlock_at_trigger();
            start_routine(wait8());
        }
    }
    if (body.has_tag("Player21")) start_routine(wait21());
    if (body.has_tag("Player22")) start_routine(wait22());
    if (body.has_tag("Player23")) start_routine(wait23());
    if (body.has_tag("Player24")) {
        // The drop volume stays on: a second contact repeats the drop, never the award.
        const bool is_claimed = kRoad.claim(*this);
        // The unlock is written on contact, 4 seconds before the award. The claim's result travels
        // into the routine, which plays the drop either way.
        if (is_claimed) kRoad.unlock_at_trigger();
        start_routine(wait24(is_claimed));
    }
    if (body.has_tag("Player9")) start_routine(wait9());
}

// Swaps the pick-up volume for the drop-off one, which makes "Player2" the next contact.
Routine Level5Complete::wait1() {
    co_await game_seconds(kStepDelay);
    FPickCube->set_active(false);
    FDropGrilCube->set_active(true);
}

// A drop step: the carried figure goes off, the placed one comes on and the second pick-up volume
// opens. wait4 and wait6 do the same for the next two people.
Routine Level5Complete::wait2() {
    co_await game_seconds(kStepDelay);
    FDropGrilCube->set_active(false);
    DropGirl1Map->remove();
    FDropGril->set_active(true);
    SPickCube->set_active(true);
    Player1Rescue->set_active(false);
}

// A pick-up step: the waiting figure goes off, the carried one comes on and the drop-off volume
// opens. wait5 and wait7 follow this pattern.
Routine Level5Complete::wait3() {
    co_await game_seconds(kStepDelay);
    PickGirl2Map->remove();
    SPickCube->set_active(false);
    SPickGril->set_active(false);
    SDropCube->set_active(true);
    Player2Rescue->set_active(true);
}

Routine Level5Complete::wait4() {
    co_await game_seconds(kStepDelay);
    DropGirl2Map->remove();
    SDropCube->set_active(false);
    SDropGirl->set_active(true);
    TPickCube->set_active(true);
    Player2Rescue->set_active(false);
}

Routine Level5Complete::wait5() {
    co_await game_seconds(kStepDelay);
    PickGirl3Map->remove();
    TPickCube->set_active(false);
    TPickGril->set_active(false);
    TDropCube->set_active(true);
    Player3Rescue->set_active(true);
}

Routine Level5Complete::wait6() {
    co_await game_seconds(kStepDelay);
    Player3Rescue->set_active(false);
    LPickCube->set_active(true);
    TDropGirl->set_active(true);
    TDropCube->set_active(false);
    DropGirl3Map->remove();
}

Routine Level5Complete::wait7() {
    co_await game_seconds(kStepDelay);
    Player4Rescue->set_active(true);
    PickGirl4Map->remove();
    LDropCube->set_active(true);
    LPickGril->set_active(false);
    LPickCube->set_active(false);
}

Routine Level5Complete::wait8() {
    co_await game_seconds(kFourth.delay);
    // award checks the claim again and does nothing if it has lapsed, so its result needs no
    // handling here.
    kFourth.award(*this, Complete_Penal);
}

Routine Level5Complete::wait9() {
    co_await game_seconds(kStepDelay);
    // Decided after the 2 seconds, not on contact, so a win within that time still counts.
    if (!LevelOutcome::fail()) co_return;  // won already: no fail panel over the complete one
    failPenal->set_active(true);
    AdsManager::instance->ShowMediationAd();
    AdsManager::instance->RemoveBannerAd();
}

// Unlike the first pick-up of the four-person rescue, the figures change only after the delay.
Routine Level5Complete::wait21() {
    co_await game_seconds(kStepDelay);
    SecondLevels_FPick->set_active(false);
    SecondLevels_PlayerGirls->set_active(true);
    RoadAccidentPick1->remove();
    SecondLevels_FCube->set_active(false);
    SecondLevels_FDropCube->set_active(true);
}

Routine Level5Complete::wait22() {
    co_await game_seconds(kStepDelay);
    SecondLevels_FDropCube->set_active(false);
    SecondLevels_FDropGirl->set_active(true);
    RoadAccidentDrop1->remove();
    SecondLevels_PlayerGirls->set_active(false);
    SecondLevels_SCube->set_active(true);
}

Routine Level5Complete::wait23() {
    co_await game_seconds(kStepDelay);
    SecondLevels_SCube->set_active(false);
    SecondLevels_SPick->set_active(false);
    RoadAccidentPick2->remove();
    SecondLevels_PlayerMan->set_active(true);
    SecondLevels_SDropCube->set_active(true);
}

Routine Level5Complete::wait24(bool is_claimed) {
    co_await game_seconds(kStepDelay);
    SecondLevels_PlayerMan->set_active(false);
    SecondLevels_SDropMan->set_active(true);
    RoadAccidentDrop2->remove();
    // Waits out the rest of the total: 4 - 2 = 2 more seconds. kRoad.delay must therefore not drop
    // below kStepDelay.
    co_await game_seconds(kRoad.delay - kStepDelay);
    if (is_claimed) kRoad.award(*this, Complete_Penal);
}

// Disables the followers instead of pausing them, and nothing in this class enables them again.
void Stop::on_trigger_enter(Collider& other) {
    if (!other.object().has_tag("Player1")) return;
    Car->require_component<PathFollower>("Car").set_enabled(false);
    Truck->require_component<PathFollower>("Truck").set_enabled(false);
}

}  // namespace sky
