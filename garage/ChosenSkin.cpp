/*
 * Reads the saved skin index on enable and, if it is within the list, swaps the renderer's
 * material.
 */
#include "garage/ChosenSkin.hpp"

#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void ChosenSkin::on_enable() {
    const int32_t skin = saved_values().get(keys::CurrentDriver);
    if (skin < 0 || static_cast<size_t>(skin) >= skins.size()) return;
    object().require_component<SkinnedMeshRenderer>("ChosenSkin").material = skins.at(skin);
}

}  // namespace sky
