// The level scene's gameplay controller. For now only the shared values other screens read;
// the controller's behaviour comes with the level scene.
#pragma once

#include <cstdint>

#include "platform/scene.hpp"

namespace sky {

class Game_Play : public Component {
public:
    static inline bool Fly = false;           // asks the hero to toggle flying/walking
    static inline bool Force = false;         // the run power is held
    static inline bool CurrentForce = false;  // the electric blast is held
    static inline int32_t N = 0;              // with Main_Menu.C == 1: menu opens level selection
    static inline Ref<Game_Play> Instance;    // set at start
};

}  // namespace sky
