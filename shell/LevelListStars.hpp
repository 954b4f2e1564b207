// The stars on a level list: each level button shows the best stars its level was won with
// (nothing before a win), on a line along its foot. Sits on the object that holds the level
// buttons, in level order; the lines are made on first showing and refreshed at each showing.
#pragma once

#include <vector>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class LevelListStars : public Component {
public:
    bool isAmbulance = false;  // the ambulance list: its own keys
    int32_t fontSize = 22;
    Color color{1.0f, 0.85f, 0.2f, 1.0f};

    void on_enable() override;

private:
    std::vector<Ref<Text>> lines_;  // one per level button, made once
};

}  // namespace sky
