/*
 * Gathers the packages' registrations into one call, so their component kinds become known to the
 * content registry together.
 */
#include "platform/packages/packages.hpp"

#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/packages/runner_template.hpp"

namespace sky {

void register_package_types() {
    register_character_types();
    register_path_follower_types();
    register_minimap_types();
    register_runner_template_types();
}

}  // namespace sky
