/*
 * Moves three people from pick-up to set-down one step at a time: on_trigger_enter maps the tag it
 * touched to one routine, and the routine waits kStepDelay game seconds before switching scene
 * objects. No step counter is kept. The order comes from the routines themselves, as wait1 to
 * wait5 each switch off their own cube and switch on the next one. Only the last contact touches
 * the level's outcome: it claims through kLast at once, and wait6 gives the award at its end.
 */
#include "missions/Plane_Levels.hpp"

#include "platform/audio.hpp"
#include "platform/physics.hpp"

namespace sky {

void Plane_Levels::on_trigger_enter(Collider& other) {
    const SceneObject& body = other.object();
    // The first pick-up swaps its figures at the contact itself; the later ones leave every switch
    // to their routine.
    if (body.has_tag("Player11")) {
        Player1Rescue->set_active(true);
        FPickGril->set_active(false);
        start_routine(wait1());
    }
    if (body.has_tag("Player12")) start_routine(wait2());
    if (body.has_tag("Player13")) start_routine(wait3());
    if (body.has_tag("Player14")) start_routine(wait4());
    if (body.has_tag("Player15")) start_routine(wait5());
    if (body.has_tag("Player16")) {
        // The drop volume goes off with the drop, but a contact within the delay repeats the
        // row: only the first completes.
        const bool is_claimed = kLast.claim(*this);
        if (is_claimed) kLast.unlock_at_trigger();
        start_routine(wait6(is_claimed));
    }
}

Routine Plane_Levels::wait1() {
    co_await game_seconds(kStepDelay);
    FPickCube->set_active(false);
    FDropGrilCube->set_active(true);
}

Routine Plane_Levels::wait2() {
    co_await game_seconds(kStepDelay);
    FDropGrilCube->set_active(false);
    FDropGril->set_active(true);
    SPickCube->set_active(true);
    Player1Rescue->set_active(false);
}

Routine Plane_Levels::wait3() {
    co_await game_seconds(kStepDelay);
    SPickCube->set_active(false);
    SPickGril->set_active(false);
    SDropCube->set_active(true);
    Player2Rescue->set_active(true);
}

Routine Plane_Levels::wait4() {
    co_await game_seconds(kStepDelay);
    SDropCube->set_active(false);
    SDropGirl->set_active(true);
    TPickCube->set_active(true);
    Player2Rescue->set_active(false);
}

Routine Plane_Levels::wait5() {
    co_await game_seconds(kStepDelay);
    TPickCube->set_active(false);
    TPickGril->set_active(false);
    TDropCube->set_active(true);
    Player3Rescue->set_active(true);
}

Routine Plane_Levels::wait6(bool is_claimed) {
    co_await game_seconds(kStepDelay);
    Player3Rescue->set_active(false);
    TDropGirl->set_active(true);
    TDropCube->set_active(false);
    audio().volume = 0;  // silent from the drop; "Restart", "Home" and "Next" bring it back
    // The first wait used 2 of the 4 seconds, so 4 - 2 = 2 remain. kStepDelay must stay below
    // kLast.delay.
    co_await game_seconds(kLast.delay - kStepDelay);
    // An unclaimed run still repeats the switches above but gives no award.
    if (is_claimed) kLast.award(*this, Complete_Penal);
}

}  // namespace sky
