// The sounds of the hero leaving the ground and coming back to it: a rising rush at take-off
// and a thump at landing, played on the hero's own audio source when its flying behaviour
// switches. It only listens; flight itself is FlyingControl's and the character template's.
#pragma once

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace sky {

class FlightSounds : public Component {
public:
    Ref<AudioSource> sounds;  // the hero's own source
    AudioClip takeOffClip;    // "takeoff"
    AudioClip landingClip;    // "landing"

    void on_enable() override;
    void on_frame() override;

private:
    bool was_flying_ = false;
};

}  // namespace sky
