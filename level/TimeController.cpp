#include "level/TimeController.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "level/AmbulanceRescue.hpp"
#include "level/Instruction.hpp"
#include "level/Level_Manager.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void TimeController::on_start() {
    if (AmbulanceRescue* ambulance = AmbulanceRescue::playing()) {
        remainder = ambulance->level();  // the ambulance levels keep their own limits
        timeToCompleteLevel = static_cast<float>(ambulance->time_limit());
    } else {
        remainder = saved_values().get(keys::Levels) % 10;
        timeToCompleteLevel = static_cast<float>(timeToCompleteLevels.at(remainder));
    }
    limit_ = timeToCompleteLevel;
    used_ = 0;
    isTimeOver = false;
}

void TimeController::on_frame() {
    // A won level's clock holds where it is, so no time-out can come over the complete panel.
    if (LevelOutcome::state() == LevelOutcome::State::Won) return;
    // The clock shows the time before this frame's subtraction, truncated, never rounded.
    const float t = timeToCompleteLevel;
    const int minutes = std::abs(static_cast<int>(t / 60.0f));
    const int seconds = static_cast<int>(t) % 60;

    if (t >= 0 && Instruction::TimeTrue) {
        timeToCompleteLevel -= time().delta();
        used_ += time().delta();
    }

    if (timeToCompleteLevel < 0 && !isTimeOver) {
        isTimeOver = true;
        Level_Manager::instance->Fail();
        time().time_scale = 0;
    }

    // "0" + minutes + ":" + two-digit seconds, built without touching the heap.
    char buf[32];
    char* const end = buf + sizeof buf;
    char* p = buf;
    auto put = [&](char c) {
        if (p != end) *p++ = c;
    };
    auto put_number = [&](int n) {
        if (const auto r = std::to_chars(p, end, n); r.ec == std::errc()) p = r.ptr;
    };
    put('0');
    put_number(minutes);
    put(':');
    if (seconds <= 9) put('0');
    put_number(seconds);
    timecounterText->text.assign(buf, p);
}

void TimeController::starton_failtime() {
    timeToCompleteLevel = 10;
    isTimeOver = false;
}

}  // namespace sky
