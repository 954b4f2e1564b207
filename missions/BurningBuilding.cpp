/*
 * Burns the floors in order from one timed routine while the goal volumes call Pick() and Drop().
 * They meet in fates_, where a person goes from Waiting to Carried to Saved, or from Waiting to
 * Lost. carrying_ allows one person at a time, and the drop that saves the last one starts the
 * award.
 */
#include "missions/BurningBuilding.hpp"

#include "missions/MissionFail.hpp"
#include "platform/physics.hpp"
#include "platform/time.hpp"

namespace sky {

// Everyone waits from the layout's first frame on: a contact may come before the start.
void BurningBuilding::on_wake() { fates_.assign(People.size(), Fate::Waiting); }

void BurningBuilding::on_start() { start_routine(spread()); }

Routine BurningBuilding::spread() {
    const double began = time().game_time();
    for (int32_t floor = 0; floor < static_cast<int32_t>(Floors.size()); ++floor) {
        // Counted from the one start time, so late wake-ups do not add up. With the defaults floor
        // 2 burns at 6 + 2 * 12 = 30 s and smokes from 25 s.
        const double burns = began + burns_at(floor);
        const double warn = burns - warnSeconds;
        // Skipped when the warning time has already passed, as when warnSeconds exceeds
        // firstFloorSeconds.
        if (time().game_time() < warn) co_await game_seconds(warn - time().game_time());
        if (floor < static_cast<int32_t>(Smoke.size())) Smoke.at(floor)->set_active(true);
        if (time().game_time() < burns) co_await game_seconds(burns - time().game_time());
        if (floor < static_cast<int32_t>(Smoke.size())) Smoke.at(floor)->set_active(false);
        Floors.at(floor)->set_active(true);
        burning_ = floor + 1;
        // Whoever still waits on this floor is lost: the level with them.
        for (size_t p = 0; p < fates_.size(); ++p) {
            if (fates_[p] != Fate::Waiting || PersonFloor.at(static_cast<long long>(p)) != floor)
                continue;
            fates_[p] = Fate::Lost;
            fail_mission(failPenal, failReason, lostText);
            // Ends the climb: the floors above no longer catch fire.
            co_return;
        }
    }
}

void BurningBuilding::Pick(int32_t person) {
    if (carrying_ >= 0 || person < 0 || static_cast<size_t>(person) >= fates_.size() ||
        fates_[static_cast<size_t>(person)] != Fate::Waiting)
        return;  // the hero's arms are full, or nobody waits there any more
    fates_[static_cast<size_t>(person)] = Fate::Carried;
    carrying_ = person;
    People.at(person)->set_active(false);
    Carried->set_active(true);
    PickIcons.at(person)->remove();
    // One at a time: the windows' goals wait until the hero's arms are free again.
    for (size_t p = 0; p < PickCubes.size(); ++p)
        PickCubes.at(static_cast<long long>(p))->set_active(false);
    SafeCube->set_active(true);
}

void BurningBuilding::Drop() {
    if (carrying_ < 0) return;
    const int32_t person = carrying_;
    carrying_ = -1;
    fates_[static_cast<size_t>(person)] = Fate::Saved;
    Carried->set_active(false);
    Placed.at(person)->set_active(true);
    SafeCube->set_active(false);
    bool is_all_saved = true;
    for (size_t p = 0; p < fates_.size(); ++p) {
        if (fates_[p] == Fate::Waiting) PickCubes.at(static_cast<long long>(p))->set_active(true);
        // A Lost person also keeps this false, so the level cannot be won without them.
        is_all_saved = is_all_saved && fates_[p] == Fate::Saved;
    }
    if (!is_all_saved) return;
    // The claim comes first: without it neither the award nor "Unlock" follows.
    if (kLast.claim(*this)) {
        start_routine(award());
        kLast.unlock_at_trigger();
    }
}

Routine BurningBuilding::award() {
    co_await game_seconds(kLast.delay);
    kLast.award(*this, Complete_Penal);
}

void BuildingGoal::on_trigger_enter(Collider& other) {
    if (!other.object().has_tag("Player")) return;
    if (person < 0)
        building->Drop();
    else
        building->Pick(person);
}

}  // namespace sky
