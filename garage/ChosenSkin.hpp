// Dresses the figure on its object in the hero skin the player chose last ("CurrentDriver"),
// each time it is shown: the garage's vehicles are worn by the player's own hero, as in play.
// A choice outside `skins` (a save from a build with more skins) leaves the figure as it is;
// the level reports such a save when it starts.
#pragma once

#include "platform/render.hpp"
#include "platform/scene.hpp"

namespace sky {

class ChosenSkin : public Component {
public:
    List<MaterialRef> skins;  // one material per hero skin index, as the level's list

    void on_enable() override;
};

}  // namespace sky
