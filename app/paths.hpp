// The user's folders the game keeps its files in, after the XDG base-directory rules: settings
// and the consent answer in the config folder, replays in the state folder. A relative or empty
// XDG value is ignored (files would follow the working folder), as for the saved values.
#pragma once

#include <string>

namespace sky {

std::string default_config_dir();  // $XDG_CONFIG_HOME/skyrescue, else ~/.config/skyrescue
std::string default_state_dir();   // $XDG_STATE_HOME/skyrescue, else ~/.local/state/skyrescue

}  // namespace sky
