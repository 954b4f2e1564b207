/*
 * Turns one clock reading per frame into scaled game time and unscaled real time; a held frame
 * moves only the latter. The single shared instance starts on a fixed clock until another is set.
 */
#include "platform/time.hpp"

namespace sky {

Time& time() {
    static FixedClock default_clock;
    static Time instance = [] {
        Time t;
        t.set_clock(&default_clock);
        return t;
    }();
    return instance;
}

double SystemClock::real_delta() {
    auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        // There is no earlier reading to subtract yet, so the first frame counts as a nominal one.
        return 1.0 / 60.0;
    }
    double d = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return d > 0.25 ? 0.25 : d;  // a stall (debugger, drag) must not be one huge frame
}

int64_t SystemClock::utc_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Time::begin_frame() {
    real_delta_ = clock_ ? clock_->real_delta() : 1.0 / 60.0;
    // A negative scale counts as 0. At scale 0.5 a 1/60 s frame adds 1/120 s of game time.
    float scale = time_scale < 0 ? 0.0f : time_scale;
    delta_ = real_delta_ * scale;
    game_time_ += delta_;
    real_time_ += real_delta_;
    ++frame_;
}

void Time::begin_held_frame() {
    real_delta_ = clock_ ? clock_->real_delta() : 1.0 / 60.0;
    delta_ = 0;
    real_time_ += real_delta_;
    ++frame_;
}

void Time::reset() {
    delta_ = real_delta_ = game_time_ = real_time_ = 0;
    frame_ = 0;
    time_scale = 1.0f;
}

}  // namespace sky
