// Game time: time scale, frame deltas in game and real seconds, and the UTC clock.
// Depends on nothing. Every reading comes from one injectable Clock, so tests and the headless
// game run on a fixed 1/60 s real frame and give the same result every run.
// Does not sleep or pace frames: the front ends do that.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace sky {

// Source of real time. The headless game and tests use FixedClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double real_delta() = 0;    // real seconds since the previous frame
    virtual int64_t utc_seconds() = 0;  // seconds since 1970-01-01 UTC
    // Seconds the wall clock was moved on by hand (a script's time away); a real one never jumps.
    virtual int64_t utc_jumped() const { return 0; }
};

// Every frame lasts exactly `step` real seconds; the UTC clock starts at `utc_start` and
// advances with the frames.
class FixedClock final : public Clock {
public:
    explicit FixedClock(double step = 1.0 / 60.0, int64_t utc_start = 1798761600)  // 2027-01-01
        : step_(step), utc_start_(utc_start) {}
    double real_delta() override {
        elapsed_ += step_;
        ++frames_;
        return step_;
    }
    // Whole seconds from the frame count, so 120 frames of 1/60 s are exactly 2 s.
    int64_t utc_seconds() override {
        return utc_start_ +
               static_cast<int64_t>(std::floor(static_cast<double>(frames_) * step_ + 1e-9));
    }
    void set_step(double step) { step_ = step; }
    // A test or script jumps the wall clock (time away from the app); frames and real time stay.
    void advance_utc(int64_t seconds) {
        utc_start_ += seconds;
        utc_jumped_ += seconds;
    }
    int64_t utc_jumped() const override { return utc_jumped_; }  // the sum of those jumps

private:
    double step_;
    int64_t utc_start_;
    int64_t utc_jumped_ = 0;
    double elapsed_ = 0;
    uint64_t frames_ = 0;
};

// The wall clock, for the desktop game.
class SystemClock final : public Clock {
public:
    double real_delta() override;
    int64_t utc_seconds() override;

private:
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false;
};

// The frame's time, advanced once per frame by the engine.
class Time {
public:
    float time_scale = 1.0f;  // 0 freezes game time, physics and game-second waits

    float delta() const { return static_cast<float>(delta_); }  // game seconds this frame
    float real_delta() const { return static_cast<float>(real_delta_); }
    double real_delta_seconds() const { return real_delta_; }  // unrounded (replays keep it)
    double game_time() const { return game_time_; }            // game seconds since start
    double real_time() const { return real_time_; }            // real seconds since start
    uint64_t frame() const { return frame_; }  // frames since start, 0 before the first
    int64_t utc_seconds() const { return clock_ ? clock_->utc_seconds() : 0; }

    void set_clock(Clock* clock) { clock_ = clock; }  // not owned; must outlive its use
    Clock* clock() const { return clock_; }
    void begin_frame();  // reads the clock and advances every reading
    void
    begin_held_frame();  // reads the clock; real time and the frame count advance, game time not
    void reset();        // back to frame 0 (tests); keeps the clock

private:
    Clock* clock_ = nullptr;
    double delta_ = 0, real_delta_ = 0, game_time_ = 0, real_time_ = 0;
    uint64_t frame_ = 0;
};

Time& time();  // the process's one time

}  // namespace sky
