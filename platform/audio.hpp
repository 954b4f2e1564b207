// Sound as data: the clip catalogue, audio sources on scene objects, the listener's global volume
// and a bounded record of what played. Depends on scene, time and content (clip fields).
// Headless plays nothing and records; the desktop mixer synthesises every catalogue clip at start
// and hears plays and stops through Audio::backend. No files are read and nothing is mixed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content.hpp"
#include "platform/scene.hpp"

namespace sky {

class AudioSource;

// A clip the desktop synthesises; its length lets headless tell when a source stops playing.
struct ClipInfo {
    std::string_view name;  // "click"
    float seconds;          // length, real seconds
};
// Every clip content may name. Adding one means adding its synthesis to the desktop mixer.
std::span<const ClipInfo> audio_clips();
const ClipInfo* find_clip(std::string_view name);  // null when unknown

// A clip field: a catalogue name, or empty for none. Content: "click" or null.
struct AudioClip {
    std::string name;
    bool is_empty() const { return name.empty(); }
    float seconds() const;  // catalogue length; 0 when empty or unknown
    bool operator==(const AudioClip&) const = default;
};

template <>
struct FieldCodec<AudioClip> {
    static std::string expected() { return "a clip name (" + clip_names() + "), or null"; }
    static void read(const Json& j, AudioClip& out, BuildContext& ctx, const std::string& ptr,
                     const char*);
    static std::string clip_names();
};

// One sound that started: what tests and the trace read.
struct PlayRecord {
    uint64_t frame = 0;         // time().frame() when it started
    std::string object;         // the source's object path, "/Canvas/Menu"
    std::string clip;           // "click"
    float volume = 1;           // the source's volume (times the one-shot scale), 0..1
    float listener_volume = 1;  // the global volume at that moment, 0..1
    float player_volume = 1;    // the player's settings at that moment: master x music/effects
    bool is_one_shot = false;   // played on top of what the source plays
};

// What the desktop mixer hears.
enum class AudioEventKind { Play, PlayOneShot, Stop };
struct AudioEvent {
    AudioEventKind kind;
    Handle source;         // the AudioSource component
    const ClipInfo* clip;  // null for Stop
    float volume;          // 0..1, before the listener volume
    bool is_loop;
};

// The listener and the record of plays.
class Audio {
public:
    float volume = 1.0f;            // global listener volume 0..1: pause and the plane rescue set 0
    float listener_volume() const;  // `volume` clamped to 0..1, as the mixer applies it
    // The player's settings, over the game's own volumes: master times music (looping sounds)
    // or effects (one-shots); each 0..1.
    float master_volume = 1.0f, music_volume = 1.0f, effects_volume = 1.0f;
    float player_volume(bool is_loop) const;

    static constexpr size_t kRecordCapacity = 256;    // plays kept; older ones drop off
    std::vector<PlayRecord> played() const;           // the kept plays, oldest first
    uint64_t played_total() const { return total_; }  // every play since clear()
    const PlayRecord* last_played() const;            // null when none

    std::function<void(const AudioEvent&)> backend;  // the desktop mixer; empty headless

    void clear();  // records gone, volume back to 1 (tests); the backend stays

    // Engine internals used by AudioSource.
    void record(const AudioSource& source, const ClipInfo& clip, float volume, bool is_one_shot,
                bool is_loop);
    void stopped(const AudioSource& source);

private:
    std::vector<PlayRecord> ring_;  // grows to kRecordCapacity, then reuses its slots
    size_t next_ = 0;
    uint64_t total_ = 0;
};

Audio& audio();  // the process's one listener

// A sound emitter on a scene object: the click sound of a screen, the run sound, the horn.
// It plays only while enabled on an active object; switching it off stops it.
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1.0f;  // 0..1
    bool is_loop = false;
    bool is_play_on_awake = false;  // plays each time it is enabled (first: right after wake)

    void play();  // (re)starts `clip` from its beginning; nothing while off or without a clip
    void stop();  // stops `clip`; one-shots play out
    // Plays `clip` once on top of whatever plays, at volume x volume_scale.
    void play_one_shot(const AudioClip& one_shot, float volume_scale = 1.0f);
    bool is_playing() const;  // `clip` started and not yet over (a loop: until stopped)

    void on_enable() override;
    void on_disable() override;

private:
    bool is_started_ = false;
    double started_real_ = 0;  // time().real_time() at play
};

}  // namespace sky
