/*
 * Plays the game's sounds through SDL_mixer without loading sound files: each clip is computed
 * from its name and length when the mixer opens. From then on the audio backend hook hands events
 * to on_event(), which starts and stops channels and notes who uses each one. update() rescales
 * the channels when a volume setting changes. close() undoes all of it and also runs from the
 * destructor.
 */
#include "platform/desktop/mixer.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>
#include <random>

namespace sky::desktop {

namespace {

constexpr int kChannels = 32;

// The generation is part of the key, so a source that reuses an index is not mistaken for the
// earlier one.
uint64_t key_of(Handle h) { return (static_cast<uint64_t>(h.index) << 32) | h.generation; }

float square(float phase) { return std::sin(phase) >= 0 ? 1.0f : -1.0f; }

}  // namespace

// Returns mono 16-bit samples, at least a hundredth of a second of them. Each branch sets s for
// one moment t, and the shared last step applies the fade, halves the level and clamps it.
std::vector<int16_t> synthesise_clip(std::string_view name, float seconds, int rate) {
    size_t n = static_cast<size_t>(std::max(seconds, 0.01f) * rate);
    std::vector<int16_t> out(n);
    std::mt19937 rng(1234);  // the same sound every run
    std::uniform_real_distribution<float> noise(-1, 1);
    float lp = 0;  // a one-pole low-pass for noise
    const float two_pi = 6.2831853f;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate, u = t / seconds;  // seconds, 0..1 of the clip
        // Ramps up over the first 2.5 ms and down over the last 25 ms, because a wave cut off
        // abruptly is heard as a click.
        float fade = std::min(1.0f, (seconds - t) * 40.0f) * std::min(1.0f, t * 400.0f);
        float s = 0;
        if (name == "click") {
            s = std::sin(two_pi * 2200 * t) * std::exp(-t * 60) +
                noise(rng) * 0.3f * std::exp(-t * 90);
        } else if (name == "horn") {
            s = 0.35f * (square(two_pi * 350 * t) + square(two_pi * 440 * t)) *
                (u < 0.9f ? 1.0f : (1 - u) * 10);
        } else if (name == "run") {
            // The time since the last footfall, which restarts every 0.3 s and so repeats the
            // decaying burst below.
            float step = std::fmod(t, 0.3f);
            // Moves 8% of the way to each new noise value. A smaller share gives a duller sound
            // and also a quieter one, which the gain on the next line makes up for.
            lp += (noise(rng) - lp) * 0.08f;
            s = lp * 3.0f * std::exp(-step * 30);
        } else if (name == "electric") {
            float saw = 2 * std::fmod(t * 120, 1.0f) - 1;
            // One draw exceeds 0.9 about once in twenty samples and lets the other through, which
            // scatters crackles over the buzz.
            s = 0.4f * saw + (noise(rng) > 0.9f ? 0.6f : 0.0f) * noise(rng);
        } else if (name == "laser") {
            float f = 1800 - 1400 * u;
            s = std::sin(two_pi * f * t) * (1 - u * 0.5f);
        } else if (name == "hit") {
            s = std::sin(two_pi * (90 - 40 * u) * t) * std::exp(-t * 14) +
                noise(rng) * 0.4f * std::exp(-t * 40);
        } else if (name == "wind") {
            lp += (noise(rng) - lp) * 0.03f;
            // The slow sine moves the gust between 0.2 and 1.0, and the last factor swells the
            // whole clip from silence and back.
            s = lp * 4.0f * (0.6f + 0.4f * std::sin(two_pi * 0.7f * t)) * std::sin(kPi * u);
        } else if (name == "explosion") {
            // The filter share drops from 0.2 to 0.05, so the blast grows duller as it dies away.
            lp += (noise(rng) - lp) * (0.2f - 0.15f * u);
            s = (lp * 3.0f + 0.5f * std::sin(two_pi * 50 * t)) * std::exp(-t * 3);
        } else if (name == "siren") {
            float f = 750 + 150 * std::sin(two_pi * 1.5f * t);
            s = 0.6f * std::sin(two_pi * f * t);
        } else if (name == "engine") {
            float saw = 2 * std::fmod(t * 62, 1.0f) - 1;
            // Twice the saw's 62 Hz, so the tone sits an octave above it.
            s = 0.4f * saw + 0.3f * std::sin(two_pi * 124 * t);
        } else if (name == "coin") {
            float f = t < 0.08f ? 988.0f : 1319.0f;
            // The decay counts from 0.08 s, so the first note keeps its full level and only the
            // second rings out.
            s = std::sin(two_pi * f * t) * std::exp(-std::max(0.0f, t - 0.08f) * 12);
        } else if (name == "whoosh") {
            lp += (noise(rng) - lp) * (0.05f + 0.2f * std::sin(kPi * u));
            s = lp * 3.0f * std::sin(kPi * u);
        } else if (name == "win" || name == "fail") {
            static const float up[] = {523.25f, 659.25f, 783.99f, 1046.5f};
            static const float down[] = {392.0f, 349.23f, 311.13f, 261.63f};
            // The clip is split into four equal notes. At u = 0.6, u * 4 is 2.4: the third note,
            // 0.4 of the way through, at a gain of 0.76. The min keeps the index in the table if u
            // reaches 1.
            int k = std::min(3, static_cast<int>(u * 4));
            float f = name == "win" ? up[k] : down[k];
            float local = std::fmod(u * 4, 1.0f);
            s = 0.6f * std::sin(two_pi * f * t) * (1 - 0.6f * local);
        } else if (name == "music") {
            // A soft bed of four chords, four seconds each.
            static const float chords[4][3] = {{261.63f, 329.63f, 392.0f},
                                               {220.0f, 261.63f, 329.63f},
                                               {174.61f, 220.0f, 261.63f},
                                               {196.0f, 246.94f, 293.66f}};
            // Second 5 falls in the second chord, and from second 16 the sequence starts over.
            int c = static_cast<int>(t / 4) % 4;
            for (float f : chords[c]) s += 0.18f * std::sin(two_pi * f * t);
            // Pulses the level between 0.4 and 1.0 twice a second.
            s *= 0.7f + 0.3f * std::sin(two_pi * 2 * t);
        } else if (name == "pickup") {
            // A quick rising sparkle: four notes, each ringing out under the next.
            static const float notes[] = {783.99f, 987.77f, 1174.66f, 1567.98f};
            for (int k = 0; k < 4; ++k) {
                // Notes enter 0.07 s apart and add up: at t = 0.1 the first has faded to about
                // 0.41 of its level and the second to about 0.76.
                float start = k * 0.07f;
                if (t >= start)
                    s += 0.3f * std::sin(two_pi * notes[k] * t) * std::exp(-(t - start) * 9);
            }
        } else if (name == "drop") {
            // A soft two-note chime, low then high: set down safe.
            float f = t < 0.25f ? 659.25f : 987.77f;
            float since = t < 0.25f ? t : t - 0.25f;
            s = 0.55f * (std::sin(two_pi * f * t) + 0.3f * std::sin(two_pi * 2 * f * t)) *
                std::exp(-since * 5);
        } else if (name == "levelmusic") {
            // A driving loop for the level: a bass on the beat under an arpeggio, two bars a chord.
            static const float roots[4] = {110.0f, 87.31f, 130.81f, 98.0f};
            static const float steps[4] = {1.0f, 1.2599f, 1.4983f, 2.0f};  // root, third, fifth
            int c = static_cast<int>(t / 4) % 4;
            float beat = std::fmod(t, 0.5f), eighth = std::fmod(t, 0.25f);
            // Steps through the four ratios every quarter second. At t = 5.1 the chord is the
            // second, and arp is 20 % 4 = 0, so the note is the root two octaves up, about 349 Hz.
            int arp = static_cast<int>(t / 0.25f) % 4;
            float bass = 2 * std::fmod(t * roots[c], 1.0f) - 1;
            s = 0.22f * bass * std::exp(-beat * 6) +
                0.16f * std::sin(two_pi * roots[c] * 4 * steps[arp] * t) * std::exp(-eighth * 10);
            lp += (noise(rng) - lp) * 0.5f;
            s += 0.08f * lp * std::exp(-beat * 40);  // a soft hat on each beat
        } else if (name == "takeoff") {
            // A rush of air that opens up and rises, over a low push that fades as the ground goes.
            lp += (noise(rng) - lp) * (0.04f + 0.3f * u);
            // The rush peaks at about 0.38 of the clip and is silent from about 0.77, while the
            // low push lasts to the end.
            s = lp * 3.2f * std::sin(kPi * std::min(1.0f, u * 1.3f)) +
                0.35f * std::sin(two_pi * (70 + 90 * u) * t) * (1 - u);
        } else if (name == "landing") {
            // A thump on the ground and a short scuff of grit.
            lp += (noise(rng) - lp) * 0.15f;
            s = 0.9f * std::sin(two_pi * (75 - 35 * u) * t) * std::exp(-t * 12) +
                lp * 2.0f * std::exp(-t * 9);
        } else {
            // An unknown name still gets a sound: a plain fading tone.
            s = std::sin(two_pi * 440 * t) * std::exp(-t * 4);
        }
        out[i] = static_cast<int16_t>(std::clamp(s * fade * 0.5f, -1.0f, 1.0f) * 32767);
    }
    return out;
}

