/*
 * Turns sound requests into records and events. An AudioSource checks that it is active and that
 * its clip is in the catalogue, then hands the play to the one Audio object, which writes a
 * PlayRecord and forwards an event to the backend if one is set. Stops go to the backend alone and
 * leave no record. The source's, listener's and player's volumes stay separate: the record keeps
 * all three, the event carries the source's.
 */
#include "platform/audio.hpp"

#include <algorithm>
#include <array>

#include "platform/time.hpp"

namespace sky {

namespace {
// The count is part of the type: with fewer than 20 entries the rest would be nameless clips, and
// find_clip would match them for an empty name.
constexpr std::array<ClipInfo, 20> kClips{{
    {"click", 0.08f}, {"horn", 0.7f},        {"run", 1.2f},     {"electric", 1.0f},
    {"laser", 0.8f},  {"hit", 0.25f},        {"wind", 2.0f},    {"explosion", 1.2f},
    {"siren", 2.0f},  {"engine", 1.0f},      {"coin", 0.3f},    {"whoosh", 0.5f},
    {"win", 1.5f},    {"fail", 1.2f},        {"music", 16.0f},  {"pickup", 0.6f},
    {"drop", 0.9f},   {"levelmusic", 16.0f}, {"takeoff", 0.8f}, {"landing", 0.5f},
}};

std::string shown(const Json& j) {
    std::string s = j.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}
}  // namespace

std::span<const ClipInfo> audio_clips() { return kClips; }

const ClipInfo* find_clip(std::string_view name) {
    for (auto& c : kClips)
        if (c.name == name) return &c;
    return nullptr;
}

float AudioClip::seconds() const {
    const ClipInfo* c = find_clip(name);
    return c ? c->seconds : 0.0f;
}

std::string FieldCodec<AudioClip>::clip_names() {
    std::string s;
    for (auto& c : kClips) s += (s.empty() ? "" : ", ") + std::string(c.name);
    return s;
}

void FieldCodec<AudioClip>::read(const Json& j, AudioClip& out, BuildContext& ctx,
                                 const std::string& ptr, const char*) {
    if (j.is_null()) {
        out.name.clear();
        return;
    }
    if (!j.is_string()) return ctx.error(ptr, "expected " + expected() + ", got " + shown(j));
    const std::string& name = j.get_ref<const std::string&>();
    // On an error the field keeps the value it had; an empty text is accepted and means no clip,
    // like null.
    if (!name.empty() && !find_clip(name))
        return ctx.error(ptr, "unknown clip '" + name + "' (clips: " + clip_names() + ")");
    out.name = name;
}

// ---------------------------------------------------------------- the listener

Audio& audio() {
    static auto* instance = new Audio();  // leaked: sources stop during the world's destruction
    return *instance;
}

float Audio::listener_volume() const {
    if (!(volume > 0.0f)) return 0.0f;  // NaN too
    return volume < 1.0f ? volume : 1.0f;
}

float Audio::player_volume(bool is_loop) const {
    return master_volume * (is_loop ? music_volume : effects_volume);
}

std::vector<PlayRecord> Audio::played() const {
    std::vector<PlayRecord> out;
    out.reserve(ring_.size());
    if (ring_.size() < kRecordCapacity) {
        out = ring_;
    } else {
        // Once the ring is full, next_ is the oldest slot. With next_ at 3 the order is 3, 4 up to
        // 255, then 0, 1, 2.
        for (size_t i = 0; i < ring_.size(); ++i) out.push_back(ring_[(next_ + i) % ring_.size()]);
    }
    return out;
}

const PlayRecord* Audio::last_played() const {
    if (ring_.empty()) return nullptr;
    // The newest record sits just before next_. Adding the size first keeps the unsigned sum from
    // going below zero: next_ 0 with 256 records gives slot 255.
    return &ring_[(next_ + ring_.size() - 1) % ring_.size()];
}

void Audio::clear() {
    ring_.clear();
    next_ = 0;
    total_ = 0;
    volume = 1.0f;
}

void Audio::record(const AudioSource& source, const ClipInfo& clip, float source_volume,
                   bool is_one_shot, bool is_loop) {
    PlayRecord* r;
    if (ring_.size() < kRecordCapacity) {
        r = &ring_.emplace_back();
        // The 256th record brings this to 0, the oldest slot, which is the one to overwrite next.
        next_ = ring_.size() % kRecordCapacity;
    } else {
        r = &ring_[next_];  // reuses the slot's strings
        next_ = (next_ + 1) % kRecordCapacity;
    }
    r->frame = time().frame();
    r->object = source.object().path();
    r->clip.assign(clip.name);
    r->volume = source_volume;
    r->listener_volume = listener_volume();
    r->player_volume = player_volume(is_loop);
    r->is_one_shot = is_one_shot;
    ++total_;
    if (backend)
        backend({is_one_shot ? AudioEventKind::PlayOneShot : AudioEventKind::Play, source.handle(),
                 &clip, source_volume, is_loop});
}

void Audio::stopped(const AudioSource& source) {
    if (backend) backend({AudioEventKind::Stop, source.handle(), nullptr, 0.0f, false});
}

// ---------------------------------------------------------------- sources

namespace {
// NaN fails the first comparison and becomes 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
}  // namespace

void AudioSource::play() {
    if (!is_active_and_enabled()) return;
    const ClipInfo* c = find_clip(clip.name);
    if (!c) return;
    // Calling play again while the clip runs restarts the clock and sends another Play, with no
    // Stop in between.
    is_started_ = true;
    started_real_ = time().real_time();
    audio().record(*this, *c, unit(volume), false, is_loop);
}

void AudioSource::stop() {
    if (!is_started_) return;
    is_started_ = false;
    audio().stopped(*this);
}

void AudioSource::play_one_shot(const AudioClip& one_shot, float volume_scale) {
    if (!is_active_and_enabled()) return;
    const ClipInfo* c = find_clip(one_shot.name);
    if (!c) return;
    // The product is clamped again because the scale may exceed 1: 0.5 times 3 gives 1. The last
    // argument is false even on a looping source, so the effects volume applies.
    audio().record(*this, *c, unit(unit(volume) * volume_scale), true, false);
}

bool AudioSource::is_playing() const {
    if (!is_started_ || !is_active_and_enabled()) return false;
    if (is_loop) return true;
    return time().real_time() - started_real_ < clip.seconds();
}

void AudioSource::on_enable() {
    if (is_play_on_awake) play();
}

void AudioSource::on_disable() { stop(); }

}  // namespace sky
