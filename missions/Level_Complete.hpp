// The completion procedure. For now only its shared flag: arms the enemy-quota completion.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class Level_Complete : public Component {
public:
    static inline bool Adss = true;
};

}  // namespace sky
