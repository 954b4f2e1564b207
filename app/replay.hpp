// Replays: every input the game received, with its frame, so a session can be played again
// headless with the same result. A recording holds the binary's and the content's identity,
// the state the session started from (saved values, consent answer, screen, clock) and, at its
// end, a hash of the end state. Inputs are heard where they reach the engine (button clicks,
// presses and releases, axis changes, fingers, app state, the player's ad actions, the frame
// clock of a session on the wall clock), in one of three phases of a frame: before it (scripts,
// the autoplayer), among its first events (the window's input) or after them (the window's
// drawing). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/time.hpp"

namespace sky {

class World;

std::string content_identity();  // 16 hex digits over every file of the content folder
std::string binary_identity();   // 16 hex digits over the running binary
// 16 hex digits over the frame, scene, game time, saved values and every object's path,
// active flag, position and rotation.
std::string end_state_hash();

// What the run itself changes that is not an input to the game: the autoplayer's gift of coins
// before it shops, a script's time scale and its jumps of the wall clock. Each is done now and,
// while a recording listens, kept among its inputs so a replay does it at the same frame.
void set_run_value(const std::string& key, int32_t value);
void set_run_time_scale(float scale);
void advance_run_clock(FixedClock& clock, int64_t seconds);

class ReplayRecorder {
public:
    ReplayRecorder() = default;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;
    ~ReplayRecorder();
    // Takes the start state and listens from now on; call once the engine has started and
    // before the first scene loads. The front end's own frame hooks must be installed first.
    void begin(World& world);
    // Stops listening and takes the end state's hash.
    void end();
    std::string text() const;
    // Written whole and synced through FILE.new: a failed write leaves what was there before.
    bool write(const std::string& path, std::string& error) const;
    // While the game is held, frames still count; the lines kept are at most this many (about
    // four hours of play on the wall clock); later inputs are dropped with one error line.
    static constexpr size_t kMaxLines = 1000000;

private:
    friend void set_run_value(const std::string& key, int32_t value);
    friend void set_run_time_scale(float scale);
    friend void advance_run_clock(FixedClock& clock, int64_t seconds);
    void add(std::string line);
    std::vector<std::string> header_, lines_;
    // Frames of the wall clock, kept apart: a steady frame adds a number, not a line (amortised,
    // no allocation per frame).
    std::vector<std::pair<uint64_t, double>> clock_;
    std::string end_line_;
    int phase_ = 0;  // 0 before a frame, 1 among its first events, 2 after them
    bool is_full_ = false, is_listening_ = false;
    int last_count_ = 0;
    float last_dx_ = 0, last_dy_ = 0, last_w_ = 0, last_h_ = 0;
    bool last_on_ui_ = false;
    int app_listener_ = 0;
};

// A clock that gives each frame the real seconds the recorded session's frame took.
class ReplayClock final : public Clock {
public:
    double real_delta() override;
    int64_t utc_seconds() override;
    int64_t utc_jumped() const override { return jumped_; }
    void advance_utc(int64_t seconds) {
        utc_start += seconds;
        jumped_ += seconds;
    }
    double step = 1.0 / 60.0;
    int64_t utc_start = 0;
    std::vector<std::pair<uint64_t, double>> deltas;  // frame -> its real seconds, when not `step`

private:
    uint64_t frame_ = 0;
    size_t next_ = 0;
    double elapsed_ = 0;
    int64_t jumped_ = 0;
};

class ReplayPlayer {
public:
    // Bounds of a recording that is played: its end frame (two days at 60 frames a second), its
    // size and the length of one line. Every number in it is range-checked as it is read.
    static constexpr int64_t kMaxEndFrame = 10000000;
    static constexpr long long kMaxFileBytes = 256ll << 20;
    static constexpr size_t kMaxLineBytes = 4096;

    // Reads a recording: a regular file only (a pipe or a device is refused unread); false with
    // "FILE:LINE: what" (or "FILE: what") in error.
    bool load(const std::string& path, std::string& error);
    // The recording's content must be this content; false with why (the binary differing is
    // only a warning in `warning`).
    bool check_identity(std::string& error, std::string& warning) const;
    // Puts the start state in place (saved values in memory, consent, screen) and the clock.
    void prepare();
    // Applies the inputs of a phase (see the header) at the current frame.
    void install(World& world);  // the first-events phase, inside the frame
    void apply_before_frame();
    void apply_after_frame();
    uint64_t end_frame() const { return end_frame_; }
    const std::string& expected_hash() const { return end_hash_; }
    // 1: recorded before the run's own saved values were kept (see set_run_value); 2: now.
    int version() const { return version_; }
    ReplayClock& clock() { return clock_; }

private:
    struct Event {
        uint64_t frame;
        int phase;
        std::string what;
    };
    void apply(int phase);
    void apply_one(const Event& e);
    std::string file_, binary_, content_;
    int version_ = 0;
    std::vector<std::pair<std::string, int32_t>> saved_;
    int consent_answer_ = 0;
    int64_t consent_utc_ = 0;
    float screen_w_ = 1280, screen_h_ = 720;
    std::vector<Event> events_;
    size_t next_ = 0;
    uint64_t end_frame_ = 0;
    std::string end_hash_;
    ReplayClock clock_;
};

}  // namespace sky
