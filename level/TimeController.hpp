// The level timer on the HUD: holds the remaining time of the level, counts it down once the
// briefing was confirmed (Instruction.TimeTrue), shows it as a minutes:seconds clock and, when
// it runs out, fails the level once and freezes the game. Limits come from a table of 10
// entries indexed by "Levels" modulo 10.
#pragma once

#include <cstdint>

#include "platform/scene.hpp"
#include "platform/shared.hpp"
#include "platform/ui.hpp"

namespace sky {

class TimeController : public Component {
public:
    Ref<Text> timecounterText;           // the clock on the HUD
    List<int32_t> timeToCompleteLevels;  // seconds per table entry; 10 entries
    float timeToCompleteLevel = 0;       // seconds left
    int32_t remainder = 0;               // the table entry in use: "Levels" modulo 10

    // Makes the time-out fire once.
    static inline Shared<bool> isTimeOver{"TimeController.isTimeOver", false};

    void on_start() override;
    void on_frame() override;

    void starton_failtime();  // ten more seconds after (or before) a time-out

    float limit() const { return limit_; }  // seconds the level started with
    float used() const { return used_; }    // game seconds counted down so far, continues too
    // The share of the level's clock used so far: 0 at the start, 1 at the first time-out,
    // above 1 after a continue.
    float share_used() const { return limit_ > 0 ? used_ / limit_ : 0; }

private:
    float limit_ = 0, used_ = 0;
};

}  // namespace sky
