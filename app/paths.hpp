// The user's folders the game keeps its files in, after the XDG base-directory rules: settings
// and the consent answer in the config folder, replays in the state folder. A relative or empty
// XDG value is ignored (files would follow the working folder), as for the saved values.
#pragma once

#include <string>

namespace sky {

std::string default_config_dir();  // $XDG_CONFIG_HOME/skyrescue, else ~/.config/skyrescue
std::string default_state_dir();   // $XDG_STATE_HOME/skyrescue, else ~/.local/state/skyrescue

// The content an installed or built game plays when --content names none: "content" next to
// the binary (the build folder links it to the source tree's), then the install prefix's share
// folder (BIN/../share/games/skyrescue/content, then BIN/../share/skyrescue/content). Empty when
// none holds a build.json.
std::string find_content_dir();

}  // namespace sky
