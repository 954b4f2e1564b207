// The desktop's sound: synthesises every clip of the catalogue at start (sine, square and noise
// with envelopes; nothing is read from disk), plays what audio sources ask through the
// `audio().backend` hook on SDL2_mixer channels, and applies the global volume every frame.
// Depends on SDL2_mixer and platform audio. Without an audio device it stays silent.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.hpp"

struct Mix_Chunk;

namespace sky::desktop {

// One clip's samples, mono 16-bit at `rate`; pure so tests and benchmarks can call it.
std::vector<int16_t> synthesise_clip(std::string_view name, float seconds, int rate = 44100);

class Mixer {
public:
    Mixer() = default;
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the device and installs the backend; false (and silence) without a device.
    bool open(std::string& error);
    void close();   // removes the backend and frees the clips
    void update();  // global volume changes reach the playing channels
    bool is_open() const { return is_open_; }

private:
    void on_event(const AudioEvent& e);
    struct Channel {
        Handle source;
        float volume = 1;
        bool is_loop = false;  // music volume, else effects
    };
    bool is_open_ = false;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    std::vector<std::vector<int16_t>> buffers_;  // chunks point into these
    std::map<uint64_t, int> channel_of_;         // source handle -> its channel
    std::vector<Channel> channels_;
    float applied_volume_ = -1;
    float applied_music_ = -1, applied_effects_ = -1;  // the player's, master included
};

}  // namespace sky::desktop
