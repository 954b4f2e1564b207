#include "level/AmbulanceStop.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "level/AmbulanceRescue.hpp"
#include "missions/Completion.hpp"

namespace sky {

namespace {

// Won as a rescue level is won; "Unlock" is the spider-rescue key, so it is never written here.
constexpr Completion kAmbulanceWin{.delay = 2.0f, .unlock = UnlockAt::Trigger, .calls_ads = true};

constexpr int kAskShown = -2;      // shown_percent_ while the notice asks the driver to stop
constexpr float kBackDoor = 3.2f;  // units behind the ambulance's origin: its back doors

}  // namespace

void AmbulanceStop::on_start() {
    held_ = 0.0f;
    if (!IsHospital && Figure) {
        figure_from_ = Figure->transform().position();
        has_figure_from_ = true;
    }
}

void AmbulanceStop::on_trigger_stay(Collider& other) {
    if (!other.object().has_tag("Player")) return;
    const RigidBody* body = other.body();
    const float speed = body ? length(body->velocity()) : 0.0f;
    if (speed > StandingSpeed) {
        held_ = 0.0f;
        // Written once as it comes up, not every step it is driven through.
        if (shown_percent_ != kAskShown || Notice->text.empty()) {
            shown_percent_ = kAskShown;
            Notice->text = !IsHospital     ? std::string("Stop here to load the injured")
                           : Place.empty() ? std::string("Stop in the bay to carry the patient in")
                                           : "Stop in the bay of " + Place;
        }
        if (has_figure_from_) Figure->transform().set_position(figure_from_);
        return;
    }
    held_ = std::min(HoldSeconds, held_ + world().fixed_step);
    const int percent = static_cast<int>(std::lround(100.0f * progress()));
    if (percent != shown_percent_) {
        shown_percent_ = percent;
        const std::string doing = !IsHospital     ? "Loading the injured "
                                  : Place.empty() ? "Carrying the patient in "
                                                  : "Carrying the patient into " + Place + " ";
        Notice->text = doing + std::to_string(percent) + "%";
    }
    // The person goes along the street into the back doors as the hold fills.
    if (has_figure_from_) {
        const Transform& t = other.object().transform();
        Vec3 back = t.position() - t.forward() * kBackDoor;
        back.y = figure_from_.y;
        Figure->transform().set_position(figure_from_ + (back - figure_from_) * progress());
    }
    if (held_ >= HoldSeconds) serve();
}

void AmbulanceStop::on_trigger_exit(Collider& other) {
    if (!other.object().has_tag("Player")) return;
    held_ = 0.0f;
    shown_percent_ = -1;
    Notice->text.clear();
    if (has_figure_from_ && Figure->active_self()) Figure->transform().set_position(figure_from_);
}

void AmbulanceStop::serve() {
    Notice->text.clear();
    Figure->set_active(IsHospital);  // into the back, or out at the hospital
    Carried->set_active(!IsHospital);
    Icon->remove();
    if (NextGoal) NextGoal->set_active(true);
    if (Complete_Penal && kAmbulanceWin.claim(*this))
        call_later("Award", kAmbulanceWin.delay);  // a delayed call: it outlives this volume
    object().set_active(false);
}

void AmbulanceStop::Award() {
    // Opened with the award, so a time-out during the delay opens nothing.
    if (kAmbulanceWin.award(*this, Complete_Penal)) AmbulanceRescue::Won();
}

}  // namespace sky
