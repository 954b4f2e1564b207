// The level timer. For now only its shared flag: makes the time-out fire once.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class TimeController : public Component {
public:
    static inline bool isTimeOver = false;
};

}  // namespace sky