Mixer::~Mixer() { close(); }

bool Mixer::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = std::string("no audio device: ") + Mix_GetError();
        // close() does nothing until is_open_ is set, so a failed open has to shut the subsystem
        // down itself.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int rate = 44100, channels = 2;
    Uint16 format = 0;
    // The device may run at another rate or channel count than requested, and the clips are
    // generated to match what it reports.
    Mix_QuerySpec(&rate, &format, &channels);
    Mix_AllocateChannels(kChannels);
    channels_.assign(kChannels, {});
    for (auto& clip : audio_clips()) {
        auto mono = synthesise_clip(clip.name, clip.seconds, rate);
        std::vector<int16_t> frames(mono.size() * static_cast<size_t>(channels));
        for (size_t i = 0; i < mono.size(); ++i)
            for (int c = 0; c < channels; ++c) frames[i * channels + c] = mono[i];
        buffers_.push_back(std::move(frames));
        auto& b = buffers_.back();
        // The chunk points into these samples instead of copying them, so buffers_ must keep them
        // until the chunk is freed. The length is in bytes, two per sample.
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(b.data()),
                                             static_cast<Uint32>(b.size() * 2));
        // Headroom: the music and three effects at full volume together stay under full scale
        // (each clip peaks at half of it), instead of clipping in the mix.
        if (chunk) Mix_VolumeChunk(chunk, MIX_MAX_VOLUME * 11 / 20);
        chunks_[std::string(clip.name)] = chunk;
    }
    is_open_ = true;
    // Hooked up last, when every clip is in place. The callback holds this object's address, so
    // the mixer must stay where it is while open.
    audio().backend = [this](const AudioEvent& e) { on_event(e); };
    return true;
}

