// The coins line of the complete panel: on a Text inside the panel, it shows the coins a won
// level earns and the balance they join, read from "Coins" while the panel is up.
#pragma once

#include <cstdint>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class CompleteCoins : public Component {
public:
    Ref<Text> CoinsText;  // the label; content "." for a Text on the same object

    void on_enable() override;
    void on_late_frame() override { show(); }

private:
    void show();
    int32_t shown_ = -1;  // the balance on the label, so the text is built only on a change
};

}  // namespace sky
