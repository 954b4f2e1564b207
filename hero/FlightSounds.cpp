#include "hero/FlightSounds.hpp"

#include "platform/packages/character.hpp"

namespace sky {

namespace {
bool is_flying(const SceneObject& o) {
    const FlyingBehaviour* f = o.get_component<FlyingBehaviour>();
    return f && f->isFlying;
}
}  // namespace

// A hero switched on mid-flight (a restart, another vehicle) makes no sound for it.
void FlightSounds::on_enable() { was_flying_ = is_flying(object()); }

void FlightSounds::on_frame() {
    const bool flying = is_flying(object());
    if (flying == was_flying_) return;
    was_flying_ = flying;
    const AudioClip& clip = flying ? takeOffClip : landingClip;
    if (AudioSource* source = sounds.get(); source && !clip.is_empty()) source->play_one_shot(clip);
}

}  // namespace sky
