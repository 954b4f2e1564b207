// A traffic car's horn: one honk on top of whatever its source plays.
#pragma once

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace sky {

class playhorn : public Component {
public:
    AudioClip impact;        // the horn sound
    Ref<AudioSource> audio;  // the source that plays it

    static constexpr float kVolume = 0.7f;

    void playhorn1();
};

}  // namespace sky
