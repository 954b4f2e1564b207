// The level briefing. For now only its shared flag: true once a briefing was confirmed this
// run, which lets the countdown run.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class Instruction : public Component {
public:
    static inline bool TimeTrue = false;
    static inline Ref<Instruction> instance;  // set at start
};

}  // namespace sky
