/*
 * Derives the lamp colour from game time since the last enable, where the frame pass stores it and
 * the trigger reads it to decide whether an entry costs time.
 */
#include "level/AmbulanceLight.hpp"

#include <cmath>

#include "missions/LevelOutcome.hpp"
#include "platform/time.hpp"

namespace sky {

void AmbulanceLight::on_enable() {
    std::erase(live_, this);
    live_.push_back(this);
    began_ = time().game_time();
    on_frame();
}

void AmbulanceLight::on_disable() { std::erase(live_, this); }

void AmbulanceLight::on_frame() {
    // The floor of 0.1 keeps the divisor of fmod above zero. With 6 s green and 5 s red, 18 s
    // after the enable gives 18 mod 11 = 7, which is red.
    const double turn = std::max(0.1, static_cast<double>(GreenSeconds + RedSeconds));
    const double at = std::fmod(time().game_time() - began_ + Offset, turn);
    const bool red = at >= GreenSeconds;
    if (red != is_red_ || Red->active_self() != red) show(red);  // the lamps as content left them
}

void AmbulanceLight::show(bool red) {
    is_red_ = red;
    Red->set_active(red);
    Green->set_active(!red);
}

void AmbulanceLight::on_trigger_enter(Collider& other) {
    if (!is_red_ || !other.object().has_tag("Player")) return;
    if (LevelOutcome::state() != LevelOutcome::State::Playing) return;
    Clock->timeToCompleteLevel -= RedLightSeconds;
    Notice->set_active(true);
    call_later("HideNotice", kNoticeSeconds);
}

void AmbulanceLight::HideNotice() { Notice->set_active(false); }

}  // namespace sky