void Mixer::close() {
    if (!is_open_) return;
    // The hook goes first, so no event can reach a mixer that is being taken down. Chunks are
    // freed before the samples they point to.
    audio().backend = nullptr;
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_) Mix_FreeChunk(chunk);
    chunks_.clear();
    buffers_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    is_open_ = false;
}

void Mixer::on_event(const AudioEvent& e) {
    uint64_t key = key_of(e.source);
    auto stop_own = [&] {
        auto it = channel_of_.find(key);
        if (it == channel_of_.end()) return;
        int ch = it->second;
        // The channel may have passed to another source after this one's sound ended, so it is
        // halted only if it still belongs to this source.
        if (channels_[ch].source == e.source && Mix_Playing(ch)) Mix_HaltChannel(ch);
        channel_of_.erase(it);
    };
    if (e.kind == AudioEventKind::Stop) {
        stop_own();
        return;
    }
    if (!e.clip) return;
    auto chunk = chunks_.find(e.clip->name);
    if (chunk == chunks_.end()) return;
    // Play replaces what the source was playing, while the other kinds that carry a clip sound on
    // top of it.
    if (e.kind == AudioEventKind::Play) stop_own();
    int ch =
        Mix_PlayChannel(-1, chunk->second, e.kind == AudioEventKind::Play && e.is_loop ? -1 : 0);
    // When all channels are busy the result is -1 and the sound is dropped.
    if (ch < 0 || ch >= kChannels) return;
    const bool is_loop = e.kind == AudioEventKind::Play && e.is_loop;
    channels_[ch] = {e.source, e.volume, is_loop};
    // Set after the start because the channel is not known before it. A volume of 0.8, a listener
    // at 0.5 and a player setting of 1 give 51 out of 128.
    Mix_Volume(ch, static_cast<int>(e.volume * audio().listener_volume() *
                                    audio().player_volume(is_loop) * MIX_MAX_VOLUME));
    // Stop finds its channel through this entry, so sounds of the other kinds are left to run out.
    if (e.kind == AudioEventKind::Play) channel_of_[key] = ch;
}

void Mixer::update() {
    if (!is_open_) return;
    float v = audio().listener_volume();
    float music = audio().player_volume(true), effects = audio().player_volume(false);
    // Cheap to call often: the channels are touched only when one of the three settings has
    // changed. New sounds do not wait for this, since on_event() reads the settings itself.
    if (v == applied_volume_ && music == applied_music_ && effects == applied_effects_) return;
    applied_volume_ = v;
    applied_music_ = music;
    applied_effects_ = effects;
    for (int ch = 0; ch < kChannels; ++ch)
        Mix_Volume(ch,
                   static_cast<int>(channels_[ch].volume * v *
                                    (channels_[ch].is_loop ? music : effects) * MIX_MAX_VOLUME));
}

}  // namespace sky::desktop
